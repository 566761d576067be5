with produtos as (
        -- The check rows of every product in one pass: the product, then the columns of Q_Registros for that
        -- product, in its order. The slaughter branches (types 1 to 4) do not depend on the product: they are
        -- read once and repeated for every product of the main rows of the run.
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
           and exists (select 1 from temp.clausula_in c where c.chave = 1 and c.numero = t.id_tabela_pcp)
     ),
     abate as materialized (
        -- Types 1 to 4: the key-2 slaughter lots, the same for every product.
        select 1 tipo_relatorio,
               'Escala Abate' descricao_tipo,
               date(r.data_abate, '-1 day') revisao_registro,
               velka_formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate) codigo_rastreabilidade,
               '-' data_producao,
               0 volumes,
               0 peso_liquido,
               (sum(case when r.Id_Destino_Abate = r.procedencia_calha then 0 else 1 end)) habilitado,
               (Sum(case when r.Id_Destino_Abate = r.procedencia_calha then 1 else 0 end)) nao_habilitado
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
        union all
        select 2,
               'Calha de Sangria',
               date(r.data_abate, '-1 day'),
               velka_formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate) rastreabilidade,
               '-',
               0,
               0,
               (sum(case when r.procedencia_curral = r.procedencia_calha then 1 else 0 end)),
               (sum(case when r.procedencia_curral = r.procedencia_calha then 0 else 1 end)) desabilitado
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp,
               velka_pec.parametros par, temp.clausula_in c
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
               date(r.data_abate, '-1 day'),
               velka_formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate),
               '-',
               0,
               0,
               (sum(case when r.procedencia_calha = r.procedencia_final then 1 else 0 end)),
               (sum(case when r.procedencia_calha = r.procedencia_final then 0 else 1 end))
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
        union all
        select 4,
               'Verificação de PH'||char(13)||'PSO/PHS',
               date(r.data_abate, '-1 day'),
               velka_formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif , r.data_abate),
               '-',
               0,
               0,
               (sum(case when r.procedencia_final = r.procedencia_camara then 1 else 0 end)),
               (sum(case when r.procedencia_final = r.procedencia_camara then 0 else 1 end))
          from velka_pec.registro_abate r, velka_pec.lote_abate la, velka_fis.empresa emp, temp.clausula_in c
         where emp.codigo_empresa = r.codigo_empresa
           and la.id_lote_abate = r.id_lote_abate
           and r.id_lote_abate = c.numero
           and c.chave = 2
         group by la.id_destino_abate, r.procedencia_curral, r.data_abate, emp.codigo_empresa, emp.sif
     ),
     abate_linhas as materialized (
        -- Types 1 to 4 summed and formatted once; every product repeats these rows.
        select tipo_relatorio,
               descricao_tipo,
               revisao_registro,
               codigo_rastreabilidade,
               data_producao,
               velka_to_char(sum(volumes)) volumes,
               case when sum(peso_liquido) = 0 then '-'
                    else velka_to_char_fmt(sum(peso_liquido),'FM999G999G999G990D990') end peso_liquido,
               case when sum(habilitado) = 0 then '-' else velka_to_char(sum(habilitado)) end habilitado,
               case when sum(nao_habilitado) = 0 then '-' else velka_to_char(sum(nao_habilitado)) end nao_habilitado
          from abate
         group by tipo_relatorio, descricao_tipo, revisao_registro, codigo_rastreabilidade, data_producao
     ),
     caixas as materialized (
        -- The key-1 boxes of every product of the run in one pass, grouped as types 5 to 7 group them:
        -- every box counts for production (type 5); those loaded on an order-item lot of their own
        -- production table count for expedition too (type 6). id_item_pedido_lote is the key of the
        -- order-item lot, so a box meets at most one.
        select l.sequencial_produto,
               date(it.data_abate, '-1 day') revisao_registro,
               it.rastreabilidade,
               l.data_impressa data_producao,
               count(*) volumes,
               ifnull(sum(l.peso),0) peso_liquido,
               count(case when l.id_tabela_pcp = it.id_tabela_pcp then ipl.id_item_pedido_lote end) volumes_expedicao,
               ifnull(sum(case when ipl.id_item_pedido_lote is not null and l.id_tabela_pcp = it.id_tabela_pcp
                               then l.peso end),0) peso_expedicao
          from velka_pcp.lote_entrada l
          join velka_pcp.item_tabela_pcp it on l.id_item_tabela_pcp = it.id_item_tabela_pcp
          join temp.clausula_in c on it.id_tabela_pcp = c.numero and c.chave = 1
          left join velka_ven.item_pedido_lote ipl on ipl.id_item_pedido_lote = l.id_item_pedido_lote
         where l.sequencial_produto in (select sequencial_produto from produtos)
         group by l.sequencial_produto, it.data_abate, it.rastreabilidade, l.data_impressa
     ),
     datas as materialized (
        -- Each print date-time formatted once.
        select data_producao, velka_to_char_data(data_producao) texto
          from (select distinct data_producao from caixas where data_producao is not null) impressas
     ),
     caixas_dia as materialized (
        -- The groups with the text of their print date.
        select c.*, dt.texto
          from caixas c left join datas dt on dt.data_producao = c.data_producao
     ),
     dia as materialized (
        -- Production (type 5) and expedition (type 6) summed over the groups of one print day (date text):
        -- every group counts.
        select sequencial_produto,
               revisao_registro,
               rastreabilidade,
               texto data_producao,
               sum(volumes) volumes,
               sum(peso_liquido) peso_liquido,
               count(case when volumes_expedicao > 0 then 1 end) grupos_expedicao,
               sum(volumes_expedicao) volumes_expedicao,
               sum(peso_expedicao) peso_expedicao
          from caixas_dia
         group by sequencial_produto, revisao_registro, rastreabilidade, texto
     ),
     estoque as (
        -- Stock (type 7) where production and the expedition groups share revision date, traceability
        -- code and print date, summed like the others.
        select s.sequencial_produto,
               s.revisao_registro,
               s.rastreabilidade,
               s.texto data_producao,
               sum(s.volumes - e.volumes_expedicao) volumes,
               sum(ifnull((s.peso_liquido - e.peso_expedicao),0)) peso_liquido
          from caixas_dia s, caixas_dia e
         where e.volumes_expedicao > 0
           and s.sequencial_produto = e.sequencial_produto
           and s.revisao_registro = e.revisao_registro
           and s.rastreabilidade = e.rastreabilidade
           and s.data_producao = e.data_producao
         group by s.sequencial_produto, s.revisao_registro, s.rastreabilidade, s.texto
     )
select rel.sequencial_produto,
       rel.tipo_relatorio,
       rel.descricao_tipo,
       rel.revisao_registro,
       rel.codigo_rastreabilidade,
       rel.data_producao,
       rel.volumes,
       rel.peso_liquido,
       rel.habilitado,
       rel.nao_habilitado
  from (
        select pr.sequencial_produto, a.*
          from produtos pr, abate_linhas a
        union all
        select sequencial_produto,
               5,
               'Síntese de Desossa'||char(13)||'(Produção)',
               revisao_registro,
               rastreabilidade,
               data_producao,
               velka_to_char(volumes),
               case when peso_liquido = 0 then '-'
                    else velka_to_char_fmt(peso_liquido,'FM999G999G999G990D990') end,
               '-',
               '-'
          from dia
        union all
        select sequencial_produto,
               6,
               'Conferência de '||char(13)||'Expedição',
               revisao_registro,
               rastreabilidade,
               data_producao,
               velka_to_char(volumes_expedicao),
               case when peso_expedicao = 0 then '-'
                    else velka_to_char_fmt(peso_expedicao,'FM999G999G999G990D990') end,
               '-',
               '-'
          from dia
         where grupos_expedicao > 0
        union all
        select sequencial_produto,
               7,
               'Estoque de Produção',
               revisao_registro,
               rastreabilidade,
               data_producao,
               velka_to_char(volumes),
               case when peso_liquido = 0 then '-'
                    else velka_to_char_fmt(peso_liquido,'FM999G999G999G990D990') end,
               '-',
               '-'
          from estoque
       ) rel
 order by rel.sequencial_produto, rel.tipo_relatorio, rel.revisao_registro nulls last, rel.data_producao nulls last,
          rel.codigo_rastreabilidade nulls last
