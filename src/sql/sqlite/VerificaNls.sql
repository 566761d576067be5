select velka_to_char_data('2026-03-05') data, velka_to_char_fmt(1234.5, 'FM9G990D0') numero
