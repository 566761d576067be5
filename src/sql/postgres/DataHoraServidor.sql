select velka_motor.sysdate() as "Data"
