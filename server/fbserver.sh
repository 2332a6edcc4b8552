#!/usr/bin/env bash
# A private Firebird 3 SuperServer: its own root folder, security database,
# lock folder and data under a state directory. The system's own Firebird
# configuration and service are never touched.
#
#   fbserver.sh start  [--state DIR] [--host ADDR] [--port N] [--data FILE.sql ...] [--fresh]
#   fbserver.sh stop   [--state DIR]
#   fbserver.sh status [--state DIR]
#
# start is idempotent: a running server is left alone. The database is created
# from schema.sql plus the --data scripts when it is missing (or always with
# --fresh, which the test run uses).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:-status}; shift || true
state=${RPORTAL_STATE:-$here/../.state/demo}
host=127.0.0.1
port=4050
fresh=0
data=()
while [ $# -gt 0 ]; do
    case $1 in
        --state) state=$2; shift 2 ;;
        --host)  host=$2; shift 2 ;;
        --port)  port=$2; shift 2 ;;
        --data)  data+=("$2"); shift 2 ;;
        --fresh) fresh=1; shift ;;
        *) echo "fbserver.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$FB_LIB" ] || FB_LIB=$(dirname "$(dpkg -L firebird3.0-server-core 2>/dev/null | grep '/firebird.msg$' | head -n1)")
state=$(realpath -m "$state")
root="$state/firebird"
alias_name='D:\BASARV\BASA\BASA.GDB'
db_file="$root/data/basa.fdb"
region_password='mbvz4619KaduTTw'
# The service centre's account (tools/rportal-centre) for the demo and the
# tests; its rights are granted in schema.sql.
service_password='srvc7731Rivne'

export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"

running() {
    [ -f "$root/pid" ] && kill -0 "$(cat "$root/pid")" 2>/dev/null
}

port_open() {
    (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

make_root() {
    mkdir -p "$root/data" "$root/lock" "$root/tmp" "$root/intl"
    local f
    for f in plugins UDF lib firebird.msg plugins.conf; do
        [ -e "$root/$f" ] || ln -s "$FB_LIB/$f" "$root/$f"
    done
    # The intl module is refused when it is reached through a symbolic link.
    cp -f "$FB_LIB/intl/libfbintl.so" "$root/intl/"
    cp -f /etc/firebird/3.0/fbintl.conf "$root/intl/"
    cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = $host
# Without this the server authenticates against the system's security
# database, which another private instance may hold open.
SecurityDatabase = $root/data/security3.fdb
ServerMode = Super
WireCrypt = Enabled
CONF
    printf 'security.db = %s/data/security3.fdb\n%s = %s\n' "$root" "$alias_name" "$db_file" >"$root/databases.conf"
    if [ ! -f "$root/data/security3.fdb" ]; then
        cp /var/lib/firebird/3.0/system/security3.fdb "$root/data/security3.fdb"
        chmod 600 "$root/data/security3.fdb"
    fi
    if [ ! -s "$root/sysdba.password" ]; then
        head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$root/sysdba.password"
        chmod 600 "$root/sysdba.password"
    fi
    # Embedded access needs no password, so the users are set while the server
    # is down. firebird.conf names our own security database, so the users go
    # there and never into the system's.
    isql-fb -q -user SYSDBA "$root/data/security3.fdb" >/dev/null <<SQL
create or alter user SYSDBA password '$(cat "$root/sysdba.password")';
create or alter user REGION password '$region_password';
create or alter user SERVICE password '$service_password';
commit;
SQL
}

create_database() {
    rm -f "$db_file"
    local log="$root/create.log"
    {
        echo "set sql dialect 3;"
        echo "create database '$db_file' user 'SYSDBA' page_size 8192 default character set WIN1251;"
        cat "$here/schema.sql"
        local f
        for f in "${data[@]}"; do cat "$f"; echo; echo "commit;"; done
    } >"$root/create.sql"
    if ! isql-fb -q -bail -ch UTF8 -i "$root/create.sql" >"$log" 2>&1; then
        echo "fbserver.sh: creating the database failed:" >&2
        cat "$log" >&2
        rm -f "$db_file"
        exit 1
    fi
}

case $cmd in
    start)
        if running && [ $fresh = 1 ]; then
            "$0" stop --state "$state"
        fi
        if running; then
            echo "Firebird is already running on $host:$port (state $state)"
            exit 0
        fi
        make_root
        if [ $fresh = 1 ] || [ ! -f "$db_file" ]; then
            create_database
        fi
        /usr/sbin/firebird >"$root/server.log" 2>&1 &
        echo $! >"$root/pid"
        for _ in $(seq 100); do
            port_open && break
            running || { echo "fbserver.sh: the server did not start:" >&2; cat "$root/server.log" "$root/firebird.log" >&2 2>/dev/null; exit 1; }
            sleep 0.1
        done
        port_open || { echo "fbserver.sh: port $host:$port does not answer" >&2; exit 1; }
        echo "Firebird listens on $host:$port, database $alias_name (state $state)"
        ;;
    stop)
        if running; then
            pid=$(cat "$root/pid")
            kill "$pid"
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$root/pid"
        ;;
    status)
        if running; then echo "running (pid $(cat "$root/pid"))"; else echo "stopped"; exit 1; fi
        ;;
    *)
        echo "usage: fbserver.sh start|stop|status [--state DIR] [--host ADDR] [--port N] [--data FILE] [--fresh]" >&2
        exit 2 ;;
esac
