select v.sequencial_produto agrupamento,
       v.*,
       v.descricao_destino titulo_relatorio,
       upper(session_user) usuario
  from (select emp.razao_social estabelecimento,
               -- A null part concatenates as an empty text, as on the host.
               coalesce(emp.cidade, '')||'-'||coalesce(emp.uf, '') localizacao,
               'SIF ' || coalesce(emp.sif::text, '') sif,
               p.sequencial_pedido,
               ipl.sequencial_produto,
               pr.codigo_produto,
               pr.descricao descricao_produto,
               pr.especie_volume,
               d.descricao descricao_destino,
               count(1) quantidade_caixa,
               sum(count(1)) over(partition by ipl.sequencial_produto) quantidade_caixa_total,
               SUM(ipl.peso) peso,
               SUM(SUM(ipl.peso)) over(partition by ipl.sequencial_produto) peso_total
          from velka_ven.ordem_venda ov,
               velka_pec.destino_abate d,
               velka_ven.pedido p,
               velka_ven.item_pedido ip,
               velka_ven.item_pedido_lote ipl,
               velka_pcp.lote_entrada l,
               velka_pcp.tabela_pcp t,
               velka_ven.produto pr,
               velka_fis.empresa emp
         where p.codigo_empresa = emp.codigo_empresa
           and pr.sequencial_produto = ipl.sequencial_produto
           and d.id_destino_abate = ov.id_destino_abate
           and ov.id_ordem_venda = ip.id_ordem_venda
           and p.sequencial_pedido = ip.sequencial_pedido
           and ip.sequencial_item_pedido = ipl.sequencial_item_pedido
           and l.id_item_pedido_lote = ipl.id_item_pedido_lote
           and l.id_tabela_pcp = t.id_tabela_pcp
           and p.codigo_empresa = :codigo_empresa
           and p.data_faturamento = :data
           and p.sequencial_pedido = case when :sequencial_pedido = 0 then p.sequencial_pedido else :sequencial_pedido end
           and ov.id_destino_abate = case when :id_destino_abate = 0 then ov.id_destino_abate else :id_destino_abate end
           and exists (select 1 from pg_temp.clausula_in c where c.chave = 1 and c.numero = t.id_tabela_pcp)
         group by p.sequencial_pedido, pr.codigo_produto, pr.descricao, pr.especie_volume,
                  ipl.sequencial_produto, d.descricao, emp.razao_social, emp.cidade, emp.uf, emp.sif) v
 order by v.descricao_produto collate "C" nulls last, v.sequencial_pedido
