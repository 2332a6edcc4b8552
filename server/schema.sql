-- Minimal schema; the full one replaces it.
create exception e_unknown_generator 'Unknown number sequence';
create generator priyom_gen;
create generator rahunok_nakl_gen;
create generator client_gen;

create table m_program (
    id integer not null primary key,
    version varchar(20) not null,
    reliz varchar(100)
);

create table client (
    id integer not null primary key,
    name varchar(150),
    client_type integer default 1,
    group_cod integer default 0
);

set term ^ ;
create trigger client_bi for client active before insert position 0 as
begin
    if (new.id is null or new.id = 0) then new.id = gen_id(client_gen, 1);
end^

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
set term ; ^

grant select on m_program to region;
grant select, insert, update on client to region;
grant execute on procedure get_n_nakl to region;
grant usage on exception e_unknown_generator to region;
grant usage on generator priyom_gen to region;
grant usage on generator rahunok_nakl_gen to region;
grant usage on generator client_gen to region;
