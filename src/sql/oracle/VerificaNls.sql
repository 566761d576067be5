select to_char(to_date('05/03/2026', 'DD/MM/YYYY')) data, to_char(1234.5, 'FM9G990D0') numero from dual
