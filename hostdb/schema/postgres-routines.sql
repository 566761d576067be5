-- Routines of the host database stand-in on PostgreSQL, in PL/pgSQL, run by r213-hostdb as the
-- database's owner after postgres.sql. The grants that name roles are made by the tool.
--
-- velka_motor holds what the engine itself needs: the role's password key, the pending challenges,
-- the failure counts and the server clock's offset (no one but the owner reads them) and the routines
-- that enable the application role, which every login may call before it has the role.

create schema velka_motor;
revoke all on schema velka_motor from public;
grant usage on schema velka_motor to public;

create table velka_motor.senha_papel (
    nome        text primary key,      -- role name in small letters (velka_user)
    sal         bytea not null,
    hash        bytea not null,        -- PBKDF2-HMAC-SHA256 key of the password under the salt
    iteracoes   integer not null
);
-- The server clock is the machine's plus this offset, so that a test can move it away.
create table velka_motor.relogio_servidor (
    deslocamento_segundos bigint not null default 0
);
insert into velka_motor.relogio_servidor (deslocamento_segundos) values (0);

-- The role's password never reaches the server. A session asks for a challenge (the role's salt and
-- iteration count and a one-time nonce bound to the session); the library answers with
-- HMAC-SHA-256 of the nonce keyed by the password's PBKDF2-HMAC-SHA256 key, the key the table holds.
-- The answer spends the nonce, right or wrong. Only the owner reads the hash and the nonces.
create table velka_motor.desafio_pendente (
    desafio     bytea primary key,
    nome        text not null,             -- role name in small letters
    sessao      integer not null,          -- pg_backend_pid() of the session that asked
    emitido     timestamptz not null default clock_timestamp()
);
-- Failed answers per login, so that repeated failures wait longer and longer.
create table velka_motor.falha_papel (
    usuario     text primary key,
    falhas      integer not null,
    ultima      timestamptz not null
);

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

-- The challenge: the role's salt and iterations and a fresh nonce for this session. An unknown role
-- gets a salt of the same shape, so the answer tells nothing about which roles exist.
create function velka_motor.desafio_papel(p_nome text, out sal bytea, out iteracoes integer, out desafio bytea)
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    r velka_motor.senha_papel;
begin
    delete from velka_motor.desafio_pendente
     where sessao = pg_backend_pid() or emitido < clock_timestamp() - interval '5 minutes';
    select * into r from velka_motor.senha_papel where nome = lower(p_nome);
    if found then
        sal := r.sal;
        iteracoes := r.iteracoes;
    else
        sal := substring(sha256(convert_to('velka_motor:' || lower(coalesce(p_nome, '')), 'UTF8')) from 1 for 16);
        iteracoes := 5000;
    end if;
    desafio := decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex');
    insert into velka_motor.desafio_pendente (desafio, nome, sessao)
    values (desafio, lower(coalesce(p_nome, '')), pg_backend_pid());
end $$;
revoke all on function velka_motor.desafio_papel(text) from public;

-- Checks an answer and spends its nonce. Reachable only from habilita_papel: called from anywhere
-- else it refuses without looking. Each failure of the login in the last quarter of an hour makes the
-- next check wait one more second (up to ten); a right answer clears the count.
create function velka_motor.confere_prova_papel(p_nome text, p_desafio bytea, p_prova bytea) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, pg_temp as $$
declare
    pilha text;
    r velka_motor.senha_papel;
    esperado bytea;
    diferenca integer := 0;
    anteriores integer;
    emitido_em timestamptz;
begin
    get diagnostics pilha = pg_context;
    if position(E'\nPL/pgSQL function velka_motor.habilita_papel(' in pilha) = 0 then
        return false;
    end if;
    select f.falhas into anteriores from velka_motor.falha_papel f
     where f.usuario = session_user and f.ultima > clock_timestamp() - interval '15 minutes';
    if coalesce(anteriores, 0) > 0 then
        perform pg_sleep(least(anteriores, 10));
    end if;
    delete from velka_motor.desafio_pendente d
     where d.desafio = p_desafio and d.sessao = pg_backend_pid() and d.nome = lower(p_nome)
    returning d.emitido into emitido_em;
    select * into r from velka_motor.senha_papel where nome = lower(p_nome);
    if emitido_em is not null and emitido_em > clock_timestamp() - interval '1 minute' and found
       and r.iteracoes > 0 and p_prova is not null then
        esperado := velka_motor.hmac_sha256(r.hash, p_desafio);
        if length(esperado) = length(p_prova) then
            for i in 0 .. length(esperado) - 1 loop
                diferenca := diferenca | (get_byte(esperado, i) # get_byte(p_prova, i));
            end loop;
            if diferenca = 0 then
                delete from velka_motor.falha_papel where usuario = session_user;
                return true;
            end if;
        end if;
    end if;
    insert into velka_motor.falha_papel as f (usuario, falhas, ultima)
    values (session_user, 1, clock_timestamp())
    on conflict (usuario) do update
        set falhas = case when f.ultima > clock_timestamp() - interval '15 minutes' then f.falhas + 1 else 1 end,
            ultima = clock_timestamp();
    return false;
end $$;
revoke all on function velka_motor.confere_prova_papel(text, bytea, bytea) from public;
grant execute on function velka_motor.confere_prova_papel(text, bytea, bytea) to public;

-- SET ROLE ... IDENTIFIED BY: checks the answer to the session's challenge, then takes the role for
-- the rest of the session; 1 when taken, 0 when refused. It answers rather than raising, so that the
-- spent nonce and the failure count stay recorded. Runs with the caller's rights, because a routine
-- with its owner's rights may not change the session's role; the server still allows only roles the
-- login is a member of.
create function velka_motor.habilita_papel(p_nome text, p_desafio bytea, p_prova bytea) returns integer
language plpgsql volatile security invoker set search_path = pg_catalog, pg_temp as $$
begin
    if p_nome is null or p_nome !~ '^[A-Za-z][A-Za-z0-9_$#]{0,29}$'
       or not velka_motor.confere_prova_papel(p_nome, p_desafio, p_prova) then
        return 0;
    end if;
    perform set_config('role', lower(p_nome), false);
    return 1;
end $$;
revoke all on function velka_motor.habilita_papel(text, bytea, bytea) from public;

create function velka_motor.sysdate() returns timestamp(0)
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
    select (localtimestamp + make_interval(secs => coalesce((select deslocamento_segundos
                                                               from velka_motor.relogio_servidor limit 1), 0)))::timestamp(0)
$$;
revoke all on function velka_motor.sysdate() from public;

-- Per-session state lives in the session's own settings (velka.*), never in a shared table.

-- VELKA.SET_NLS_PARAMETERS: decimal ",", group ".", date format DD/MM/YY.
create function velka.set_nls_parameters() returns void language plpgsql volatile as $$
begin
    perform set_config('velka.nls_decimal', ',', false);
    perform set_config('velka.nls_grupo', '.', false);
    perform set_config('velka.nls_data', 'DD/MM/YY', false);
end $$;

-- VELKA.PKG_VELKA.SET_EMPRESA / Get_Empresa: the session's current company, NULL until set.
create function velka.set_empresa(p_empresa numeric) returns void language plpgsql volatile as $$
begin
    perform set_config('velka.empresa', coalesce(p_empresa::text, ''), false);
end $$;

create function velka.get_empresa() returns numeric language sql stable as $$
    select nullif(current_setting('velka.empresa', true), '')::numeric
$$;

-- VELKA.PERMISSAO_EMPRESA: 1 when the login (not the role) may work with the company. The name is
-- compared without regard to case: an ERP may have written it in small letters.
create function velka.permissao_empresa(p_empresa numeric) returns integer language sql stable as $$
    select case when exists (select 1 from velka.usuario_empresa u
                              where upper(u.usuario) = upper(session_user) and u.codigo_empresa = p_empresa)
                then 1 else 0 end
$$;

-- velka_pcp.pkg_parametros.FORMATA_COD_RASTREABILIDADE: BR + SIF (4) - day of the year (3) + year (2)
-- - company (2), "BR4507-06524-01" for company 1, SIF 4507, 2024-03-05. NULL in, NULL out.
create function velka_pcp.formata_cod_rastreabilidade(p_empresa numeric, p_sif numeric, p_abate date)
returns text language sql immutable as $$
    select 'BR' || lpad(p_sif::text, 4, '0') || '-' || lpad(extract(doy from p_abate)::text, 3, '0')
           || to_char(p_abate, 'YY') || '-' || lpad(p_empresa::text, 2, '0')
$$;

-- The session's language settings: American until SET_NLS_PARAMETERS runs.
create function velka.nls(p_nome text) returns text language sql stable as $$
    select coalesce(nullif(current_setting('velka.nls_' || p_nome, true), ''),
                    case p_nome when 'decimal' then '.' when 'grupo' then ',' else 'DD-MON-RR' end)
$$;

-- TO_CHAR(number): every significant digit, the session's decimal character, no group characters,
-- no trailing zeros and, as Oracle, no zero before the decimal character (0.25 gives ",25").
create function velka.to_char(p_valor numeric) returns text language sql stable as $$
    select replace(regexp_replace(trim_scale(p_valor)::text, '^(-?)0\.', '\1.'), '.', velka.nls('decimal'))
$$;

-- TO_CHAR(date) in the session's date format.
create function velka.to_char(p_data timestamp) returns text language sql stable as $$
    select case velka.nls('data')
               when 'DD/MM/YY' then to_char(p_data, 'DD/MM/YY')
               else upper(to_char(p_data, 'DD-Mon-YY')) end
$$;

-- TO_CHAR(number, format) for formats of 9, 0, G, D and FM, with the session's characters rather
-- than the server's locale; a number that does not fit shows as number signs, as on the host.
create function velka.to_char(p_valor numeric, p_formato text) returns text
language plpgsql stable set lc_numeric to 'C' as $$
declare
    texto text := to_char(p_valor, p_formato);
begin
    if position('#' in texto) > 0 then
        return repeat('#', length(replace(replace(p_formato, 'FM', ''), 'fm', '')) + 1);
    end if;
    return translate(texto, ',.', velka.nls('grupo') || velka.nls('decimal'));
end $$;
