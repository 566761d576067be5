select /*PRG# 8469*/ codigo_empresa,
       '('||velka_to_char_fmt(codigo_empresa,'09')||') '||ifnull(razao_social, '') razao_social
  from velka_fis.empresa
 where velka_permissao_empresa(empresa.codigo_empresa)=1
 order by empresa.razao_social nulls last
