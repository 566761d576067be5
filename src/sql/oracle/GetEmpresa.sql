select VELKA.PKG_VELKA.Get_Empresa EMPRESA from dual
