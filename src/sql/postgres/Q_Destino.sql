select /*PRG# 8469*/ d.id_destino_abate,
       coalesce(d.descricao, '') || '  ('||id_destino_abate||')' descricao,
       d.sigla
  from velka_pec.destino_abate d
 where d.tipo_destino = 'D'
