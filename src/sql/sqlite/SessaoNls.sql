select velka_set_nls_parameters()
