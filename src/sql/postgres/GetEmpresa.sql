select velka.get_empresa() as EMPRESA
