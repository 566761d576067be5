select velka_pcp.pkg_parametros.FORMATA_COD_RASTREABILIDADE(emp.codigo_empresa, emp.sif, trunc(sysdate)) codigo
  from velka_fis.empresa emp
 where emp.codigo_empresa = :empresa
