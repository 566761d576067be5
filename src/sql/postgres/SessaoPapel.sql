select velka_motor.habilita_papel(:papel, :senha)
