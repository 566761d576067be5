select /*PRG# 8469*/ codigo_empresa,
       '('||velka.to_char(codigo_empresa,'09')||') '||coalesce(razao_social, '') razao_social
  from velka_fis.empresa
 where velka.permissao_empresa(empresa.codigo_empresa)=1
 order by empresa.razao_social collate "C" nulls last
