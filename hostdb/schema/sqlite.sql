-- Tables of the host database stand-in on SQLite, run on an administrator session that has the
-- five schema files attached as velka, velka_fis, velka_pec, velka_pcp and velka_ven.
-- Dates are ISO texts ('2024-03-05'), date-times ISO texts with the time ('2024-03-05 14:30:00').
-- Columns the report does not read are nullable, so a fixture may insert only the ones it needs.
-- Indexes are in sqlite-indices.sql, created after any bulk load.

-- Main file: the engine's own tables (logins, the role, the server clock).
create table main.usuario_banco (
    nome        text primary key,      -- login name in upper case
    sal         blob not null,
    hash        blob not null,         -- iterated SHA-256 of salt and password
    iteracoes   integer not null,
    criado_em   text default (datetime('now', 'localtime'))
);
create table main.papel_banco (
    nome        text primary key,      -- role name in upper case (VELKA_USER)
    sal         blob not null,
    hash        blob not null,
    iteracoes   integer not null
);
-- The server clock is the machine's plus this offset, so that a test can move it away.
create table main.relogio_servidor (
    deslocamento_segundos integer not null default 0
);
insert into main.relogio_servidor (deslocamento_segundos) values (0);

-- VELKA
create table velka.usuario_empresa (
    usuario         text not null collate nocase,
    codigo_empresa  integer not null,
    data_inclusao   text,
    primary key (usuario, codigo_empresa)
);

-- VELKA_FIS
create table velka_fis.empresa (
    codigo_empresa      integer primary key,
    razao_social        text,
    nome_fantasia       text,
    cnpj                text,
    inscricao_estadual  text,
    endereco            text,
    cidade              text,
    uf                  text,
    cep                 text,
    sif                 integer,
    telefone            text
);

-- VELKA_PEC
create table velka_pec.destino_abate (
    id_destino_abate    integer primary key,
    descricao           text,
    sigla               text,
    tipo_destino        text,           -- 'D' export destination; others are the home market
    codigo_pais         text,
    situacao            text default 'A'
);
create table velka_pec.parametros (
    codigo_empresa                  integer primary key,
    utiliza_desclassificacao_banda  text default 'N',
    dias_validade_resfriado         integer,
    observacao                      text
);
create table velka_pec.lote_abate (
    id_lote_abate       integer primary key,
    id_destino_abate    integer,
    codigo_empresa      integer,
    data_abate          text,
    numero_lote         integer,
    codigo_fornecedor   integer,
    quantidade_animais  integer
);
create table velka_pec.registro_abate (
    id_registro_abate   integer primary key,
    id_lote_abate       integer,
    codigo_empresa      integer,
    data_abate          text,
    id_destino_abate    integer,        -- destination the animal was scheduled for
    procedencia_curral  integer,        -- destination the animal qualified for at each check
    procedencia_calha   integer,
    procedencia_final   integer,
    procedencia_camara  integer,
    sequencial_abate    integer,
    sexo                text,
    peso_carcaca        real
);
create table velka_pec.pesagem_desossa (
    id_pesagem_desossa  integer primary key,
    id_ordem_producao   integer,
    id_lote_entrada     integer,
    data_pesagem        text,
    peso                real
);

-- VELKA_PCP
create table velka_pcp.tabela_pcp (
    id_tabela_pcp       integer primary key,
    codigo_empresa      integer,
    data_producao       text,
    turno               integer,
    descricao           text,
    situacao            text
);
create table velka_pcp.item_tabela_pcp (
    id_item_tabela_pcp  integer primary key,
    id_tabela_pcp       integer,
    sequencial_produto  integer,
    data_abate          text,
    rastreabilidade     text,
    quantidade_prevista integer
);
create table velka_pcp.ordem_producao (
    id_ordem_producao   integer primary key,
    id_tabela_pcp       integer,
    data_ordem          text,
    linha               integer,
    situacao            text
);
-- Entry lots: quarters entering the deboning room and the boxes it produces (one row per box).
create table velka_pcp.lote_entrada (
    id_lote_entrada     integer primary key,
    id_tabela_pcp       integer,
    id_item_tabela_pcp  integer,
    sequencial_produto  integer,
    id_item_pedido_lote integer,        -- the order-item lot the box was loaded on
    data_impressa       text,           -- date-time the box label was printed
    peso                real,           -- net weight
    peso_bruto          real,
    tara                real,
    codigo_empresa      integer,
    codigo_barras       text,
    tipo_lote           text            -- 'Q' quarter, 'C' box
);
create table velka_pcp.quarteio (
    id_quarteio         integer primary key,
    id_lote_entrada     integer,
    id_registro_abate   integer,
    tipo_quarto         text,           -- 'D' forequarter, 'T' hindquarter
    peso                real,
    data_quarteio       text
);

-- VELKA_VEN
create table velka_ven.produto (
    sequencial_produto  integer primary key,
    codigo_produto      integer,
    descricao           text,
    especie_volume      text,
    unidade             text,
    peso_medio_volume   real
);
create table velka_ven.ordem_venda (
    id_ordem_venda      integer primary key,
    id_destino_abate    integer,
    codigo_empresa      integer,
    numero_contrato     text,
    codigo_cliente      integer,
    data_emissao        text
);
create table velka_ven.pedido (
    sequencial_pedido   integer primary key,
    codigo_empresa      integer,
    data_faturamento    text,
    data_pedido         text,
    codigo_cliente      integer,
    numero_nota_fiscal  integer,
    situacao            text
);
create table velka_ven.item_pedido (
    sequencial_item_pedido  integer primary key,
    sequencial_pedido       integer,
    id_ordem_venda          integer,
    sequencial_produto      integer,
    quantidade_volumes      integer,
    peso_previsto           real,
    preco_unitario          real
);
create table velka_ven.item_pedido_lote (
    id_item_pedido_lote     integer primary key,
    sequencial_item_pedido  integer,
    sequencial_produto      integer,
    peso                    real,
    data_carregamento       text
);
