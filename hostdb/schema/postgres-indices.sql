-- Indexes of the host database stand-in on PostgreSQL, the same as sqlite-indices.sql: every join and
-- filter column the report's statements use.
-- Created after the tables are loaded.

-- Shipment: company and billing date, then order -> item -> item lot -> box -> production table.
create index pedido_empresa_faturamento on velka_ven.pedido (codigo_empresa, data_faturamento);
create index item_pedido_pedido on velka_ven.item_pedido (sequencial_pedido);
create index item_pedido_ordem_venda on velka_ven.item_pedido (id_ordem_venda);
create index item_pedido_lote_item on velka_ven.item_pedido_lote (sequencial_item_pedido);
create index ordem_venda_destino on velka_ven.ordem_venda (id_destino_abate);
-- The box's production table rides along: the shipment's boxes reach their tables from the index alone.
create index lote_entrada_item_pedido_lote on velka_pcp.lote_entrada (id_item_pedido_lote, id_tabela_pcp);
create index lote_entrada_tabela on velka_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);
-- Production, expedition and stock checks: production table items, then their boxes of one product.
create index item_tabela_pcp_tabela on velka_pcp.item_tabela_pcp (id_tabela_pcp);
create index lote_entrada_item_tabela on velka_pcp.lote_entrada (id_item_tabela_pcp, sequencial_produto);
-- Slaughter lots behind the production tables: order -> weighing -> quarter -> slaughter record.
create index ordem_producao_tabela on velka_pcp.ordem_producao (id_tabela_pcp);
create index pesagem_desossa_ordem on velka_pec.pesagem_desossa (id_ordem_producao, id_lote_entrada);
create index pesagem_desossa_lote on velka_pec.pesagem_desossa (id_lote_entrada);
create index quarteio_lote_entrada on velka_pcp.quarteio (id_lote_entrada, id_registro_abate);
create index quarteio_registro on velka_pcp.quarteio (id_registro_abate);
create index registro_abate_lote on velka_pec.registro_abate (id_lote_abate);
create index registro_abate_empresa_data on velka_pec.registro_abate (codigo_empresa, data_abate);
create index lote_abate_empresa_data on velka_pec.lote_abate (codigo_empresa, data_abate);
create index tabela_pcp_empresa_data on velka_pcp.tabela_pcp (codigo_empresa, data_producao);
-- Lists of the report window.
create index destino_abate_tipo on velka_pec.destino_abate (tipo_destino);
