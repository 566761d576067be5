-- The application role's password check of the stand-in on PostgreSQL, run by r213-hostdb as the
-- database's owner after postgres-routines.sql, and again by "r213-hostdb papel" on an existing
-- stand-in: it replaces the objects of earlier versions (the tool writes the role's verifier in the
-- same transaction) and keeps the server's secret.
--
-- SCRAM-SHA-256 (RFC 5802, RFC 7677): the server keeps, per role, the salt, the iteration count,
-- StoredKey = SHA-256(ClientKey) and ServerKey, where ClientKey and ServerKey are HMACs of the
-- password's PBKDF2-HMAC-SHA-256 key. None of them enables the role: a proof needs ClientKey, which
-- only the password gives. A session asks for a challenge with a nonce of its own and receives the
-- salt, the iteration count and the server's one-time nonce, bound to that session; it answers with
-- ClientKey XOR HMAC(StoredKey, AuthMessage); the server checks SHA-256(ClientKey) = StoredKey,
-- takes the role for the session and returns HMAC(ServerKey, AuthMessage), by which the library
-- knows that the server holds the verifier. AuthMessage (as platform/data/ScramSha256 writes it):
--   n=<role>,r=<client nonce>,r=<client nonce><server nonce>,s=<salt>,i=<iterations>,c=biws,r=<client nonce><server nonce>
-- with the role in small letters and nonces and salt in small-letter hex.
--
-- Sessions are told apart by their process and its start (a later session may get the same process
-- number). Each session counts its own wrong answers: five, and it gets no more challenges until it
-- connects again; no session ever waits for or is refused because of another. Nothing here sleeps.

drop function if exists velka_motor.habilita_papel(text, bytea, bytea);
drop function if exists velka_motor.confere_prova_papel(text, bytea, bytea);
drop function if exists velka_motor.desafio_papel(text);
drop function if exists velka_motor.desafio_papel(text, bytea);
drop function if exists velka_motor.inicio_sessao();
drop function if exists velka_motor.hmac_sha256(bytea, bytea);
drop table if exists velka_motor.desafio_pendente, velka_motor.falha_papel;
-- The key of earlier versions answered challenges by itself: it goes, the tool writes a verifier.
do $$
begin
    if exists (select 1 from information_schema.columns
                where table_schema = 'velka_motor' and table_name = 'senha_papel' and column_name = 'hash') then
        drop table velka_motor.senha_papel;
    end if;
end $$;

create table if not exists velka_motor.senha_papel (
    nome            text primary key,      -- role name in small letters (velka_user)
    sal             bytea not null,
    iteracoes       integer not null,
    chave_guardada  bytea not null,        -- StoredKey
    chave_servidor  bytea not null         -- ServerKey
);

-- Made once, at the stand-in's creation, from the server's strong random source: unknown roles'
-- salts come from it, so that no one without it can tell them from real ones.
create table if not exists velka_motor.segredo_servidor (
    unico       boolean primary key default true check (unico),
    segredo     bytea not null
);
insert into velka_motor.segredo_servidor (segredo)
select sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text || gen_random_uuid()::text, 'UTF8'))
 where not exists (select 1 from velka_motor.segredo_servidor);

create table velka_motor.desafio_pendente (
    desafio         bytea primary key,     -- the server's nonce
    nonce_cliente   bytea not null,
    nome            text not null,         -- role name in small letters
    sessao          integer not null,      -- pg_backend_pid() of the session that asked
    inicio_sessao   timestamptz not null,  -- and when that session began
    emitido         timestamptz not null default clock_timestamp()
);
create table velka_motor.falha_papel (
    sessao          integer not null,
    inicio_sessao   timestamptz not null,
    falhas          integer not null,
    primary key (sessao, inicio_sessao)
);

create function velka_motor.inicio_sessao() returns timestamptz
language sql stable set search_path = pg_catalog, pg_temp as $$
    select a.backend_start from pg_stat_get_activity(pg_backend_pid()) a
$$;
revoke all on function velka_motor.inicio_sessao() from public;

create function velka_motor.hmac_sha256(p_chave bytea, p_mensagem bytea) returns bytea
language plpgsql immutable strict set search_path = pg_catalog, pg_temp as $$
declare
    chave bytea := p_chave;
    ipad bytea;
    opad bytea;
begin
    if length(chave) > 64 then
        chave := sha256(chave);
    end if;
    chave := chave || decode(repeat('00', 64 - length(chave)), 'hex');
    ipad := chave;
    opad := chave;
    for i in 0 .. 63 loop
        ipad := set_byte(ipad, i, get_byte(chave, i) # 54);
        opad := set_byte(opad, i, get_byte(chave, i) # 92);
    end loop;
    return sha256(opad || sha256(ipad || p_mensagem));
end $$;
revoke all on function velka_motor.hmac_sha256(bytea, bytea) from public;

-- The challenge: the role's salt and iteration count and a fresh nonce for this session. An unknown
-- role gets a salt of the same length made from the server's secret and its name (the same every
-- time) and the real roles' iteration count, so the answer tells nothing about which roles exist.
create function velka_motor.desafio_papel(p_nome text, p_nonce_cliente bytea,
                                          out sal bytea, out iteracoes integer, out desafio bytea)
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    nome_papel text := lower(coalesce(p_nome, ''));
    inicio timestamptz := velka_motor.inicio_sessao();
    falhas_sessao integer;
    sal_desconhecido bytea;
    r velka_motor.senha_papel;
begin
    if p_nonce_cliente is null or length(p_nonce_cliente) not between 16 and 64 then
        raise exception 'O desafio do papel pede um nonce do cliente de 16 a 64 bytes.' using errcode = '22023';
    end if;
    -- What ended sessions and stale challenges left behind.
    delete from velka_motor.desafio_pendente d
     where d.sessao = pg_backend_pid() or d.emitido < clock_timestamp() - interval '5 minutes'
        or not exists (select 1 from pg_stat_get_activity(d.sessao) a where a.backend_start = d.inicio_sessao);
    delete from velka_motor.falha_papel f
     where not exists (select 1 from pg_stat_get_activity(f.sessao) a where a.backend_start = f.inicio_sessao);
    select f.falhas into falhas_sessao from velka_motor.falha_papel f
     where f.sessao = pg_backend_pid() and f.inicio_sessao = inicio;
    if coalesce(falhas_sessao, 0) >= 5 then
        raise exception 'Esta sessão errou a senha do papel % vezes e não recebe outro desafio; conecte outra vez.',
            falhas_sessao using errcode = '28P01';
    end if;
    sal_desconhecido := substring(velka_motor.hmac_sha256((select s.segredo from velka_motor.segredo_servidor s),
                                                          convert_to('sal:' || nome_papel, 'UTF8')) from 1 for 16);
    select * into r from velka_motor.senha_papel p where p.nome = nome_papel;
    if found then
        sal := r.sal;
        iteracoes := r.iteracoes;
    else
        sal := sal_desconhecido;
        select max(p.iteracoes) into iteracoes from velka_motor.senha_papel p;
        iteracoes := coalesce(iteracoes, 100000);
    end if;
    desafio := decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex');
    insert into velka_motor.desafio_pendente (desafio, nonce_cliente, nome, sessao, inicio_sessao)
    values (desafio, p_nonce_cliente, nome_papel, pg_backend_pid(), inicio);
end $$;
revoke all on function velka_motor.desafio_papel(text, bytea) from public;
grant execute on function velka_motor.desafio_papel(text, bytea) to public;

-- Checks an answer; returns the server's signature when it is right, NULL otherwise. The nonce is
-- spent first, right or wrong, before anything else is looked at. Reachable only from habilita_papel:
-- called from anywhere else it refuses without looking. A wrong answer counts against its own
-- session; a right one clears that session's count.
create function velka_motor.confere_prova_papel(p_nome text, p_desafio bytea, p_prova bytea) returns bytea
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    pilha text;
    inicio timestamptz;
    pendente velka_motor.desafio_pendente;
    r velka_motor.senha_papel;
    nonces text;
    mensagem bytea;
    assinatura_cliente bytea;
    chave_cliente bytea;
    calculada bytea;
    diferenca integer := 0;
begin
    get diagnostics pilha = pg_context;
    if position(E'\nPL/pgSQL function velka_motor.habilita_papel(' in pilha) = 0 then
        return null;
    end if;
    inicio := velka_motor.inicio_sessao();
    delete from velka_motor.desafio_pendente d
     where d.desafio = p_desafio and d.sessao = pg_backend_pid() and d.inicio_sessao = inicio
    returning * into pendente;
    select * into r from velka_motor.senha_papel p where p.nome = lower(p_nome);
    if pendente.desafio is not null and pendente.nome = lower(p_nome) and r.nome is not null
       and pendente.emitido > clock_timestamp() - interval '1 minute' and length(p_prova) = 32 then
        nonces := encode(pendente.nonce_cliente, 'hex') || encode(pendente.desafio, 'hex');
        mensagem := convert_to('n=' || pendente.nome || ',r=' || encode(pendente.nonce_cliente, 'hex') || ',r=' || nonces
                               || ',s=' || encode(r.sal, 'hex') || ',i=' || r.iteracoes || ',c=biws,r=' || nonces, 'UTF8');
        assinatura_cliente := velka_motor.hmac_sha256(r.chave_guardada, mensagem);
        chave_cliente := p_prova;
        for i in 0 .. 31 loop
            chave_cliente := set_byte(chave_cliente, i, get_byte(p_prova, i) # get_byte(assinatura_cliente, i));
        end loop;
        calculada := sha256(chave_cliente);
        for i in 0 .. 31 loop
            diferenca := diferenca | (get_byte(calculada, i) # get_byte(r.chave_guardada, i));
        end loop;
        if diferenca = 0 and length(r.chave_guardada) = 32 then
            delete from velka_motor.falha_papel f where f.sessao = pg_backend_pid() and f.inicio_sessao = inicio;
            return velka_motor.hmac_sha256(r.chave_servidor, mensagem);
        end if;
    end if;
    insert into velka_motor.falha_papel as f (sessao, inicio_sessao, falhas)
    values (pg_backend_pid(), inicio, 1)
    on conflict (sessao, inicio_sessao) do update set falhas = f.falhas + 1;
    return null;
end $$;
revoke all on function velka_motor.confere_prova_papel(text, bytea, bytea) from public;
grant execute on function velka_motor.confere_prova_papel(text, bytea, bytea) to public;

-- SET ROLE ... IDENTIFIED BY: checks the answer to the session's challenge, then takes the role for
-- the rest of the session; habilitado 1 with the server's signature when taken, 0 and NULL when
-- refused. It answers rather than raising, so that the spent nonce and the failure count stay
-- recorded. Runs with the caller's rights, because a routine with its owner's rights may not change
-- the session's role; the server still allows only roles the login is a member of.
create function velka_motor.habilita_papel(p_nome text, p_desafio bytea, p_prova bytea,
                                           out habilitado integer, out assinatura bytea)
language plpgsql volatile security invoker set search_path = pg_catalog, pg_temp as $$
begin
    habilitado := 0;
    assinatura := velka_motor.confere_prova_papel(p_nome, p_desafio, p_prova);
    if assinatura is null or p_nome !~ '^[A-Za-z][A-Za-z0-9_$#]{0,29}$' then
        assinatura := null;
        return;
    end if;
    perform set_config('role', lower(p_nome), false);
    habilitado := 1;
end $$;
revoke all on function velka_motor.habilita_papel(text, bytea, bytea) from public;
grant execute on function velka_motor.habilita_papel(text, bytea, bytea) to public;
