/*
 * Opens the sample search named by a mode string and returns text lines that describe what the
 * user picked. The "lista" and "multipla" modes reuse the shared dialogs and create them on first
 * need. The "grade" mode builds a grid dialog on the stack and binds it to the library's
 * connection. The "botao" mode builds a small window whose search button fills a product edit and
 * a description label. Each mode schedules its optional screenshot before the blocking Open or
 * exec call, because photographWhenShown only starts a timer.
 */
#include "search/PesquisaAmostra.h"

#include "forms/sgDBEdit.h"
#include "platform/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DataSource.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "search/C_PesquisaGlobal_sg.h"
#include "search/sgPesquisa.h"
#include "session/U_Global_Library.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Query for the list mode; the list call passes DESCRICAO, one of these aliases, as its last
// argument.
const QString kProdutos = QStringLiteral("select codigo_produto as CODIGO, descricao as DESCRICAO, unidade as UNIDADE "
                                         "from velka_ven.produto");
// Query for the multiple-selection mode: SEL is 0 on every row, and ATIVO becomes 1 when situacao
// is 'A' and 0 otherwise.
const QString kDestinos = QStringLiteral(
    "select 0 as SEL, id_destino_abate as CODIGO, descricao as DESCRICAO, sigla as SIGLA, codigo_pais as PAIS, "
    "case when situacao = 'A' then 1 else 0 end as ATIVO from velka_pec.destino_abate order by id_destino_abate");
// Query for the grid and the button; its double-quoted aliases become the grid dialog's column
// titles.
const QString kProdutosTitulados = QStringLiteral(
    "select codigo_produto \"Código\", descricao \"Descrição\", unidade \"Unidade\", especie_volume \"Espécie\" "
    "from velka_ven.produto");

// Raises an Error when Global_Library is null instead of handing back a connection from a freed
// library.
Connection *connection()
{
    if (!Global_Library)
        throw Error(QStringLiteral("A biblioteca foi liberada (LibExit): carregue-a de novo."));
    return Global_Library->DBXConnection;
}

// With a picture to take: once the window is up, save it and cancel.
void photographWhenShown(QWidget *window, const QString &file)
{
    if (file.isEmpty())
        return;
    // Polls every 300 ms until the window is visible, since the caller only reaches Open or exec
    // after this returns. Because the timer is tied to the window as its context object, a
    // destroyed window stops the polling. A failed save only logs a warning, and the window is
    // still dismissed.
    QTimer::singleShot(300, window, [window, file] {
        if (!window->isVisible()) {
            photographWhenShown(window, file);
            return;
        }
        if (!window->grab().save(file))
            qWarning("não foi possível gravar %s", qPrintable(file));
        // A dialog ends with Rejected, so the blocking Open or exec returns as a cancel and the
        // caller reports nothing picked.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
    });
}

// The small window: a CNPJ/CPF edit that must be valid and a product code with its search button.
class JanelaBotao : public QDialog {
public:
    // Binds the CNPJ edit to a one-row in-memory dataset with validation on. It then points the
    // search button at the host connection, the product edit and the description label; pacote
    // becomes the button's packet size.
    explicit JanelaBotao(int pacote, const QString &sql)
    {
        setWindowTitle(QStringLiteral("Pesquisa - experimente"));
        documentoDados = std::make_unique<DocumentoDataSet>();
        documentoDados->open();
        documentoFonte = new DataSource(documentoDados.get(), this);
        documento = new TsgDBEdit(this);
        documento->setObjectName(QStringLiteral("sgDBEditDocumento"));
        documento->setDataSource(documentoFonte);
        documento->setDataField(QStringLiteral("CNPJ"));
        documento->OrvalumeOptions()->setTypes(Torvalume::Cnpj);
        documento->OrvalumeOptions()->setValidate(true);
        produto = new QLineEdit(this);
        produto->setObjectName(QStringLiteral("EditProduto"));
        botao = new TsgPesquisa(this);
        botao->setObjectName(QStringLiteral("sgPesquisaProduto"));
        botao->setText(QStringLiteral("..."));
        descricao = new QLabel(this);
        descricao->setObjectName(QStringLiteral("LabelDescricao"));
        descricao->setMinimumWidth(220);
        TOrvalume *o = botao->OrvalumeOptions();
        o->setConnection(connection());
        // The option takes the statement as lines, so the SQL is split at each newline.
        o->setSQL((sql.isEmpty() ? kProdutosTitulados : sql).split(QLatin1Char('\n')));
        o->Result = 1;
        o->ResultDesc = 2;
        o->PacketRecords = pacote;
        o->setReturn(produto);
        o->setDescription(descricao);

        auto *linha = new QHBoxLayout;
        linha->addWidget(produto);
        linha->addWidget(botao);
        linha->addWidget(descricao, 1);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("CNPJ:"), documento);
        form->addRow(QStringLiteral("Produto (F3 pesquisa):"), linha);
        auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(botoes);
    }

    // Recomputes validity from the edit's current text with ValidaCNPJ. It works whether or not
    // the window was accepted, because the caller returns these lines in both cases.
    QStringList escolha() const
    {
        return {QStringLiteral("CNPJ: %1 (%2)").arg(documento->text(), Torvalume::ValidaCNPJ(documento->text())
                                                                             ? QStringLiteral("válido")
                                                                             : QStringLiteral("inválido")),
                QStringLiteral("Produto: %1 %2").arg(produto->text(), descricao->text())};
    }

private:
    // One row whose CNPJ the edit is bound to.
    class DocumentoDataSet : public DataSet {
    protected:
        // A single CNPJ field and a single row holding an empty string give the bound edit a
        // current record to read and write.
        void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override
        {
            FieldDef def;
            def.name = QStringLiteral("CNPJ");
            defs.push_back(def);
            rows.push_back(Row{Variant(QString())});
        }
    };

    std::unique_ptr<DocumentoDataSet> documentoDados;
    DataSource *documentoFonte = nullptr;
    TsgDBEdit *documento = nullptr;
    QLineEdit *produto = nullptr;
    TsgPesquisa *botao = nullptr;
    QLabel *descricao = nullptr;
};
} // namespace

// picked is written first, so a raised error or a cancel leaves it false; the pointer must not be
// null. A null Variant or a null list pointer from a dialog means the user cancelled.
QStringList abrirPesquisaAmostra(const PesquisaAmostra &amostra, bool *picked)
{
    *picked = false;
    if (amostra.modo == QLatin1String("lista")) {
        if (!F_PesquisaGlobal7)
            createSharedSearchDialogs();
        photographWhenShown(F_PesquisaGlobal7, amostra.foto);
        const Variant v = F_PesquisaGlobal7->Open(amostra.sql.isEmpty() ? kProdutos : amostra.sql, 1, 2, 1, pgWordSearch,
                                                  QStringLiteral("DESCRICAO"));
        *picked = !v.isNull();
        return *picked ? QStringList{v.toString()} : QStringList();
    }
    if (amostra.modo == QLatin1String("multipla")) {
        if (!F_PesquisaGlobal7Report)
            createSharedSearchDialogs();
        TParametrosPesquisa &p = F_PesquisaGlobal7Report->parametrosPesquisa;
        p.Sql = amostra.sql.isEmpty() ? kDestinos : amostra.sql;
        p.utilizaMultiplasSelecao = true;
        photographWhenShown(F_PesquisaGlobal7Report, amostra.foto);
        const std::unique_ptr<QStringList> list = F_PesquisaGlobal7Report->Open();
        *picked = list != nullptr;
        return list ? *list : QStringList();
    }
    if (amostra.modo == QLatin1String("grade")) {
        // The dialog lives only for this call, and its query gets the connection before Open runs
        // the statement.
        TF_PesquisaGlobal_sg dialog;
        dialog.qryPesquisa->setConnection(connection());
        photographWhenShown(&dialog, amostra.foto);
        const Variant v = dialog.Open(amostra.sql.isEmpty() ? kProdutosTitulados : amostra.sql, 1, 2, 3, pgWordSearch,
                                      amostra.pacote, QString());
        *picked = !v.isNull();
        return *picked ? QStringList{v.toString()} : QStringList();
    }
    if (amostra.modo == QLatin1String("botao")) {
        // Unlike the other modes, this one returns the window's lines even after a cancel; picked
        // is what tells the two cases apart.
        JanelaBotao window(amostra.pacote, amostra.sql);
        photographWhenShown(&window, amostra.foto);
        *picked = window.exec() == QDialog::Accepted;
        return window.escolha();
    }
    throw Error(QStringLiteral("Modo de pesquisa desconhecido: \"%1\" (use lista, multipla, grade ou botao).").arg(amostra.modo));
}
