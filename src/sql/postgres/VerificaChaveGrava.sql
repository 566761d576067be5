DELETE FROM pg_temp.clausula_in WHERE CHAVE = :chave;
INSERT INTO pg_temp.clausula_in ( CHAVE , NUMERO) VALUES (:chave, :numero)
