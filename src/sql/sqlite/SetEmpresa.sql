select velka_set_empresa(:empresa)
