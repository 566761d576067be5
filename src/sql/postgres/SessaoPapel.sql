select encode(d.sal, 'hex') sal, d.iteracoes, encode(d.desafio, 'hex') desafio
  -- The role password never reaches the server (SCRAM-SHA-256): the first statement sends a nonce of
  -- the library and receives the salt and iterations of the role and the server nonce; the second sends
  -- the proof computed by the library and takes the role when it is right, returning the signature by
  -- which the server proves that it holds the role verifier.
  from velka_motor.desafio_papel(:papel, decode(:cliente, 'hex')) d;
select h.habilitado, encode(h.assinatura, 'hex') assinatura
  from velka_motor.habilita_papel(:papel, decode(:desafio, 'hex'), decode(:prova, 'hex')) h
