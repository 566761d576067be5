select count(*) quantidade from temp.clausula_in c where c.chave = :chave
