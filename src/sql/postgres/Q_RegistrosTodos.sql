-- The check rows of every product in one pass: the product, then the columns of Q_Registros for that
-- product, in its order. The slaughter branches (types 1 to 4) do not depend on the product: they are
-- read once and repeated for every product of the main rows of the run.
with produtos as (
        -- The products of the main rows (the sources and conditions of Q_Relatorio).
        select distinct ipl.sequencial_produto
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
     ),
     abate as materialized (
        -- Types 1 to 4: the key-2 slaughter lots, the same for every product.
        select 1 tipo_relatorio,
               'Escala Abate' descricao_tipo,
               (r.data_abate - 1) revisao_registro,
               velka_pcp.formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate) codigo_rastreabilidade,
               '-' data_producao,
               0 volumes,
               0 peso_liquido,
               (sum(case when r.Id_Destino_Abate = r.procedencia_calha then 0 else 1 end)) habilitado,
               (Sum(case when r.Id_Destino_Abate = r.procedencia_calha then 1 else 0 end)) nao_habilitado
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, pg_temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
        union all
        select 2,
               'Calha de Sangria',
               (r.data_abate - 1),
               velka_pcp.formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate) rastreabilidade,
               '-',
               0,
               0,
               (sum(case when r.procedencia_curral = r.procedencia_calha then 1 else 0 end)),
               (sum(case when r.procedencia_curral = r.procedencia_calha then 0 else 1 end)) desabilitado
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp,
               velka_pec.parametros par, pg_temp.clausula_in c
         where par.codigo_empresa = emp.codigo_empresa
           and emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif,
                  par.utiliza_desclassificacao_banda
        union all
        select 3,
               'Síntese do Abate',
               (r.data_abate - 1),
               velka_pcp.formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate),
               '-',
               0,
               0,
               (sum(case when r.procedencia_calha = r.procedencia_final then 1 else 0 end)),
               (sum(case when r.procedencia_calha = r.procedencia_final then 0 else 1 end))
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, pg_temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
        union all
        select 4,
               'Verificação de PH'||chr(13)||'PSO/PHS',
               (r.data_abate - 1),
               velka_pcp.formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate),
               '-',
               0,
               0,
               (sum(case when r.procedencia_final = r.procedencia_camara then 1 else 0 end)),
               (sum(case when r.procedencia_final = r.procedencia_camara then 0 else 1 end))
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, pg_temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
     ),
     sintese_Desossa as materialized (
        -- The key-1 boxes of every product of the run, as types 5 and 7 group them.
        select l.sequencial_produto,
               (it.data_abate - 1) revisao_registro,
               it.rastreabilidade,
               l.data_impressa data_producao,
               count(*) Volumes,
               coalesce(sum(l.peso),0) peso_liquido
          from velka_pcp.lote_entrada l, velka_pcp.item_tabela_pcp it, pg_temp.clausula_in c
         where l.id_item_tabela_pcp = it.id_item_tabela_pcp
           and it.id_tabela_pcp = c.numero
           and c.chave = 1
           and l.sequencial_produto in (select sequencial_produto from produtos)
         group by l.sequencial_produto, it.data_abate, it.rastreabilidade, l.data_impressa
     ),
     conferencia_Expedicao as materialized (
        -- Those boxes tied to an order-item lot, as types 6 and 7 group them.
        select l.sequencial_produto,
               (it.data_abate - 1) revisao_registro,
               it.rastreabilidade,
               l.data_impressa data_producao,
               count(*) Volumes,
               coalesce(sum(l.peso),0) peso_liquido
          from velka_ven.item_pedido_lote ipl, velka_pcp.lote_entrada l, velka_pcp.item_tabela_pcp it,
               pg_temp.clausula_in c
         where ipl.id_item_pedido_lote = l.id_item_pedido_lote
           and l.id_tabela_pcp = it.id_tabela_pcp
           and l.id_item_tabela_pcp = it.id_item_tabela_pcp
           and it.id_tabela_pcp = c.numero
           and c.chave = 1
           and l.sequencial_produto in (select sequencial_produto from produtos)
         group by l.sequencial_produto, it.data_abate, it.rastreabilidade, l.data_impressa
     )
select rel.sequencial_produto,
       rel.tipo_relatorio,
       rel.descricao_tipo,
       rel.revisao_registro,
       rel.codigo_rastreabilidade,
       rel.data_producao,
       velka.to_char(sum(rel.volumes)) volumes,
       case when sum(rel.peso_liquido) = 0 then '-'
            else velka.to_char(sum(rel.peso_liquido),'FM999G999G999G990D990') end peso_liquido,
       case when sum(rel.habilitado) = 0 then '-' else velka.to_char(sum(rel.habilitado)) end habilitado,
       case when sum(rel.nao_habilitado) = 0 then '-' else velka.to_char(sum(rel.nao_habilitado)) end nao_habilitado
  from (
        -- Every group of every branch counts: the branches are combined with UNION ALL.
        select pr.sequencial_produto,
               a.tipo_relatorio,
               a.descricao_tipo,
               a.revisao_registro,
               a.codigo_rastreabilidade,
               a.data_producao,
               a.volumes,
               a.peso_liquido,
               a.habilitado,
               a.nao_habilitado
          from produtos pr, abate a
        union all
        select sequencial_produto,
               5,
               'Síntese de Desossa'||chr(13)||'(Produção)',
               revisao_registro,
               rastreabilidade,
               velka.to_char(data_producao),
               Volumes,
               peso_liquido,
               0,
               0
          from sintese_Desossa
        union all
        select sequencial_produto,
               6,
               'Conferência de '||chr(13)||'Expedição',
               revisao_registro,
               rastreabilidade,
               velka.to_char(data_producao),
               Volumes,
               peso_liquido,
               0,
               0
          from conferencia_Expedicao
        union all
        select sintese_Desossa.sequencial_produto,
               7,
               'Estoque de Produção',
               sintese_Desossa.revisao_registro,
               sintese_Desossa.rastreabilidade,
               velka.to_char(sintese_Desossa.data_producao) data_producao,
               (sintese_Desossa.Volumes - conferencia_Expedicao.Volumes) Volumes,
               coalesce((sintese_Desossa.peso_liquido - conferencia_Expedicao.peso_liquido),0) peso_liquido,
               0,
               0
          from sintese_Desossa, conferencia_Expedicao
         where sintese_Desossa.sequencial_produto = conferencia_Expedicao.sequencial_produto
           and sintese_Desossa.revisao_registro = conferencia_Expedicao.revisao_registro
           and sintese_Desossa.rastreabilidade = conferencia_Expedicao.rastreabilidade
           and sintese_Desossa.data_producao = conferencia_Expedicao.data_producao
       ) rel
 group by rel.sequencial_produto, rel.tipo_relatorio, rel.descricao_tipo, rel.revisao_registro,
          rel.codigo_rastreabilidade, rel.data_producao
 order by rel.sequencial_produto, rel.tipo_relatorio, rel.revisao_registro nulls last, rel.data_producao collate "C" nulls last,
          rel.codigo_rastreabilidade collate "C" nulls last
