BEGIN
  DELETE VELKA.CLAUSULA_IN WHERE CHAVE = 1;
  INSERT INTO VELKA.CLAUSULA_IN ( CHAVE , NUMERO)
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
     and p.data_faturamento = to_date(:data, 'DD/MM/YYYY')
     and p.sequencial_pedido = decode(:sequencial_pedido, 0, p.sequencial_pedido, :sequencial_pedido)
     and ov.id_destino_abate = decode(:id_destino_abate, 0, ov.id_destino_abate, :id_destino_abate);
END;
