DELETE FROM pg_temp.clausula_in WHERE CHAVE = :chave
