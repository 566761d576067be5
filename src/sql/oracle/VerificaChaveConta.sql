select count(*) quantidade from velka.clausula_in c where c.chave = :chave
