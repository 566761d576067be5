select velka.to_char(timestamp '2026-03-05 00:00:00') data, velka.to_char(1234.5, 'FM9G990D0') numero
