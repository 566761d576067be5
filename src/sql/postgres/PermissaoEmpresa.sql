select velka.permissao_empresa(:empresa) permitido
