/*
 * Builds a fixed, repeatable sample of a beef plant and writes it through a caller-supplied
 * bulk-insert factory. Reference rows for companies, destinations, products and parameters go
 * first. Then each company with slaughter walks its working days up to two days before the
 * shipment date. Each day yields lots, carcass records with planned eligibility faults, quarters,
 * deboning weighings, production tables and boxes, and those boxes are then billed into orders,
 * order items and per-box lots. The first company's last days are pooled into one European Union
 * shipment, and its figures fill the returned summary. Row ids come from counters that the day and
 * billing steps share.
 */
#include "SamplePlant.h"

#include "BulkInsert.h"
#include "SqliteBulkInsert.h"
#include "engine/HostRoutines.h"
#include "engine/SqliteHostDriver.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {
// One plant. A company whose animalsPerDay is zero gets only its reference row and is skipped by
// the slaughter loop, as the third one is. The program holds destination ids and is cycled by
// working day.
struct Company {
    qint64 code;
    const char *razaoSocial;
    const char *fantasia;
    const char *cnpj;
    const char *cidade;
    const char *uf;
    int sif;
    int animalsPerDay; // at scale 1 and up; the small plant uses a fiftieth
    int productCount;  // how many of the cuts it produces
    std::vector<qint64> program; // destination of each slaughter day, in turn
};

// A slaughter destination. Ids must equal position plus one, because bill looks a description up
// with destinations[destination - 1].
struct Destination {
    qint64 id;
    const char *descricao;
    const char *sigla;
    const char *tipo;
    const char *pais;
};

// A boxed cut. Its sequencial_produto is its position plus one. Only the first productCount
// entries of a day are drawn, with share as the weight.
struct Product {
    qint64 codigo;
    const char *descricao;
    int share; // boxes per thousand of a carcass's boxes
};

// These ids must match the rows of the destinations table below: 1 is UNIAO EUROPEIA and 5 is
// MERCADO INTERNO.
constexpr qint64 uniaoEuropeia = 1;
constexpr qint64 mercadoInterno = 5;

const Destination destinations[] = {
    {1, "UNIAO EUROPEIA", "UE", "D", "EU"},  {2, "CHINA", "CN", "D", "CN"},
    {3, "CHILE", "CL", "D", "CL"},           {4, "ARABIA SAUDITA", "SA", "D", "SA"},
    {5, "MERCADO INTERNO", "MI", "I", "BR"}, {6, "ABATE SANITARIO", "AS", "S", "BR"},
};

const Company companies[] = {
    {1, "FRIGORIFICO BOI DOURADO LTDA", "BOI DOURADO", "12.345.678/0001-90", "ARAGUAINA", "TO", 4507, 650, 40,
     {1, 1, 2, 1, 3, 1, 2, 4}},
    {2, "FRIGORIFICO VALE DO ARAGUAIA S/A", "VALE DO ARAGUAIA", "23.456.789/0001-01", "BARRA DO GARCAS", "MT", 3125, 150,
     24, {2, 5, 2, 3}},
    {3, "CARNES PANTANAL INDUSTRIA E COMERCIO LTDA", "CARNES PANTANAL", "34.567.890/0001-12", "CAMPO GRANDE", "MS", 1811,
     0, 0, {}},
};

// Fresh beef cuts, the larger shares first.
const Product products[] = {
    {20101, "CONTRAFILE RESFRIADO", 70},       {20102, "PICANHA RESFRIADA", 30},
    {20103, "ALCATRA COMPLETA", 55},           {20104, "FRALDINHA", 25},
    {20105, "COXAO MOLE", 65},                 {20106, "COXAO DURO", 55},
    {20107, "PATINHO", 50},                    {20108, "LAGARTO", 30},
    {20109, "MAMINHA", 20},                    {20110, "FILE MIGNON C/ CORDAO", 25},
    {20111, "CUPIM", 15},                      {20112, "ACEM", 60},
    {20113, "PALETA", 55},                     {20114, "PEITO", 35},
    {20115, "MUSCULO DIANTEIRO", 30},          {20116, "MUSCULO TRASEIRO", 25},
    {20117, "COSTELA JANELA", 40},             {20118, "COSTELA MINGA", 20},
    {20119, "CAPA DE FILE", 15},               {20120, "ARANHA", 10},
    {20121, "FILE DE COSTELA", 15},            {20122, "MIOLO DA ALCATRA", 20},
    {20123, "BABY BEEF", 10},                  {20124, "CORACAO DA ALCATRA", 10},
    {20125, "PONTA DE AGULHA", 25},            {20126, "PESCOCO", 25},
    {20127, "FRALDA", 10},                     {20128, "BANANINHA", 5},
    {20129, "RABO", 5},                        {20130, "ENTRECOT", 15},
    {20131, "OSSOBUCO", 10},                   {20132, "CONTRAFILE C/ OSSO", 15},
    {20133, "FILE MIGNON S/ CORDAO", 10},      {20134, "MIOLO DA PALETA", 15},
    {20135, "RECORTE 80 VL", 30},              {20136, "LINGUA RESFRIADA", 5},
    {20137, "FIGADO RESFRIADO", 10},           {20138, "CORACAO BOVINO", 5},
    {20139, "RABADA", 5},                      {20140, "CARNE INDUSTRIAL 90 VL", 20},
};
// 40 cuts. The full-scale shape uses this as its product limit, so every cut a company lists can
// appear.
constexpr int productTotal = int(std::size(products));
// Product sequence numbers for the quarters. They sit outside the 1..40 range of the cuts, so the
// two kinds never collide.
constexpr qint64 forequarter = 901; // quarters entering the deboning room
constexpr qint64 hindquarter = 902;

// Gives yyyy-MM-dd as bytes, the form every date column of the inserts receives.
QByteArray isoDate(const QDate &d)
{
    return d.toString(Qt::ISODate).toLatin1();
}

// Formatted by hand: the load writes millions of these.
QByteArray isoDateTime(const QDate &d, int secondOfDay)
{
    // 32 bytes is ample for the 19 characters written. Hours wrap at 24 without moving the date,
    // so 90000 seconds prints 01:00:00 on the same day.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                                secondOfDay / 3600 % 24, secondOfDay / 60 % 60, secondOfDay % 60);
    return QByteArray(text, n);
}

// Only Sunday is skipped, so Friday gives Saturday and Saturday gives Monday.
QDate nextWorkingDay(QDate d)
{
    d = d.addDays(1);
    return d.dayOfWeek() == Qt::Sunday ? d.addDays(1) : d;
}

// A box cut on a production day and held until billing. table and item tie it to its shift's
// production table and item, and printed is its label timestamp.
struct Box {
    qint64 table;
    qint64 item;
    qint64 product;
    double weight;
    QByteArray printed;
};

// Single-use: every id counter and the generator seed start at fixed values, so a fresh instance
// repeats the same ids and draws.
class Generator {
public:
    Generator(BulkInsertFactory insert, int scale) : m_insert(std::move(insert)), m_scale(scale) {}
    SampleSummary run();

private:
    // Sizes that differ between the small sample and the full one. They are set once at the start
    // of run.
    struct Shape {
        int historyDays;
        int animalsDivisor; // the small plant slaughters a fiftieth of the real one
        int boxesPerAnimal;
        int lotSize;
        int shifts;
        int finalBlockDays; // production days before the documented date that it ships at once
        int productLimit;
    };

    void loadReferenceData();
    void slaughterDay(const Company &company, const QDate &slaughter, qint64 destination, std::vector<Box> &boxes);
    void bill(const Company &company, const QDate &billing, qint64 destination, std::vector<Box> &boxes,
              SampleSummary *documented);
    // Inclusive at both ends, so uniform(1, 1) is always 1. The caller must keep high at least
    // low.
    int uniform(int low, int high) { return low + int(m_rng() % quint64(high - low + 1)); }
    // Draws whole grams and returns kilograms, so weight(15000, 30000) ranges from 15.000 to
    // 30.000 kg.
    double weight(int lowGrams, int highGrams) { return uniform(lowGrams, highGrams) / 1000.0; }

    // Makes every inserter. The factory is called once per table statement.
    BulkInsertFactory m_insert;
    int m_scale;
    Shape m_shape{};
    std::mt19937_64 m_rng{213};

    // Ids are pre-incremented, so most start at 1. Order numbers start at 240001, documented
    // orders at 900001 and invoices at 51001.
    qint64 m_loteAbate = 0, m_registro = 0, m_loteEntrada = 0, m_quarteio = 0, m_pesagem = 0, m_tabela = 0,
           m_itemTabela = 0, m_ordemProducao = 0, m_ordemVenda = 0, m_pedido = 240000, m_pedidoDocumentado = 900000, m_itemPedido = 0,
           m_itemPedidoLote = 0, m_notaFiscal = 51000, m_animal = 0;
    // Collects carcass and box counts for the whole run, plus the documented shipment's figures.
    SampleSummary m_summary;

    // Created in run after the reference data. slaughterDay and bill write through them, so
    // neither may run before.
    std::unique_ptr<BulkInsert> m_insLoteAbate, m_insRegistro, m_insLoteEntrada, m_insQuarteio, m_insPesagem,
        m_insTabela, m_insItemTabela, m_insOrdemProducao, m_insOrdemVenda, m_insPedido, m_insItemPedido,
        m_insItemPedidoLote;
};

// Uses local inserters, released at return. Every company gets the same address and postal code.
void Generator::loadReferenceData()
{
    const auto empresa = m_insert("insert into velka_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, "
                             "uf, sif, endereco, cep) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Company &c : companies)
        empresa->row(c.code, c.razaoSocial, c.fantasia, c.cnpj, c.cidade, c.uf, c.sif, "RODOVIA BR-153, KM 112",
                    "77800-000");
    const auto destino = m_insert("insert into velka_pec.destino_abate (id_destino_abate, descricao, sigla, tipo_destino, "
                             "codigo_pais) values (?, ?, ?, ?, ?)");
    for (const Destination &d : destinations)
        destino->row(d.id, d.descricao, d.sigla, d.tipo, d.pais);
    const auto produto = m_insert("insert into velka_ven.produto (sequencial_produto, codigo_produto, descricao, "
                             "especie_volume, unidade, peso_medio_volume) values (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < productTotal; ++i)
        produto->row(qint64(i + 1), products[i].codigo, products[i].descricao, "CAIXA", "KG", 22.5);
    // Quarters are pieces of about 75 and 85 kg, while cuts are boxes of 22.5 kg on average.
    produto->row(forequarter, qint64(10901), "QUARTO DIANTEIRO BOVINO", "PECA", "KG", 75.0);
    produto->row(hindquarter, qint64(10902), "QUARTO TRASEIRO BOVINO", "PECA", "KG", 85.0);
    // Only the first company has set its slaughter parameters.
    const auto parametros = m_insert("insert into velka_pec.parametros (codigo_empresa, utiliza_desclassificacao_banda, "
                                "dias_validade_resfriado) values (?, ?, ?)");
    // Only companies[0] gets a parameters row.
    parametros->row(companies[0].code, "S", 120);
}

SampleSummary Generator::run()
{
    // Scale 0 or less gives 12 days of history, a fiftieth of the animals, 3 boxes each, lots of
    // 6, one shift, a four-day final block and 8 cuts. Scale 2 gives 730 days, full herds, 6
    // boxes, lots of 40 and two shifts.
    m_shape = m_scale <= 0 ? Shape{12, 50, 3, 6, 1, 4, 8} : Shape{365 * m_scale, 1, 6, 40, 2, 8, productTotal};
    // Reference rows are written before the inserters for dependent tables are opened.
    loadReferenceData();
    m_insLoteAbate = m_insert("insert into velka_pec.lote_abate (id_lote_abate, id_destino_abate, codigo_empresa, data_abate, numero_lote, "
        "codigo_fornecedor, quantidade_animais) values (?, ?, ?, ?, ?, ?, ?)");
    m_insRegistro = m_insert("insert into velka_pec.registro_abate (id_registro_abate, id_lote_abate, codigo_empresa, data_abate, "
        "id_destino_abate, procedencia_curral, procedencia_calha, procedencia_final, procedencia_camara, "
        "sequencial_abate, sexo, peso_carcaca) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m_insLoteEntrada = m_insert("insert into velka_pcp.lote_entrada (id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, sequencial_produto, "
        "id_item_pedido_lote, data_impressa, peso, peso_bruto, tara, codigo_empresa, tipo_lote) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m_insQuarteio = m_insert("insert into velka_pcp.quarteio (id_quarteio, id_lote_entrada, id_registro_abate, tipo_quarto, peso, "
        "data_quarteio) values (?, ?, ?, ?, ?, ?)");
    m_insPesagem = m_insert("insert into velka_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, id_lote_entrada, data_pesagem, "
        "peso) values (?, ?, ?, ?, ?)");
    m_insTabela = m_insert("insert into velka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, turno, descricao, situacao) "
        "values (?, ?, ?, ?, ?, 'F')");
    m_insItemTabela = m_insert("insert into velka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, data_abate, "
        "rastreabilidade) values (?, ?, ?, ?, ?)");
    m_insOrdemProducao = m_insert("insert into velka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, data_ordem, linha, situacao) "
        "values (?, ?, ?, ?, 'F')");
    m_insOrdemVenda = m_insert("insert into velka_ven.ordem_venda (id_ordem_venda, id_destino_abate, codigo_empresa, numero_contrato, "
        "codigo_cliente, data_emissao) values (?, ?, ?, ?, ?, ?)");
    m_insPedido = m_insert("insert into velka_ven.pedido (sequencial_pedido, codigo_empresa, data_faturamento, data_pedido, "
        "codigo_cliente, numero_nota_fiscal, situacao) values (?, ?, ?, ?, ?, ?, 'F')");
    m_insItemPedido = m_insert("insert into velka_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, id_ordem_venda, "
        "sequencial_produto, quantidade_volumes, peso_previsto) values (?, ?, ?, ?, ?, ?)");
    m_insItemPedidoLote = m_insert("insert into velka_ven.item_pedido_lote (id_item_pedido_lote, sequencial_item_pedido, sequencial_produto, "
        "peso, data_carregamento) values (?, ?, ?, ?, ?)");

    const QDate shipment = SamplePlant::shipmentDate();
    const QDate finalBlock = shipment.addDays(-m_shape.finalBlockDays);
    // No production day falls within two days of the shipment, and billing days never pass it.
    const QDate lastProduction = shipment.addDays(-2);
    for (const Company &company : companies) {
        if (company.animalsPerDay == 0)
            continue;
        std::vector<Box> documentedBoxes;
        int workingDay = 0;
        // Slaughter dates run from historyDays before the shipment. The loop stops once the next
        // production day would pass lastProduction.
        for (QDate slaughter = shipment.addDays(-m_shape.historyDays); nextWorkingDay(slaughter) <= lastProduction;
             slaughter = slaughter.addDays(1)) {
            // Sundays skip both slaughter and the working-day count.
            if (slaughter.dayOfWeek() == Qt::Sunday)
                continue;
            const QDate production = nextWorkingDay(slaughter);
            // The first company ships the last days' production to the European Union at once.
            const bool documented = company.code == companies[0].code && production >= finalBlock;
            // workingDay advances only on undocumented days. The second company's program {2, 5,
            // 2, 3} ships to CN, MI, CN, CL and then repeats.
            const qint64 destination = documented ? uniaoEuropeia : company.program[size_t(workingDay++) % company.program.size()];
            if (documented && documentedBoxes.empty()) {
                // The documented shipment draws the same rows whatever the length of the history before it.
                m_rng.seed(uint64_t(company.sif));
                m_animal = 0;
            }
            std::vector<Box> boxes;
            slaughterDay(company, slaughter, destination, boxes);
            if (documented) {
                documentedBoxes.insert(documentedBoxes.end(), boxes.begin(), boxes.end());
            } else {
                // Each ordinary day is billed on its own, three calendar days after production.
                const QDate billing = production.addDays(3);
                bill(company, billing, destination, boxes, nullptr);
            }
        }
        // The pooled block is billed once, on the shipment date, and is the only bill that writes
        // the summary.
        if (!documentedBoxes.empty())
            bill(company, shipment, uniaoEuropeia, documentedBoxes, &m_summary);
    }
    return m_summary;
}

// Appends the day's boxes to boxes and writes every slaughter, quarter, weighing and
// production-table row for the day.
void Generator::slaughterDay(const Company &company, const QDate &slaughter, qint64 destination, std::vector<Box> &boxes)
{
    const QByteArray slaughterText = isoDate(slaughter);
    const QDate production = nextWorkingDay(slaughter);
    const QByteArray productionText = isoDate(production);
    // Computed once per day and stored on every production-table item of the day.
    const QByteArray traceability =
        HostRoutines::traceabilityCode(company.code, QString::number(company.sif), slaughter).toLatin1();
    // The floor of 4 applies to the small sample. Company 2 gets 150 / 50 = 3, raised to 4. The
    // draw then gives 3 or 4 animals, since 4 * 90 / 100 = 3 and 4 * 110 / 100 = 4.
    const int base = std::max(4, company.animalsPerDay / m_shape.animalsDivisor);
    const int animals = base * uniform(90, 110) / 100;
    // With 8 cuts, shareTotal is 70+30+55+25+65+55+50+30 = 380.
    const int productCount = std::min(company.productCount, m_shape.productLimit);
    int shareTotal = 0;
    for (int i = 0; i < productCount; ++i)
        shareTotal += products[i].share;

    // One production table per shift of the deboning day, each with two production orders (lines).
    struct Shift {
        qint64 table;
        qint64 orders[2];
        // One item per product per shift, created when the shift's first box of that product is
        // drawn.
        std::map<qint64, qint64> items; // product -> production table item
        // Boxes of each product counted so far in the shift. The count sets the label batch.
        std::map<qint64, int> boxesOfProduct;
    };
    std::vector<Shift> shifts(size_t(m_shape.shifts));
    for (int s = 0; s < m_shape.shifts; ++s) {
        Shift &shift = shifts[size_t(s)];
        shift.table = ++m_tabela;
        // One finished table per shift, dated on the production day and numbered from 1.
        m_insTabela->row(shift.table, company.code, productionText, s + 1,
                         QStringLiteral("DESOSSA %1 TURNO %2").arg(s + 1).arg(production.toString(QStringLiteral("dd/MM/yyyy"))).toLatin1());
        for (int line = 0; line < 2; ++line) {
            shift.orders[line] = ++m_ordemProducao;
            m_insOrdemProducao->row(shift.orders[line], shift.table, productionText, line + 1);
        }
    }

    qint64 lot = 0;
    qint64 lotDestination = destination;
    int lotNumber = 0;
    for (int a = 0; a < animals; ++a) {
        // A new lot every lotSize animals, with the last one holding the remainder: 13 animals in
        // lots of 6 give 6, 6 and 1.
        if (a % m_shape.lotSize == 0) {
            lot = ++m_loteAbate;
            ++lotNumber;
            // Now and then a lot comes from farms listed for the home market only.
            lotDestination = lotNumber % 9 == 0 ? mercadoInterno : destination;
            m_insLoteAbate->row(lot, lotDestination, company.code, slaughterText, lotNumber, qint64(uniform(1001, 1350)),
                                std::min(m_shape.lotSize, animals - a));
        }
        // Deterministic faults along the chain, so that every check finds some ineligible carcasses.
        const qint64 k = ++m_animal;
        const qint64 curral = k % 13 == 5 ? mercadoInterno : lotDestination;
        const qint64 calha = k % 11 == 3 ? mercadoInterno : lotDestination;
        // The final check inherits the trough result. Animal 3 fails the trough check (3 % 11 ==
        // 3), so both calha and final are MERCADO INTERNO.
        const qint64 final = k % 17 == 8 ? mercadoInterno : calha;
        // pH out of range: the chiller check disqualifies or leaves the carcass unrecorded.
        std::optional<qint64> camara(final);
        // Animal 9 (9 % 7 == 2, odd) is chilled to MERCADO INTERNO. Animal 16 (even) has no
        // chiller value.
        if (k % 7 == 2)
            camara = k % 2 ? mercadoInterno : std::optional<qint64>();
        const qint64 record = ++m_registro;
        // sequencial_abate counts from 1 within the day. Every fifth animal is female, and
        // carcasses weigh 240 to 330 kg.
        m_insRegistro->row(record, lot, company.code, slaughterText, lotDestination, curral, calha, final, camara,
                           a + 1, k % 5 == 0 ? "F" : "M", weight(240000, 330000));
        ++m_summary.registrosAbate;

        // Splits the day's animals evenly by order. With 2 shifts and 12 animals, animals 0-5 go
        // to shift 0 and 6-11 to shift 1.
        Shift &shift = shifts[size_t(a * m_shape.shifts / animals)];
        // The shift's position gives 06:00 for the first shift and 14:00 for the second.
        const int shiftStart = (6 + 8 * int(&shift - shifts.data())) * 3600;
        // Quarters 0 and 1 are fore and 2 and 3 are hind. Each becomes an entry lot of type Q with
        // no item, tare or order lot.
        for (int q = 0; q < 4; ++q) {
            const bool fore = q < 2;
            const double quarterWeight = fore ? weight(55000, 80000) : weight(65000, 95000);
            const qint64 quarterLot = ++m_loteEntrada;
            // Quartering is stamped at 16:00 on the slaughter day, plus 20 seconds per animal and
            // one per quarter.
            m_insLoteEntrada->row(quarterLot, shift.table, std::nullopt, fore ? forequarter : hindquarter, std::nullopt,
                                  isoDateTime(slaughter, 16 * 3600 + a * 20 + q), quarterWeight, quarterWeight,
                                  0.0, company.code, "Q");
            m_insQuarteio->row(++m_quarteio, quarterLot, record, fore ? "D" : "T", quarterWeight, slaughterText);
            // Quarters alternate between the shift's two lines. The weighing time stays within the
            // first hour of the shift on the production day.
            m_insPesagem->row(++m_pesagem, shift.orders[q % 2], quarterLot,
                              isoDateTime(production, shiftStart + (a * 4 + q) % 3600), quarterWeight);
        }
        for (int b = 0; b < m_shape.boxesPerAnimal; ++b) {
            // Weighted pick. With shareTotal 380 and pick 120: 120 > 70 leaves 50 and p = 1; 50 >
            // 30 leaves 20 and p = 2; 20 <= 55 stops, giving product 3. Because pick never exceeds
            // the sum of the used shares, p stays below productCount.
            int pick = uniform(1, shareTotal);
            int p = 0;
            while (pick > products[p].share) {
                pick -= products[p].share;
                ++p;
            }
            const qint64 product = p + 1;
            auto [it, added] = shift.items.try_emplace(product, 0);
            if (added) {
                it->second = ++m_itemTabela;
                m_insItemTabela->row(it->second, shift.table, product, slaughterText, traceability);
            }
            // Labels are printed in batches of six boxes of one product, all stamped with the batch's time.
            const int batch = shift.boxesOfProduct[product]++ / 6;
            // The seventh box of product 3 is in batch 1, at 900 + 39 = 939 seconds into the shift
            // (06:15:39 on shift 0). The cap keeps every label inside the eight-hour shift.
            const int second = shiftStart + std::min(8 * 3600 - 1, batch * 900 + int(product) * 13);
            boxes.push_back({shift.table, it->second, product, weight(15000, 30000), isoDateTime(production, second)});
        }
    }
}

// Splits boxes into orders. Every box, shipped or kept, gets an entry lot of type C. documented,
// when not null, receives the shipment's figures.
void Generator::bill(const Company &company, const QDate &billing, qint64 destination, std::vector<Box> &boxes,
                     SampleSummary *documented)
{
    // The last box of every production table item stays in stock, and a few more at random.
    std::vector<bool> shipped(boxes.size(), true);
    // Later boxes overwrite earlier ones, so each item keeps the index of its last box.
    std::map<qint64, size_t> lastOfItem;
    for (size_t i = 0; i < boxes.size(); ++i)
        lastOfItem[boxes[i].item] = i;
    std::map<qint64, int> boxesOfItem;
    for (const Box &b : boxes)
        ++boxesOfItem[b.item];
    // Items with one or two boxes keep none back by this rule.
    for (const auto &[item, index] : lastOfItem)
        if (boxesOfItem[item] >= 3)
            shipped[index] = false;
    // Each box has 2 chances in 100 of staying. This draws one random number per box, so later
    // draws depend on the box count.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (uniform(0, 99) < 2)
            shipped[i] = false;

    // Ordered by product id, with each product's indexes in box order, which fixes the order in
    // which items and lots are numbered.
    std::map<qint64, std::vector<size_t>> byProduct;
    size_t shippedCount = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (shipped[i]) {
            byProduct[boxes[i].product].push_back(i);
            ++shippedCount;
        }
    // One order per container of about 1,100 boxes, at least two; a product spreads over the orders.
    const int orderCount = std::max<int>(2, int((shippedCount + 1099) / 1100));
    const QByteArray billingText = isoDate(billing);
    std::vector<qint64> orders;
    std::vector<qint64> salesOrders;
    for (int o = 0; o < orderCount; ++o) {
        // The sales order and the order share a client from 7001 to 7060. The contract reads
        // CT-year/ with a five-digit zero-padded number.
        const qint64 client = 7000 + uniform(1, 60);
        salesOrders.push_back(++m_ordemVenda);
        m_insOrdemVenda->row(salesOrders.back(), destination, company.code,
                             QStringLiteral("CT-%1/%2").arg(billing.year()).arg(m_ordemVenda, 5, 10, QLatin1Char('0')).toLatin1(),
                             client, isoDate(billing.addDays(-20)));
        // The documented shipment's orders keep their numbers at every scale.
        orders.push_back(documented ? ++m_pedidoDocumentado : ++m_pedido);
        // The order is dated six days before billing, and each order takes the next invoice
        // number.
        m_insPedido->row(orders.back(), company.code, billingText, isoDate(billing.addDays(-6)), client, ++m_notaFiscal);
    }

    std::vector<qint64> boxLot(boxes.size(), 0);
    for (const auto &[product, indexes] : byProduct) {
        std::vector<std::vector<size_t>> perOrder(static_cast<size_t>(orderCount));
        for (size_t n = 0; n < indexes.size(); ++n) {
            // A product with few boxes goes on one order; the others spread over every order.
            const size_t order = indexes.size() < 6 ? size_t(product) % size_t(orderCount) : n * size_t(orderCount) / indexes.size();
            perOrder[order].push_back(indexes[n]);
        }
        for (int o = 0; o < orderCount; ++o) {
            const auto &mine = perOrder[size_t(o)];
            if (mine.empty())
                continue;
            double total = 0;
            for (size_t i : mine)
                total += boxes[i].weight;
            // One order item per product and order. It holds the box count and the total weight
            // rounded to whole kilograms.
            const qint64 item = ++m_itemPedido;
            m_insItemPedido->row(item, orders[size_t(o)], salesOrders[size_t(o)], product, qint64(mine.size()),
                                 std::round(total));
            for (size_t i : mine) {
                // Lot ids start at 1, so zero in boxLot marks a box left in stock.
                boxLot[i] = ++m_itemPedidoLote;
                m_insItemPedidoLote->row(boxLot[i], item, product, boxes[i].weight, billingText);
            }
        }
    }

    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box &b = boxes[i];
        const double tare = 0.85;
        // Box entry lots share the counter with quarter lots. Gross weight is net weight plus the
        // 0.85 kg tare.
        m_insLoteEntrada->row(++m_loteEntrada, b.table, b.item, b.product,
                              boxLot[i] ? std::optional<qint64>(boxLot[i]) : std::nullopt, b.printed, b.weight,
                              b.weight + tare, tare, company.code, "C");
    }
    // Counts every box produced, stock included. caixasEmbarque below counts only shipped ones.
    m_summary.caixas += qint64(boxes.size());
    if (documented) {
        documented->empresa = company.code;
        documented->dataFaturamento = billing;
        documented->idDestinoAbate = destination;
        // Relies on each destination id being its position plus one.
        documented->destino = QString::fromLatin1(destinations[destination - 1].descricao);
        documented->pedidos = QList<qint64>(orders.begin(), orders.end());
        documented->caixasEmbarque = qint64(shippedCount);
        documented->produtosEmbarque = int(byProduct.size());
    }
}
} // namespace

SampleSummary SamplePlant::load(const QSqlDatabase &admin)
{
    // Only a session backed by SQLite can be loaded this way. Without a handle, the load throws
    // before any row is written.
    sqlite3 *db = sqliteHandle(admin);
    if (!db)
        throw std::runtime_error("sessão sem acesso ao SQLite");
    // Each inserter the generator asks for is a SqliteBulkInsert on the same raw handle.
    return load([db](const char *sql) { return std::make_unique<SqliteBulkInsert>(db, sql); });
}

SampleSummary SamplePlant::load(const BulkInsertFactory &insert)
{
    // A new Generator per call, so its counters and seed start over every time.
    Generator generator(insert, m_scale);
    return generator.run();
}
