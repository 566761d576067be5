DELETE FROM temp.clausula_in WHERE chave = :chave;
INSERT INTO temp.clausula_in (chave, numero) VALUES (:chave, :numero)
