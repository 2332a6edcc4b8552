#!/usr/bin/env bash
# The demo data loads into the schema and hangs together: a server of its own
# on HOST:4051 with a throw-away state folder, checked as the client user.
#   demo_data.sh HOST
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
host=${1:-127.0.0.2}
port=4051
state=$(mktemp -d)
trap '"$top/server/fbserver.sh" stop --state "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT

"$top/server/fbserver.sh" start --fresh --state "$state" --host "$host" --port "$port" --data "$top/server/demo/data.sql" >/dev/null

# One line a check, "NAME value", in the order of the expected values below.
values=$(isql-fb -q -ch UTF8 -u REGION -p mbvz4619KaduTTw "$host/$port:D:\\BASARV\\BASA\\BASA.GDB" <<'SQL' | awk 'NF == 2 {print $2}'
set list on;
select
    (select count(*) from tovar_list) as models,
    (select name from tovar_model where id = 14) as samsung,
    (select count(*) from tovar_model) as manufacturers,
    (select count(*) from region_user where name = 'DEMO' and pass = 'demo123' and is_active = 1 and access_level = 2) as demo,
    (select count(*) from region_user where name = 'BLOCKED' and is_active = 0) as blocked,
    (select count(*) from region_user r where r.name in ('DEMO', 'PARTS', 'KASA', 'NEWUSER', 'BLOCKED')
        and r.client_cod = 1 and exists(select 1 from client c where c.name = r.fio)) as accounts,
    (select count(*) from mhistory where login = 'NEWUSER') as newuser_history,
    (select max(version) || '/' || count(*) from m_program) as versions,
    (select min(n_nakl) from operate where opercode = 1) as first_order,
    (select count(*) from operate o where o.opercode = 1 and not exists(select 1 from tovar_list t where t.id = o.tovar_cod)) as no_model,
    (select count(*) from operate o where o.opercode = 1 and o.region_user_out > 0 and (select count(*) from operate op, rahunok_detal rd
        where rd.relcod = op.id and op.region_user_in = 0 and rd.n_nakl = o.n_nakl and op.is_execv = 1) <> 1) as issued_unconfirmed,
    (select count(distinct is_execr) from operate where opercode = 1 and client_name = 'Мобі-Сервіс Хрещатик') as repair_states,
    (select count(distinct state) from operate where opercode = 1 and client_name = 'Мобі-Сервіс Хрещатик') as stages,
    (select count(*) from imetable where char_length(ime) = 6) as prefixes6,
    (select count(*) from imetable where char_length(ime) = 8) as prefixes8,
    iif((select id from get_n_nakl('PRIYOM_GEN')) > (select max(n_nakl) from operate where opercode = 1), 1, 0) as next_order,
    iif((select id from get_n_nakl('RAHUNOK_NAKL_GEN')) > (select max(n_nakl) from operate where opercode = 6), 1, 0) as next_list,
    -- The service centre's invoices are shipment lists the point can confirm, some confirmed and some not;
    -- the one of type 0 is confirmed already, or its devices could never be issued.
    (select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 1 and is_execv = 1) as invoices_confirmed,
    (select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 1 and is_execv = 0) as invoices_waiting,
    (select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 0 and is_execv = 1) as invoices_type0,
    (select count(*) from operate where opercode = 6 and region_user_in = 0 and not (optype = 1 or (optype = 0 and is_execv = 1))) as invoices_stuck,
    -- Every device back from repair is on exactly one invoice, which the issue window looks for.
    (select count(*) from operate o where o.opercode = 1 and o.state = 2 and (select count(*) from operate op, rahunok_detal rd
        where rd.relcod = op.id and op.region_user_in = 0 and rd.n_nakl = o.n_nakl) <> 1) as back_not_on_one_invoice,
    -- The demo point has an invoice waiting for its confirmation.
    (select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 1 and is_execv = 0
        and client_name = 'Мобі-Сервіс Хрещатик') as demo_invoice_waiting
from rdb$database;
SQL
)
expected="2000 Samsung 40 1 1 5 0 3.8/1 1001 0 0 6 3 many many 1 1 many many 1 0 0 1"
got=$(echo $values)
fail=0
set -- $expected
for v in $got; do
    [ $# -gt 0 ] || { echo "more values than checks: got '$got'"; exit 1; }
    want=$1; shift
    if [ "$want" = many ]; then
        [ "$v" -gt 1 ] || { echo "expected more than one, got $v"; fail=1; }
    elif [ "$v" != "$want" ]; then
        echo "expected $want, got $v"; fail=1
    fi
done
[ $# -eq 0 ] || { echo "missing values: got '$got'"; fail=1; }
[ $fail = 0 ] && echo "demo data: all checks passed"
exit $fail
