select count(*) quantidade
  from pragma_index_list(:tabela, :esquema) l, pragma_index_info(l.name, :esquema) c
 where c.name = :coluna
