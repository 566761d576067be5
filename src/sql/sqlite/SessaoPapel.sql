select velka_set_role(:papel, :senha)
