select velka.set_nls_parameters()
