-- Indexes of the host database stand-in: every join and filter column the report's statements use.
-- Created after the tables are loaded.

-- Shipment: company and billing date, then order -> item -> item lot -> box -> production table.
create index velka_ven.pedido_empresa_faturamento on pedido (codigo_empresa, data_faturamento);
create index velka_ven.item_pedido_pedido on item_pedido (sequencial_pedido);
create index velka_ven.item_pedido_ordem_venda on item_pedido (id_ordem_venda);
create index velka_ven.item_pedido_lote_item on item_pedido_lote (sequencial_item_pedido);
create index velka_ven.ordem_venda_destino on ordem_venda (id_destino_abate);
-- The box's production table rides along: the shipment's boxes reach their tables from the index alone.
create index velka_pcp.lote_entrada_item_pedido_lote on lote_entrada (id_item_pedido_lote, id_tabela_pcp);
create index velka_pcp.lote_entrada_tabela on lote_entrada (id_tabela_pcp, sequencial_produto);
-- Production, expedition and stock checks: production table items, then their boxes of one product.
create index velka_pcp.item_tabela_pcp_tabela on item_tabela_pcp (id_tabela_pcp);
create index velka_pcp.lote_entrada_item_tabela on lote_entrada (id_item_tabela_pcp, sequencial_produto);
-- Slaughter lots behind the production tables: order -> weighing -> quarter -> slaughter record.
create index velka_pcp.ordem_producao_tabela on ordem_producao (id_tabela_pcp);
create index velka_pec.pesagem_desossa_ordem on pesagem_desossa (id_ordem_producao, id_lote_entrada);
create index velka_pec.pesagem_desossa_lote on pesagem_desossa (id_lote_entrada);
create index velka_pcp.quarteio_lote_entrada on quarteio (id_lote_entrada, id_registro_abate);
create index velka_pcp.quarteio_registro on quarteio (id_registro_abate);
create index velka_pec.registro_abate_lote on registro_abate (id_lote_abate);
create index velka_pec.registro_abate_empresa_data on registro_abate (codigo_empresa, data_abate);
create index velka_pec.lote_abate_empresa_data on lote_abate (codigo_empresa, data_abate);
create index velka_pcp.tabela_pcp_empresa_data on tabela_pcp (codigo_empresa, data_producao);
-- Lists of the report window.
create index velka_pec.destino_abate_tipo on destino_abate (tipo_destino);
