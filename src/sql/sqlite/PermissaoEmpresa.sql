select velka_permissao_empresa(:empresa) permitido
