select velka_pcp.formata_cod_rastreabilidade(emp.codigo_empresa, emp.sif, current_date) codigo
  from velka_fis.empresa emp
 where emp.codigo_empresa = :empresa
