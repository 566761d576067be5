select velka_sysdate() as "Data"
