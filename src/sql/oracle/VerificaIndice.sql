select count(*) quantidade
  from all_ind_columns i
 where i.table_name = upper(:tabela)
   and i.table_owner = upper(:esquema)
   and i.column_name = upper(:coluna)
