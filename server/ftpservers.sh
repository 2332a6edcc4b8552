#!/usr/bin/env bash
# The two FTP servers of the vendor, privately: updates on port 4041 and
# scanned repair documents on port 4042.
#
#   ftpservers.sh start|stop|status [--state DIR] [--host ADDR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:-status}; shift || true
state=${RPORTAL_STATE:-$here/../.state/demo}
host=127.0.0.1
while [ $# -gt 0 ]; do
    case $1 in
        --state) state=$2; shift 2 ;;
        --host)  host=$2; shift 2 ;;
        *) echo "ftpservers.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
state=$(realpath -m "$state")
root="$state/ftp"
py=/usr/bin/python3   # Debian's python sees python3-pyftpdlib; another python3 on the PATH may not

running() { [ -f "$root/$1.pid" ] && kill -0 "$(cat "$root/$1.pid")" 2>/dev/null; }
port_open() { (exec 3<>"/dev/tcp/$host/$1") 2>/dev/null; }

start_one() { # name port user password dir
    local name=$1 port=$2
    if running "$name"; then return 0; fi
    "$py" "$here/ftp_server.py" --host "$host" --port "$port" --user "$3" --password "$4" --dir "$5" \
        >"$root/$name.log" 2>&1 &
    echo $! >"$root/$name.pid"
    for _ in $(seq 100); do port_open "$port" && return 0; sleep 0.1; done
    echo "ftpservers.sh: the $name server did not start:" >&2
    cat "$root/$name.log" >&2
    exit 1
}

case $cmd in
    start)
        mkdir -p "$root/update" "$root/documents"
        cp -f "$here/ftp/RPortal_installer.exe" "$root/update/"
        cp -f "$here"/ftp/documents/*.jpg "$root/documents/" 2>/dev/null || true
        start_one update 4041 ftp_rportal_update kelmo7 "$root/update"
        start_one documents 4042 ftp_rportal_user vurat4 "$root/documents"
        echo "FTP update server on $host:4041, documents server on $host:4042"
        ;;
    stop)
        for n in update documents; do
            if running "$n"; then kill "$(cat "$root/$n.pid")" || true; fi
            rm -f "$root/$n.pid"
        done
        ;;
    status)
        for n in update documents; do
            if running "$n"; then echo "$n: running"; else echo "$n: stopped"; fi
        done
        ;;
    *) echo "usage: ftpservers.sh start|stop|status [--state DIR] [--host ADDR]" >&2; exit 2 ;;
esac
