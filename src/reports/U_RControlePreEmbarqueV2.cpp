#include "reports/U_RControlePreEmbarqueV2.h"

#include "forms/NumEdit.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetSlice.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportOutput.h"
#include "platform/widgets/AutoSizeLabel.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"
#include "session/U_Global_Library.h"

#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>

namespace {
QLabel *addLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                 Qt::Alignment alignment)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// A control of the window's description: named and placed in pixels of the client area.
template<class Control>
Control *addControl(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}
} // namespace

TF_RControlePreEmbarqueV2::TF_RControlePreEmbarqueV2(QWidget *parent) : TCF_Print_Form7(parent)
{
    describeWindow();
    describeData();
}

TF_RControlePreEmbarqueV2::~TF_RControlePreEmbarqueV2() = default;

void TF_RControlePreEmbarqueV2::describeWindow()
{
    setObjectName(QStringLiteral("F_RControlePreEmbarqueV2"));
    setWindowTitle(QStringLiteral("R213 - Relatório Controle Pré Embarque"));
    setFixedSize(508, 199);

    // The parameter labels size themselves to their text and keep their right edge beside the
    // control they name, whatever the font.
    const auto parameterLabel = [this](const QString &name, const QString &caption, const QRect &design) {
        auto *label = new AutoSizeLabel(caption, this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setDesignGeometry(design);
        return label;
    };

    Label1 = parameterLabel(QStringLiteral("Label1"), QStringLiteral("Empresa"), QRect(54, 70, 41, 13));
    DBLookupComboBoxEmpresa = addControl<DBLookupComboBox>(this, QStringLiteral("DBLookupComboBoxEmpresa"), QRect(99, 66, 353, 21));

    Label2 = parameterLabel(QStringLiteral("Label2"), QStringLiteral("Data Expedição"), QRect(19, 95, 76, 13));
    cxDateEditData = addControl<DateEdit>(this, QStringLiteral("cxDateEditData"), QRect(99, 91, 140, 21));

    Label3 = parameterLabel(QStringLiteral("Label3"), QStringLiteral("Destino"), QRect(59, 120, 36, 13));
    DBLookupComboBox1 = addControl<DBLookupComboBox>(this, QStringLiteral("DBLookupComboBox1"), QRect(99, 116, 353, 21));

    Label4 = parameterLabel(QStringLiteral("Label4"), QStringLiteral("Pedido"), QRect(62, 144, 33, 13));
    EditPedido = addControl<TNumEdit>(this, QStringLiteral("EditPedido"), QRect(99, 140, 100, 21));
    EditPedido->setDecimals(0);
    EditPedido->setShowSeparator(true);
    EditPedido->setZeroEmpty(true); // empty means every order
    EditPedido->setAllowNegative(false);
    EditPedido->clear();

    lbPedido = addLabel(this, QStringLiteral("lbPedido"), QStringLiteral("<Todos>"), QRect(232, 144, 264, 13), Qt::AlignLeft);
    QFont bold = lbPedido->font();
    bold.setBold(true);
    bold.setPointSize(8);
    lbPedido->setFont(bold);
    lbPedido->setStyleSheet(QStringLiteral("color: navy;"));

    L_Status = addLabel(this, QStringLiteral("L_Status"), QString(), QRect(8, 176, 492, 17), Qt::AlignLeft);

    // Tab order 1 to 4.
    setTabOrder(DBLookupComboBoxEmpresa, cxDateEditData);
    setTabOrder(cxDateEditData, DBLookupComboBox1);
    setTabOrder(DBLookupComboBox1, EditPedido);

    // Both report buttons run the one handler; the base window wraps it in its guard at creation.
    B_Visualiza->setOnClick([this](QObject *sender) { B_ImprimeClick(sender); });
    B_Imprime->setOnClick([this](QObject *sender) { B_ImprimeClick(sender); });
}

void TF_RControlePreEmbarqueV2::describeData()
{
    Connection *connection = Global_Library ? Global_Library->DBXConnection : nullptr;
    auto sql = [](const QString &component) { return Global_Library ? Global_Library->sql(component) : QString(); };

    auto listChain = [&](const QString &suffix, Query *&query, DataSetProvider *&provider, ClientDataSet *&cds,
                         DataSource *&source) {
        const ClientChain chain = makeClientChain(this, connection, QStringLiteral("Q_") + suffix,
                                                  QStringLiteral("dsp_") + suffix, QStringLiteral("cds_") + suffix);
        query = chain.query;
        query->setSql(sql(QStringLiteral("Q_") + suffix));
        provider = chain.provider;
        cds = chain.clientDataSet;
        source = new DataSource(cds, this);
        source->setObjectName(QStringLiteral("ds_") + suffix);
    };
    listChain(QStringLiteral("Empresa"), Q_Empresa, dsp_Empresa, cds_Empresa, ds_Empresa);
    listChain(QStringLiteral("Destino"), Q_Destino, dsp_Destino, cds_Destino, ds_Destino);

    DBLookupComboBoxEmpresa->setListSource(ds_Empresa);
    DBLookupComboBoxEmpresa->setKeyField(QStringLiteral("CODIGO_EMPRESA"));
    DBLookupComboBoxEmpresa->setListField(QStringLiteral("RAZAO_SOCIAL"));
    DBLookupComboBox1->setListSource(ds_Destino);
    DBLookupComboBox1->setKeyField(QStringLiteral("ID_DESTINO_ABATE"));
    DBLookupComboBox1->setListField(QStringLiteral("DESCRICAO"));

    // The run's statements and queries name the same connection; the data sources show its rows.
    m_run = std::make_unique<R213Run>(connection, Global_Library ? Global_Library->config().engine
                                                                 : QStringLiteral("sqlite"));
    DS_Relatorio = new DataSource(m_run->Q_Relatorio.get(), this);
    DS_Relatorio->setObjectName(QStringLiteral("DS_Relatorio"));
    DS_Registros = new DataSource(m_run->Q_Registros.get(), this);
    DS_Registros->setObjectName(QStringLiteral("DS_Registros"));
}

void TF_RControlePreEmbarqueV2::showEvent(QShowEvent *event)
{
    TCF_Print_Form7::showEvent(event);
    if (!event->spontaneous())
        LibraryApplication::runGuarded([this] { FormShow(this); });
}

void TF_RControlePreEmbarqueV2::FormShow(QObject *)
{
    cds_Empresa->close();
    cds_Empresa->open();
    cds_Destino->close();
    cds_Destino->open();
    DBLookupComboBoxEmpresa->setKeyValue(GetEmpresaSessao());
    // A session company the user may not choose shows no text: the box says why instead of nothing.
    const Variant company = DBLookupComboBoxEmpresa->keyValue();
    DBLookupComboBoxEmpresa->setPlaceholderText(
        company.isNull() || DBLookupComboBoxEmpresa->keyListed()
            ? QString()
            : QStringLiteral("Empresa %1 fora da sua lista: escolha a empresa").arg(company.toDouble(), 0, 'f', 0));
    cxDateEditData->setDate(QDate::currentDate());
}

namespace {
// A refused run points at the box to fill in and says what is missing, as a warning to correct the
// input rather than an error; nothing has been read or written.
[[noreturn]] void refuse(QWidget *box, const QString &message)
{
    box->setFocus(Qt::OtherFocusReason);
    LibraryApplication::showMessage(LibraryApplication::MessageKind::Warning, message);
    box->setFocus(Qt::OtherFocusReason);
    throw EAbort();
}
} // namespace

R213Selection TF_RControlePreEmbarqueV2::selection() const
{
    // Checked in the order of the boxes on screen, before anything is read or written.
    if (!DBLookupComboBoxEmpresa->keyListed())
        refuse(DBLookupComboBoxEmpresa, DBLookupComboBoxEmpresa->keyValue().isNull()
                                            ? QStringLiteral("Escolha a empresa.")
                                            : QStringLiteral("A empresa %1 não está na sua lista de empresas. Escolha a "
                                                             "empresa.")
                                                  .arg(DBLookupComboBoxEmpresa->keyValue().toDouble(), 0, 'f', 0));
    // An empty shipping date matches no order.
    if (!cxDateEditData->date().isValid())
        refuse(cxDateEditData, QStringLiteral("Informe a data de expedição."));
    if (DBLookupComboBox1->keyValue().isNull())
        refuse(DBLookupComboBox1, QStringLiteral("Escolha o destino."));
    if (EditPedido->value() < 0)
        refuse(EditPedido, QStringLiteral("O número do pedido não pode ser negativo."));
    R213Selection s;
    s.codigo_empresa = DBLookupComboBoxEmpresa->keyValue().toDouble();
    s.data = cxDateEditData->date();
    s.id_destino_abate = DBLookupComboBox1->keyValue().toDouble();
    s.sequencial_pedido = double(EditPedido->value());
    return s;
}

QString TF_RControlePreEmbarqueV2::noRowsText(const R213Selection &chosen) const
{
    if (m_run->Q_Relatorio->recordCount() > 0)
        return QString();
    QString text = QStringLiteral("Nenhum registro para %1, expedição em %2, destino %3")
                       .arg(DBLookupComboBoxEmpresa->currentText().trimmed(),
                            chosen.data.toString(QStringLiteral("dd/MM/yyyy")), DBLookupComboBox1->currentText().trimmed());
    if (chosen.sequencial_pedido != 0)
        text += QStringLiteral(", pedido %1").arg(chosen.sequencial_pedido, 0, 'f', 0);
    return text + QLatin1Char('.');
}

void TF_RControlePreEmbarqueV2::B_ImprimeClick(QObject *Sender)
{
    TCF_Print_Form7::B_ImprimeClick(Sender);
    m_run->oldTipo.clear();
    const R213Selection chosen = selection();
    m_run->execute(chosen);
    m_run->ppRelatorio->noRowsText = noRowsText(chosen);

    Report &report = *m_run->ppRelatorio;
    // A certificate configured: printing to a PDF file offers to sign it.
    report.printSigning.reset();
    if (Global_Library && !Global_Library->config().signingNickname.isEmpty())
        report.printSigning = m_run->signingSettings(Global_Library->config().signing());
    if (Sender == B_Visualiza) {
        report.device = Report::Device::Screen;
        showPreview(report, this);
    }
    if (Sender == B_Imprime) {
        if (!m_pdfOutput.isEmpty()) {
            m_pdfPages = m_run->exportPdf(m_pdfOutput);
        } else if (!report.noRowsText.isEmpty()) {
            // A blank page would pass for a shipment with nothing in it: nothing goes to the printer.
            const QString nothing = report.noRowsText.chopped(1) + QStringLiteral(": nada foi impresso.");
            setStatusText(nothing);
            LibraryApplication::showMessage(LibraryApplication::MessageKind::Information, nothing);
        } else {
            report.device = Report::Device::Printer;
            ReportPrintOutcome outcome;
            setStatusText(QString()); // a failed print leaves no earlier success on show
            if (ReportOutput::print(report, this, &outcome))
                setStatusText(outcome.statusText());
        }
    }
}

void TF_RControlePreEmbarqueV2::setStatusText(const QString &text)
{
    L_Status->setText(L_Status->fontMetrics().elidedText(text, Qt::ElideMiddle, L_Status->width()));
    L_Status->setToolTip(text == L_Status->text() ? QString() : text);
}

bool ServerClockAcceptable(const QDateTime &server, const QDateTime &local)
{
    // Compared in whole milliseconds: exactly 3 hours apart is still acceptable.
    constexpr qint64 threeHours = 3LL * 3600 * 1000;
    const qint64 apart = local.msecsTo(server);
    return apart <= threeHours && apart >= -threeHours;
}

void ShowReportWindow(std::unique_ptr<TF_RControlePreEmbarqueV2> window, bool modal)
{
    if (!modal) {
        // Nothing compares the server clock for a non-modal window, so it is not read. Closing the
        // window destroys it with its run, queries and report; until then the application object keeps it.
        TF_RControlePreEmbarqueV2 *shown = window.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        LibraryApplication::instance().adopt(shown);
        shown->show();
        return;
    }
    const QDateTime server = GetDataHoraServidor();
    const QDateTime local = QDateTime::currentDateTime();
    if (!ServerClockAcceptable(server, local)) {
        QMessageBox::warning(nullptr, QStringLiteral("Atenção"),
                             QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        return;
    }
    window->exec();
}
