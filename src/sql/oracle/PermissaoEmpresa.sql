select VELKA.PERMISSAO_EMPRESA(:empresa) PERMITIDO from dual
