-- Routines of the host database stand-in on PostgreSQL, in PL/pgSQL, run by r213-hostdb as the
-- database's owner after postgres.sql. The grants that name roles are made by the tool.
--
-- velka_motor holds what the engine itself needs: the server clock's offset and, from
-- postgres-papel.sql (run after this file), the role's verifier, the server's secret, the pending
-- challenges, the failure counts and the routines that enable the application role. No one but the
-- owner reads its tables.

create schema velka_motor;
revoke all on schema velka_motor from public;
grant usage on schema velka_motor to public;

-- The server clock is the machine's plus this offset, so that a test can move it away.
create table velka_motor.relogio_servidor (
    deslocamento_segundos bigint not null default 0
);
insert into velka_motor.relogio_servidor (deslocamento_segundos) values (0);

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
