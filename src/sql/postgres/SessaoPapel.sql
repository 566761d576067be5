-- The role's password never reaches the server: the first statement hands out the role's salt and
-- iterations and a one-time challenge, the second answers it with HMAC-SHA-256 of the challenge keyed
-- by the password's PBKDF2 key (computed by the library) and takes the role when the answer is right.
select encode(d.sal, 'hex') sal, d.iteracoes, encode(d.desafio, 'hex') desafio
  from velka_motor.desafio_papel(:papel) d;
select velka_motor.habilita_papel(:papel, decode(:desafio, 'hex'), decode(:prova, 'hex')) habilitado
