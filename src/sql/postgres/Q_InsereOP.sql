DELETE FROM pg_temp.clausula_in WHERE CHAVE = 1;
INSERT INTO pg_temp.clausula_in ( CHAVE , NUMERO)
select distinct 1 chave, t.id_tabela_pcp numero
  from velka_ven.ordem_venda ov,
       velka_pec.destino_abate d,
       velka_ven.pedido p,
       velka_ven.item_pedido ip,
       velka_ven.item_pedido_lote ipl,
       velka_pcp.lote_entrada l,
       velka_pcp.tabela_pcp t
 where d.id_destino_abate = ov.id_destino_abate
   and ov.id_ordem_venda = ip.id_ordem_venda
   and p.sequencial_pedido = ip.sequencial_pedido
   and ip.sequencial_item_pedido = ipl.sequencial_item_pedido
   and l.id_item_pedido_lote = ipl.id_item_pedido_lote
   and l.id_tabela_pcp = t.id_tabela_pcp
   and p.codigo_empresa = :codigo_empresa
   and p.data_faturamento = :data
   and p.sequencial_pedido = case when :sequencial_pedido = 0 then p.sequencial_pedido else :sequencial_pedido end
   and ov.id_destino_abate = case when :id_destino_abate = 0 then ov.id_destino_abate else :id_destino_abate end;
