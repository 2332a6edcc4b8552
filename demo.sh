#!/usr/bin/env bash
# Sets up everything, starts the private demo servers and the client.
#   ./demo.sh            servers + the client
#   ./demo.sh --servers  servers only (headless use)
#   ./demo.sh --stop     stops the demo servers
# RPORTAL_DEMO_HOST=127.0.0.N puts the demo servers on another loopback
# address (the same ports), beside a demo that already runs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state="$top/.state/demo"
host=${RPORTAL_DEMO_HOST:-127.0.0.1}

if [ "${1:-}" = "--stop" ]; then
    "$top/server/ftpservers.sh" stop --state "$state"
    "$top/server/fbserver.sh" stop --state "$state"
    echo "Demo servers stopped."
    exit 0
fi

"$top/scripts/setup.sh"
"$top/server/fbserver.sh" start --state "$state" --host "$host" --data "$top/server/demo/data.sql"
"$top/server/ftpservers.sh" start --state "$state" --host "$host"

if [ "${1:-}" = "--servers" ]; then
    cat <<INFO
Database: $host/4050:D:\\BASARV\\BASA\\BASA.GDB (user region)
FTP:      updates on $host:4041, documents on $host:4042
Start the client with:  RPORTAL_SERVER_HOST=$host $top/build/bin/rportal
Stop the servers with:  ./demo.sh --stop
INFO
    exit 0
fi

export RPORTAL_SERVER_HOST=$host RPORTAL_INTERNAL_HOST=$host
export LC_ALL=${LC_ALL:-uk_UA.UTF-8} LANG=${LANG:-uk_UA.UTF-8}
exec "$top/build/bin/rportal"
