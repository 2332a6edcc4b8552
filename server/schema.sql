-- Schema of the service network's database (Firebird 3, dialect 3, default
-- character set WIN1251: one byte per character, so a VARCHAR(n) costs n + 2
-- bytes of the 64 KB row limit).
--
-- Conventions:
--  * every table has ID INTEGER, given by a BEFORE INSERT trigger from the
--    table's own generator when 0 or NULL is sent (the client always sends 0
--    or NULL for new rows);
--  * amounts NUMERIC(15,2), dates TIMESTAMP, codes and flags INTEGER with
--    default 0, so rows written by other programs or with a short column list
--    read the same as rows of the client's full inserts;
--  * "no date yet" that the client tests as text is the zero date 1899-12-30
--    (day serial 0), never NULL.
--
-- The client connects as REGION; its rights at the end of this file are
-- exactly what its statements need.

-- Document numbers. Intakes count from 1001, lists and invoices from 1000001:
-- the list view and the repair window find operations by number alone, so an
-- intake and a list must never share a number.
create sequence priyom_gen;
alter sequence priyom_gen restart with 1000;
create sequence rahunok_nakl_gen;
alter sequence rahunok_nakl_gen restart with 1000000;

create exception e_unknown_generator 'Невідома послідовність номерів';
create exception e_unknown_model 'Модель не знайдена у довіднику моделей';

-- Released program versions; the client compares VERSION as text.
create table m_program (
    id      integer not null primary key,
    version varchar(20) not null,
    reliz   varchar(200)
);

-- Databases of the network; COD is written into new operations (EDIT_OWNER).
create table databases (
    id   integer not null primary key,
    cod  integer default 1 not null,
    name varchar(100)
);

-- Points (CLIENT_TYPE 1), engineers (2), the points' employees (3), the
-- service centre (4, named by the invoices it makes) and other clients. An
-- employee's row has NAME equal to the account's FIO.
create table client (
    id          integer not null primary key,
    name        varchar(150),
    client_type integer default 1,
    group_cod   integer default 0,
    dyrector    varchar(150),
    np_pdv      varchar(30),
    k1          numeric(15,2) default 0,
    k2          numeric(15,2) default 0,
    nacinka     numeric(9,2) default 0,
    adres       varchar(250),
    telefon     varchar(60)
);
create index client_name_idx on client (name);
create index client_type_idx on client (client_type);

-- User accounts. NAME is the upper-case login; the login compares NAME and
-- PASS exactly. Logins are not unique on purpose: the client copes with
-- duplicates, and the service centre manages the accounts. Login and
-- password are as wide as the history's columns: what is typed into the login
-- window is compared and recorded, and a bound value longer than its column
-- is refused by the server instead of simply not matching.
create table region_user (
    id           integer not null primary key,
    name         varchar(255),
    pass         varchar(255),
    access_level integer default 1,
    is_active    integer default 1,
    comment      varchar(500),
    client_cod   integer,
    adres        varchar(250),
    fio          varchar(150),
    db_name      varchar(100)
);
create index region_user_name_idx on region_user (name);
create index region_user_client_idx on region_user (client_cod);

-- Login history. The client inserts without a column list, so this order is
-- binding: id, login, password as typed, time, client address, result
-- (1 success, 0 failure), account id (0 for a failure).
create table mhistory (
    id       integer not null primary key,
    login    varchar(255),
    pass     varchar(255),
    data_in  timestamp,
    ip       varchar(255),
    is_ok    integer default 0,
    user_cod integer default 0
);
create index mhistory_login_idx on mhistory (login);
create index mhistory_user_idx on mhistory (user_cod, data_in);

-- Reasons: PTYPE 1 of execution, 2 of non-execution.
create table prychyna (
    id    integer not null primary key,
    name  varchar(150),
    ptype integer default 1
);

-- Manufacturers. KN chooses the point's fee for warranty repairs: 1 or 2
-- earn K1, any other value K2.
create table tovar_model (
    id   integer not null primary key,
    name varchar(60),
    kn   integer default 0
);
create index tovar_model_name_idx on tovar_model (name);

-- Device types; VIDDIL_COD 1 is the mobile phone department.
create table tovar_type (
    id         integer not null primary key,
    name       varchar(60),
    viddil_cod integer default 1
);

-- Device models: MODEL_COD is the manufacturer, TYPE_COD the device type.
create table tovar_list (
    id        integer not null primary key,
    name      varchar(100),
    model_cod integer,
    type_cod  integer
);
create index tovar_list_name_idx on tovar_list (name);
create index tovar_list_model_idx on tovar_list (model_cod);

-- Firms that sold the devices.
create table firma_prod (
    id      integer not null primary key,
    name    varchar(150),
    adres   varchar(250),
    town    varchar(100),
    telefon varchar(60)
);

-- IMEI prefixes (6 or 8 characters) of known models. The lookup reads the
-- model with a single-row subquery, so a prefix may be stored only once;
-- the foreign key refuses a prefix without a real model.
create table imetable (
    id             integer not null primary key,
    ime            varchar(20) not null,
    tovar_cod      integer not null references tovar_list (id),
    data           timestamp,
    pcode          varchar(20),
    pcode2         varchar(20),
    ichange        integer default 0,
    last_update    timestamp,
    last_user_name varchar(63),
    constraint imetable_ime_uq unique (ime)
);

-- Customer complaint texts per manufacturer.
create table cust_compleint (
    id        integer not null primary key,
    caption   varchar(200),
    code      integer default 0,
    model_cod integer
);
create index cust_compleint_model_idx on cust_compleint (model_cod);
create index cust_compleint_caption_idx on cust_compleint (caption);

-- Conditions (when the fault shows) and symptoms of one manufacturer.
create table sams_when (
    id        integer not null primary key,
    name      varchar(150),
    cod       integer default 0,
    model_cod integer
);
create index sams_when_name_idx on sams_when (name);

create table sams_simpt (
    id        integer not null primary key,
    name      varchar(150),
    cod       integer default 0,
    model_cod integer
);
create index sams_simpt_name_idx on sams_simpt (name);

-- Spare parts catalogue.
create table tovar_detal (
    id         integer not null primary key,
    partnumber varchar(50),
    name       varchar(200),
    model_cod  integer,
    cina       numeric(15,2) default 0
);

-- Operations: intakes (OPERCODE 1) and lists/invoices (OPERCODE 6). The first
-- 94 columns are those of the intake insert, in its order. Columns ending in
-- R belong to the repair, in V to the issue.
--
-- Row budget: the comments take 8000 (COMMENT4, the additional fields with
-- the growing history of sum changes), 4000 (COMMENT and COMMENTR, which grow
-- by repeat-history and approval lines) and 2000 each (the other five); the
-- whole row is declared at about 27.5 KB, well inside the 64 KB limit and
-- with room for columns of the service centre. Firebird 3 sorts whole rows at
-- their declared width and the register sorts SELECT *, so the comments are
-- not made wider than real notes need.
create table operate (
    id              integer not null primary key,
    data            timestamp,
    data2           timestamp,
    opercode        integer,
    n_nakl          integer,        -- a number, so that "order by n_nakl" counts 999 before 1000
    n_nakl2         varchar(20),
    tovar_cod       integer default 0,
    ime             varchar(30),
    serial          varchar(50),
    client_name     varchar(150),
    priyom_cod      integer default 0,
    priyom_cod2     integer default 0,
    create_data     timestamp,
    creator_name    varchar(63),
    last_update     timestamp,
    last_user_name  varchar(63),
    is_gar          integer default 0,
    suma            numeric(15,2) default 0,
    suma2           numeric(15,2) default 0,
    cahe            integer default 0,
    comment         varchar(4000),
    comment2        varchar(2000),
    comment3        varchar(2000),
    comment4        varchar(8000),
    is_exec         integer default 0,
    kilkist         integer default 0,
    is_pidpys       integer default 0,
    pidpys_name     varchar(100),
    pidpys_data     timestamp,
    kurs            numeric(15,4) default 1,
    msn             varchar(50),
    datacreate      timestamp,
    dataprodag      timestamp,
    custcompl_cod   integer default 0,
    problem_cod     integer default 0,
    problem_cod2    integer default 0,
    repair_cod      integer default 0,
    repair_cod2     integer default 0,
    worktime        integer default 0,
    motorola1       integer default 0,
    motorola2       integer default 0,
    failure_cod     integer default 0,
    robota          integer default 0,
    repairtype      integer default 0,
    sklad_cod       integer default 0,
    bg_cod          varchar(30),
    ab_cod          varchar(30),
    is_proplat      integer default 0,
    is_confirm      integer default 0,
    is_wait         integer default 0,
    is_import       integer default 0,
    out_gar         integer default 0,
    prychyna        integer default 0,
    prychyna2       integer default 0,
    datar           timestamp,
    datar2          timestamp,
    imer            varchar(30),
    serialr         varchar(50),
    priyom_codr     integer default 0,
    is_execr        integer default 0,
    msnr            varchar(50),
    state           integer default 0,
    commentr        varchar(4000),
    comment2r       varchar(2000),
    datav           timestamp,
    data2v          timestamp,
    priyom_codv     integer default 0,
    commentv        varchar(2000),
    comment2v       varchar(2000),
    is_execv        integer default 0,
    prychynav       integer default 0,
    last_updater    timestamp,
    last_updatev    timestamp,
    last_user_namer varchar(63),
    last_user_namev varchar(63),
    sumav           numeric(15,2) default 0,
    viddil_cod      integer default 1,
    is_block        integer default 0,
    block_user      varchar(63),
    block_data      timestamp,
    ichange         integer default 0,
    ch_count        integer default 0,
    ch_block_count  integer default 0,
    cartka_cod      integer,
    n_rah           varchar(20),
    is_term         integer default 0,
    sum_term        numeric(15,2) default 0,
    diagnoz_time    integer default 0,
    remont_time     integer default 0,
    povtor_status   integer default 0,
    region_user_out integer default 0,
    region_user_in  integer default 0,
    edit_owner      integer default 1,
    owner_list      varchar(100),
    -- columns outside the intake insert
    relcod          integer default 0,
    optype          integer default 0,
    data2v_region   timestamp default '1899-12-30 00:00:00',
    suma_all        numeric(15,2) default 0,
    data_proplat    timestamp
);
-- The register's searches: the point's operations of one kind in a period,
-- and by number, IMEI or serial; the statistics by issue and payment dates
-- and by the accepting user.
create index operate_point_idx on operate (client_name, opercode, data);
create index operate_n_nakl_idx on operate (n_nakl);
create index operate_ime_idx on operate (ime);
create index operate_serial_idx on operate (serial);
create index operate_data_idx on operate (data);
create index operate_data2v_idx on operate (data2v);
create index operate_data_proplat_idx on operate (data_proplat);
create index operate_user_in_idx on operate (region_user_in);

-- Lines of lists and invoices. The client inserts without a column list, so
-- this order is binding: id, model name, unit, quantity, price (the
-- operation's SUMAV), order number, the list's OPERATE.ID, then the model id,
-- IMEI, note, creation time and user, last change time and user, line date.
create table rahunok_detal (
    id             integer not null primary key,
    tovar_name     varchar(100),
    od_vym         varchar(10),
    kilkist        integer default 1,
    cina           numeric(15,2) default 0,
    n_nakl         integer,
    relcod         integer,
    tovar_cod      integer default 0,
    ime            varchar(30),
    comment        varchar(500),
    create_data    timestamp,
    creator_name   varchar(63),
    last_update    timestamp,
    last_user_name varchar(63),
    data           timestamp
);
create index rahunok_detal_n_nakl_idx on rahunok_detal (n_nakl);
create index rahunok_detal_relcod_idx on rahunok_detal (relcod);

-- One generator per table for its IDs.
create sequence m_program_gen;
create sequence databases_gen;
create sequence client_gen;
create sequence region_user_gen;
create sequence mhistory_gen;
create sequence prychyna_gen;
create sequence tovar_model_gen;
create sequence tovar_type_gen;
create sequence tovar_list_gen;
create sequence firma_prod_gen;
create sequence imetable_gen;
create sequence cust_compleint_gen;
create sequence sams_when_gen;
create sequence sams_simpt_gen;
create sequence tovar_detal_gen;
create sequence operate_gen;
create sequence rahunok_detal_gen;

set term ^ ;

create trigger m_program_bi for m_program active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(m_program_gen, 1);
end^

create trigger databases_bi for databases active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(databases_gen, 1);
end^

create trigger client_bi for client active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(client_gen, 1);
end^

create trigger region_user_bi for region_user active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(region_user_gen, 1);
end^

create trigger mhistory_bi for mhistory active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(mhistory_gen, 1);
end^

create trigger prychyna_bi for prychyna active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(prychyna_gen, 1);
end^

create trigger tovar_model_bi for tovar_model active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(tovar_model_gen, 1);
end^

create trigger tovar_type_bi for tovar_type active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(tovar_type_gen, 1);
end^

create trigger tovar_list_bi for tovar_list active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(tovar_list_gen, 1);
end^

create trigger firma_prod_bi for firma_prod active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(firma_prod_gen, 1);
end^

create trigger imetable_bi for imetable active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(imetable_gen, 1);
end^

create trigger cust_compleint_bi for cust_compleint active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(cust_compleint_gen, 1);
end^

create trigger sams_when_bi for sams_when active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(sams_when_gen, 1);
end^

create trigger sams_simpt_bi for sams_simpt active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(sams_simpt_gen, 1);
end^

create trigger tovar_detal_bi for tovar_detal active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(tovar_detal_gen, 1);
end^

create trigger rahunok_detal_bi for rahunok_detal active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(rahunok_detal_gen, 1);
end^

create trigger operate_bi for operate active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(operate_gen, 1);
    -- The issue window takes the zero date for "not issued yet"; a NULL
    -- would be shown as a date of issue.
    if (new.data2v_region is null) then new.data2v_region = '1899-12-30 00:00:00';
end^

-- An intake must name a real model: the register joins operations with
-- TOVAR_LIST, so an intake without one would be stored but never shown.
-- Lists carry TOVAR_COD 0 and are not checked.
create trigger operate_model_biu for operate active before insert or update position 1 as
begin
    if (new.opercode = 1
        and (inserting or new.tovar_cod is distinct from old.tovar_cod or new.opercode is distinct from old.opercode)
        and not exists(select 1 from tovar_list where id = new.tovar_cod)) then
        exception e_unknown_model;
end^

-- The next number of the named document sequence (PRIYOM_GEN, RAHUNOK_NAKL_GEN).
-- The name is checked against the existing generators before it is put into
-- the statement, so nothing else can be run through it. EXECUTE STATEMENT runs
-- with the caller's rights: the caller needs USAGE on the generator.
create procedure get_n_nakl (name varchar(63))
returns (id bigint)
as
declare gen varchar(63);
begin
    gen = upper(trim(name));
    if (not exists(select 1 from rdb$generators where rdb$generator_name = :gen)) then
        exception e_unknown_generator;
    execute statement 'select gen_id("' || gen || '", 1) from rdb$database' into :id;
    suspend;
end^

-- Moves every ID generator past the largest ID of its table and the document
-- generators past the numbers in use. Data scripts that insert explicit IDs
-- end with it; only the owner runs it.
create procedure sync_generators
as
declare n bigint;
begin
    select coalesce(max(id), 0) from m_program into n;      n = gen_id(m_program_gen, n - gen_id(m_program_gen, 0));
    select coalesce(max(id), 0) from databases into n;      n = gen_id(databases_gen, n - gen_id(databases_gen, 0));
    select coalesce(max(id), 0) from client into n;         n = gen_id(client_gen, n - gen_id(client_gen, 0));
    select coalesce(max(id), 0) from region_user into n;    n = gen_id(region_user_gen, n - gen_id(region_user_gen, 0));
    select coalesce(max(id), 0) from mhistory into n;       n = gen_id(mhistory_gen, n - gen_id(mhistory_gen, 0));
    select coalesce(max(id), 0) from prychyna into n;       n = gen_id(prychyna_gen, n - gen_id(prychyna_gen, 0));
    select coalesce(max(id), 0) from tovar_model into n;    n = gen_id(tovar_model_gen, n - gen_id(tovar_model_gen, 0));
    select coalesce(max(id), 0) from tovar_type into n;     n = gen_id(tovar_type_gen, n - gen_id(tovar_type_gen, 0));
    select coalesce(max(id), 0) from tovar_list into n;     n = gen_id(tovar_list_gen, n - gen_id(tovar_list_gen, 0));
    select coalesce(max(id), 0) from firma_prod into n;     n = gen_id(firma_prod_gen, n - gen_id(firma_prod_gen, 0));
    select coalesce(max(id), 0) from imetable into n;       n = gen_id(imetable_gen, n - gen_id(imetable_gen, 0));
    select coalesce(max(id), 0) from cust_compleint into n; n = gen_id(cust_compleint_gen, n - gen_id(cust_compleint_gen, 0));
    select coalesce(max(id), 0) from sams_when into n;      n = gen_id(sams_when_gen, n - gen_id(sams_when_gen, 0));
    select coalesce(max(id), 0) from sams_simpt into n;     n = gen_id(sams_simpt_gen, n - gen_id(sams_simpt_gen, 0));
    select coalesce(max(id), 0) from tovar_detal into n;    n = gen_id(tovar_detal_gen, n - gen_id(tovar_detal_gen, 0));
    select coalesce(max(id), 0) from operate into n;        n = gen_id(operate_gen, n - gen_id(operate_gen, 0));
    select coalesce(max(id), 0) from rahunok_detal into n;  n = gen_id(rahunok_detal_gen, n - gen_id(rahunok_detal_gen, 0));
    -- Document numbers only move forward.
    select coalesce(max(n_nakl), 0) from operate where opercode = 1 into n;
    if (n > gen_id(priyom_gen, 0)) then n = gen_id(priyom_gen, n - gen_id(priyom_gen, 0));
    select coalesce(max(n_nakl), 0) from operate where opercode = 6 into n;
    if (n > gen_id(rahunok_nakl_gen, 0)) then n = gen_id(rahunok_nakl_gen, n - gen_id(rahunok_nakl_gen, 0));
end^

-- Recomputes the selectivity of every index. The optimizer plans by it, and
-- an index made on an empty table knows nothing of the rows loaded since:
-- the list view, for one, would then read all list lines. Data scripts and
-- the data generator run it after loading; only the owner runs it.
create procedure refresh_statistics
as
declare idx varchar(63);
begin
    for select trim(rdb$index_name) from rdb$indices where coalesce(rdb$system_flag, 0) = 0 into :idx do
        execute statement 'set statistics index "' || idx || '"';
end^

set term ; ^

-- The client's user. It reads the dictionaries and accounts, writes intakes,
-- lists and their lines, the login history and new IMEI prefixes, and
-- changes only the columns its windows change.
grant select on m_program to region;
grant select on databases to region;
grant select on client to region;
grant select, update (pass, is_active) on region_user to region;
grant select, insert on mhistory to region;
grant select on prychyna to region;
grant select on tovar_model to region;
grant select on tovar_type to region;
grant select on tovar_list to region;
grant select on firma_prod to region;
grant select, insert on imetable to region;
grant select on cust_compleint to region;
grant select on sams_when to region;
grant select on sams_simpt to region;
grant select on tovar_detal to region;
grant select, insert on rahunok_detal to region;
grant select, insert,
    update (ime, tovar_cod, is_gar, serial, msn, dataprodag, comment, comment2, comment3, comment4, ab_cod, bg_cod,
            data2v_region, commentv, comment2v, sumav, suma_all, is_proplat, region_user_out,
            is_execr, commentr, is_execv, suma)
    on operate to region;
grant execute on procedure get_n_nakl to region;
grant usage on exception e_unknown_generator to region;
grant usage on sequence priyom_gen to region;
grant usage on sequence rahunok_nakl_gen to region;

-- The service centre's account (tools/rportal-centre): it moves the points'
-- operations through the repair, proposes costs, sends the repaired devices
-- back on invoices and pays the financial reports; it changes no account and
-- no dictionary, and deletes nothing.
grant select on client to service;
grant select on prychyna to service;
grant select on tovar_list to service;
grant select, insert on rahunok_detal to service;
grant select, insert,
    update (state, datar, datar2, datav, data2v, is_execr, is_execv, comment4, prychyna, prychyna2,
            suma, suma2, sumav, data_proplat)
    on operate to service;
grant execute on procedure get_n_nakl to service;
grant usage on exception e_unknown_generator to service;
grant usage on sequence rahunok_nakl_gen to service;

-- Triggers take the IDs themselves, so whoever inserts needs no right on
-- the ID generators (and cannot waste them).
grant usage on sequence m_program_gen to trigger m_program_bi;
grant usage on sequence databases_gen to trigger databases_bi;
grant usage on sequence client_gen to trigger client_bi;
grant usage on sequence region_user_gen to trigger region_user_bi;
grant usage on sequence mhistory_gen to trigger mhistory_bi;
grant usage on sequence prychyna_gen to trigger prychyna_bi;
grant usage on sequence tovar_model_gen to trigger tovar_model_bi;
grant usage on sequence tovar_type_gen to trigger tovar_type_bi;
grant usage on sequence tovar_list_gen to trigger tovar_list_bi;
grant usage on sequence firma_prod_gen to trigger firma_prod_bi;
grant usage on sequence imetable_gen to trigger imetable_bi;
grant usage on sequence cust_compleint_gen to trigger cust_compleint_bi;
grant usage on sequence sams_when_gen to trigger sams_when_bi;
grant usage on sequence sams_simpt_gen to trigger sams_simpt_bi;
grant usage on sequence tovar_detal_gen to trigger tovar_detal_bi;
grant usage on sequence rahunok_detal_gen to trigger rahunok_detal_bi;
grant usage on sequence operate_gen to trigger operate_bi;
grant usage on exception e_unknown_model to trigger operate_model_biu;
