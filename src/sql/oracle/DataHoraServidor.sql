select SYSDATE "Data" from DUAL
