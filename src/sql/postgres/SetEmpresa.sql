select velka.set_empresa(:empresa)
