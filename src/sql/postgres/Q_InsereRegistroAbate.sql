DELETE FROM pg_temp.clausula_in WHERE CHAVE = 2;
INSERT INTO pg_temp.clausula_in ( CHAVE , NUMERO)
select 2 chave, la.id_lote_abate numero
  from velka_pcp.ordem_producao o,
       velka_pec.pesagem_desossa p,
       velka_pcp.lote_entrada l,
       velka_pcp.quarteio q,
       velka_pec.registro_abate r,
       velka_pec.lote_abate la
 where o.id_ordem_producao = p.id_ordem_producao
   and p.id_lote_entrada = l.id_lote_entrada
   and q.id_lote_entrada = l.id_lote_entrada
   and r.id_registro_abate = q.id_registro_abate
   and la.id_lote_abate = r.id_lote_abate
   -- Driven from the key-1 rows, so the time follows the shipment and not the years of history.
   and o.id_tabela_pcp in (select c.numero from pg_temp.clausula_in c where c.chave = 1)
 group by la.id_lote_abate;
