select count(*) quantidade from pg_temp.clausula_in c where c.chave = :chave
