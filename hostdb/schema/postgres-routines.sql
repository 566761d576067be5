-- Routines of the host database stand-in on PostgreSQL, in PL/pgSQL, run by r213-hostdb as the
-- database's owner after postgres.sql. The grants that name roles are made by the tool.
--
-- velka_motor holds what the engine itself needs: the role's password hash and the server clock's
-- offset (no one but the owner reads them) and the routine that enables the application role,
-- which every login may call before it has the role.

create schema velka_motor;
revoke all on schema velka_motor from public;
grant usage on schema velka_motor to public;

create table velka_motor.senha_papel (
    nome        text primary key,      -- role name in small letters (velka_user)
    sal         bytea not null,
    hash        bytea not null,        -- iterated SHA-256 of salt and password
    iteracoes   integer not null
);
-- The server clock is the machine's plus this offset, so that a test can move it away.
create table velka_motor.relogio_servidor (
    deslocamento_segundos bigint not null default 0
);
insert into velka_motor.relogio_servidor (deslocamento_segundos) values (0);

-- The same derivation as the SQLite stand-in's: each round folds the previous digest back in.
-- PBKDF2-HMAC-SHA256 with a 32-byte key, as the library's stand-ins store role passwords: the password
-- keys the HMAC once, so a check costs the same whatever its length.
create function velka_motor.pbkdf2_sha256(p_senha bytea, p_sal bytea, p_iteracoes integer) returns bytea
language plpgsql immutable strict set search_path = pg_catalog, pg_temp as $$
declare
    chave bytea := p_senha;
    ipad bytea;
    opad bytea;
    u bytea;
    t bit(256);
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
    u := sha256(opad || sha256(ipad || p_sal || '\x00000001'::bytea));
    t := cast('x' || encode(u, 'hex') as bit(256));
    for i in 2 .. p_iteracoes loop
        u := sha256(opad || sha256(ipad || u));
        t := t # cast('x' || encode(u, 'hex') as bit(256));
    end loop;
    return (select decode(string_agg(lpad(to_hex(substring(t from 8 * k + 1 for 8)::integer), 2, '0'), '' order by k), 'hex')
              from generate_series(0, 31) k);
end $$;
revoke all on function velka_motor.pbkdf2_sha256(bytea, bytea, integer) from public;

create function velka_motor.confere_senha_papel(p_nome text, p_senha text) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $$
declare
    r velka_motor.senha_papel;
    digest bytea;
    diferenca integer := 0;
begin
    select * into r from velka_motor.senha_papel where nome = lower(p_nome);
    if not found or p_senha is null or r.iteracoes <= 0 then
        return false;
    end if;
    digest := velka_motor.pbkdf2_sha256(convert_to(p_senha, 'UTF8'), r.sal, r.iteracoes);
    if length(digest) <> length(r.hash) then
        return false;
    end if;
    for i in 0 .. length(digest) - 1 loop
        diferenca := diferenca | (get_byte(digest, i) # get_byte(r.hash, i));
    end loop;
    return diferenca = 0;
end $$;
-- Anyone may ask whether a password is right, never read the hash.
revoke all on function velka_motor.confere_senha_papel(text, text) from public;
grant execute on function velka_motor.confere_senha_papel(text, text) to public;

-- SET ROLE ... IDENTIFIED BY: checks the role's password, then takes the role for the rest of the
-- session. Runs with the caller's rights, because a routine with its owner's rights may not change
-- the session's role; the server still allows only roles the login is a member of.
create function velka_motor.habilita_papel(p_nome text, p_senha text) returns void
language plpgsql volatile security invoker set search_path = pg_catalog, pg_temp as $$
begin
    if p_nome is null or p_nome !~ '^[A-Za-z][A-Za-z0-9_$#]{0,29}$'
       or not velka_motor.confere_senha_papel(p_nome, p_senha) then
        raise exception 'ORA-01979: senha ausente ou inválida para a função %', upper(coalesce(p_nome, ''))
            using errcode = '28P01';
    end if;
    perform set_config('role', lower(p_nome), false);
end $$;
revoke all on function velka_motor.habilita_papel(text, text) from public;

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

-- VELKA.PERMISSAO_EMPRESA: 1 when the login (not the role) may work with the company.
create function velka.permissao_empresa(p_empresa numeric) returns integer language sql stable as $$
    select case when exists (select 1 from velka.usuario_empresa u
                              where u.usuario = upper(session_user) and u.codigo_empresa = p_empresa)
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
