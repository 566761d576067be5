-- The role password never reaches the server: the first statement hands out the salt and iterations
-- of the role and a one-time challenge, the second answers it with HMAC-SHA-256 of the challenge keyed
-- by the PBKDF2 key of the password (computed by the library) and takes the role when it is right.
-- (No apostrophes in these comments: the driver looks for placeholders outside quotes only.)
select encode(d.sal, 'hex') sal, d.iteracoes, encode(d.desafio, 'hex') desafio
  from velka_motor.desafio_papel(:papel) d;
select velka_motor.habilita_papel(:papel, decode(:desafio, 'hex'), decode(:prova, 'hex')) habilitado
