select rel.tipo_relatorio,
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
        union all
        select 5,
               'Síntese de Desossa'||chr(13)||'(Produção)',
               (it.data_abate - 1),
               it.rastreabilidade,
               velka.to_char(l.data_impressa),
               count(*) Volumes,
               coalesce(sum(l.peso),0),
               0,
               0
          from velka_pcp.lote_entrada l, velka_pcp.item_tabela_pcp it, pg_temp.clausula_in c
         where l.id_item_tabela_pcp = it.id_item_tabela_pcp
           and it.id_tabela_pcp = c.numero
           and c.chave = 1
           and l.sequencial_produto = :sequencial_produto
         group by it.data_abate, it.rastreabilidade, l.data_impressa
        union all
        select 6,
               'Conferência de '||chr(13)||'Expedição',
               (it.data_abate - 1),
               it.rastreabilidade,
               velka.to_char(l.data_impressa),
               count(*),
               coalesce(sum(l.peso),0),
               0,
               0
          from velka_ven.item_pedido_lote ipl, velka_pcp.lote_entrada l, velka_pcp.item_tabela_pcp it,
               pg_temp.clausula_in c
         where ipl.id_item_pedido_lote = l.id_item_pedido_lote
           and l.id_tabela_pcp = it.id_tabela_pcp
           and l.id_item_tabela_pcp = it.id_item_tabela_pcp
           and it.id_tabela_pcp = c.numero
           and c.chave = 1
           and l.sequencial_produto = :sequencial_produto
         group by it.data_abate, it.rastreabilidade, l.data_impressa
        union all
        select 7,
               'Estoque de Produção',
               sintese_Desossa.revisao_registro,
               sintese_Desossa.rastreabilidade,
               velka.to_char(sintese_Desossa.data_producao) data_producao,
               (sintese_Desossa.Volumes - conferencia_Expedicao.Volumes) Volumes,
               coalesce((sintese_Desossa.peso_liquido - conferencia_Expedicao.peso_liquido),0) peso_liquido,
               0,
               0
          from (select (it.data_abate - 1) revisao_registro,
                       it.rastreabilidade,
                       l.data_impressa data_producao,
                       count(*) Volumes,
                       coalesce(sum(l.peso),0) peso_liquido
                  from velka_pcp.lote_entrada l, velka_pcp.item_tabela_pcp it, pg_temp.clausula_in c
                 where l.id_item_tabela_pcp = it.id_item_tabela_pcp
                   and it.id_tabela_pcp = c.numero
                   and c.chave = 1
                   and l.sequencial_produto = :sequencial_produto
                 group by it.data_abate, it.rastreabilidade, l.data_impressa) sintese_Desossa,
               (select (it.data_abate - 1) revisao_registro,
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
                   and l.sequencial_produto = :sequencial_produto
                 group by it.data_abate, it.rastreabilidade, l.data_impressa) conferencia_Expedicao
         where sintese_Desossa.revisao_registro = conferencia_Expedicao.revisao_registro
           and sintese_Desossa.rastreabilidade = conferencia_Expedicao.rastreabilidade
           and sintese_Desossa.data_producao = conferencia_Expedicao.data_producao
       ) rel
 group by rel.tipo_relatorio, rel.descricao_tipo, rel.revisao_registro, rel.codigo_rastreabilidade, rel.data_producao
-- Nulls sort last, as on the host; texts in binary order on every engine.
 order by rel.tipo_relatorio, rel.revisao_registro nulls last, rel.data_producao collate "C" nulls last,
          rel.codigo_rastreabilidade collate "C" nulls last
