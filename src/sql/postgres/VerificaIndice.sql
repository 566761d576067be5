select count(*) quantidade
  from pg_index i
  join pg_class t on t.oid = i.indrelid
  join pg_namespace n on n.oid = t.relnamespace
  join pg_attribute a on a.attrelid = t.oid and a.attnum = any(i.indkey)
 where t.relname = lower(:tabela)
   and n.nspname = lower(:esquema)
   and a.attname = lower(:coluna)
