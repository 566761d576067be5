DELETE FROM temp.clausula_in WHERE chave = :chave
