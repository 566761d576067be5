select velka_get_empresa() as EMPRESA
