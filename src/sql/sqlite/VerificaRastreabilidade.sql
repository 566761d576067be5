select velka_formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif, date('now')) codigo
  from velka_fis.empresa emp
 where emp.codigo_empresa = :empresa
