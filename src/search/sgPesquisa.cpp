/*
 * Implements the search button and its options. The options keep the statement lines and the
 * parameter names parsed from them, put parameter values into the text as literals, and take over
 * the linked edit's key and exit handling. A click runs the owner's parameter hook, opens the grid
 * dialog with the filled-in SQL, writes the chosen value into the edit (through its field for the
 * two data edit classes, as display text otherwise) and fills the description from the dialog's
 * rows. Leaving an edit that holds typed text looks that text up in the database instead.
 * PesquisaBanco picks between the two paths, and the dialog path sets it back to true each time it
 * runs.
 */
#include "search/sgPesquisa.h"

#include "forms/sgDBEdit.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/widgets/DBEdit.h"
#include "platform/widgets/DataSource.h"
#include "platform/report/DisplayFormat.h"
#include "search/C_PesquisaGlobal_sg.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <cmath>
#include <typeinfo>

using namespace Pesquisa;

namespace {
// Gives a parameter its type from the value's runtime kind; Null and any other kind give Unknown,
// which literalOf turns into no substitution.
FieldType kindOf(const Variant &v)
{
    switch (v.type()) {
    case Variant::Type::Integer: return FieldType::Integer;
    case Variant::Type::Double: return FieldType::Float;
    case Variant::Type::Text: return FieldType::String;
    case Variant::Type::DateTime: return FieldType::DateTime;
    case Variant::Type::Null: break;
    }
    return FieldType::Unknown;
}

// The text that stands for a parameter in the SQL; empty when nothing is put in.
QString literalOf(const Param &p)
{
    if (p.value.isNull())
        return QString();
    switch (p.dataType) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::FMTBcd:
        // Numeric types are rounded to a whole number before printing, so a Float parameter
        // holding 2.6 is written as 3.
        return QString::number(qint64(std::nearbyint(p.value.toDouble())));
    case FieldType::Date:
    case FieldType::DateTime:
        // Dates are written as the whole part of Variant's day count, so the time of day never
        // reaches the SQL.
        return QString::number(qint64(std::floor(Variant::toDayCount(p.value.toDateTime()))));
    case FieldType::String: {
        QString text = p.value.toString();
        // Quotes inside the text are doubled, so it's becomes 'it''s'.
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    default:
        return QString();
    }
}

// The field types whose typed value the lookup on exit asks the database for: plain text, small
// integers, integers and floating point. SQLite reports every whole-number column as 64-bit; there
// those stand for the host's integer columns.
bool looksUp(FieldType type, const Connection *connection)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Float:
        return true;
    case FieldType::Largeint:
        return connection && connection->engine() == QLatin1String("sqlite");
    default:
        return false;
    }
}

// The edits whose value goes through their field: exactly these two classes, not their subclasses.
bool assignsThroughField(const QLineEdit *edit)
{
    return typeid(*edit) == typeid(DBEdit) || typeid(*edit) == typeid(TsgDBEdit);
}
} // namespace

QString TOrvalume::displayText(const Variant &value, FieldType type)
{
    // A date field whose value arrives as text is formatted through the field's own rules; every
    // other value uses the default display format.
    const bool dateField = type == FieldType::Date || type == FieldType::DateTime;
    if (dateField && value.type() == Variant::Type::Text)
        return Field::textOf(value, type);
    return DisplayFormat::format(value, QString());
}

TOrvalume::TOrvalume(TsgPesquisa *AOwner) : QObject(nullptr), FAOwner(AOwner) {}

TOrvalume::~TOrvalume() = default;

QObject *TOrvalume::GetOwner() const
{
    return FAOwner;
}

void TOrvalume::setSQL(const QStringList &lines)
{
    FSQL = lines;
    // Names run from a colon to the first carriage return, blank, closing parenthesis or comma.
    const QString text = FSQL.join(QStringLiteral("\r\n"));
    QStringList names;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char(':'))
            continue;
        int j = i + 1;
        while (j < text.size() && !QStringLiteral("\r ),").contains(text.at(j)))
            ++j;
        names << text.mid(i + 1, j - i - 1).trimmed();
        i = j - 1;
    }
    // Params is replaced wholesale, so values set before are dropped and the parameters follow the
    // order of the names in the text.
    Params = ::Params();
    Params.rebuild(names);
    FActive = false;
}

void TOrvalume::setParamValue(const QString &name, const Variant &value)
{
    ::Param &p = Params.byName(name);
    p.value = value;
    p.dataType = kindOf(value);
}

QString TOrvalume::sqlWithParams() const
{
    QString text = FSQL.join(QStringLiteral("\r\n"));
    for (const ::Param &p : Params.all()) {
        const QString literal = literalOf(p);
        if (literal.isEmpty())
            continue;
        // Only the first occurrence of each name is replaced, matched without regard to case. A
        // parameter with no literal (null or of an unhandled type) keeps its placeholder in the
        // text.
        const int at = int(text.indexOf(QLatin1Char(':') + p.name, 0, Qt::CaseInsensitive));
        if (at >= 0)
            text.replace(at, p.name.size() + 1, literal);
    }
    return text;
}

void TOrvalume::setActive(bool on)
{
    if (!on) {
        FActive = false;
        return;
    }
    FActive = true;
    // The guard puts FActive back to false whether open succeeds or throws, so Active never stays
    // true after the test.
    const auto reset = qScopeGuard([this] { FActive = false; });
    auto query = std::make_unique<Query>(Connection_);
    query->setSql(FSQL.join(QStringLiteral("\r\n")));
    query->open();
    LibraryApplication::showMessage(LibraryApplication::MessageKind::Information,
                                    QStringLiteral("SQL Executado com Sucesso !"));
}

void TOrvalume::setReturn(QLineEdit *edit)
{
    // Setting the same edit again is ignored; otherwise the wrappers installed below would be
    // saved as the edit's own handlers.
    if (edit == FReturn)
        return;
    // Before switching, the previous data edit gets its saved handlers back and loses the filter.
    if (FReturn) {
        FReturn->removeEventFilter(this);
        if (auto *old = qobject_cast<DBEdit *>(FReturn.data())) {
            old->OnExit = FOnExit;
            old->OnKeyDown = FOnkeyDown;
        }
    }
    FOnExit = nullptr;
    FOnkeyDown = nullptr;
    FReturn = edit;
    if (!edit)
        return;
    if (auto *dbEdit = qobject_cast<DBEdit *>(edit)) {
        FOnExit = dbEdit->OnExit;
        FOnkeyDown = dbEdit->OnKeyDown;
        // The wrappers run the saved handlers: the key handler before F3 is checked, the exit
        // handler after the description.
        dbEdit->OnExit = [this](QObject *s) { ReturnExit(s); };
        dbEdit->OnKeyDown = [this](QObject *s, int &k, Qt::KeyboardModifiers m) { ReturnKeyDown(s, k, m); };
    } else {
        // A plain edit has no handlers of its own to keep; the options listen to it directly.
        edit->installEventFilter(this);
    }
}

bool TOrvalume::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FReturn && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The key code is copied so ReturnKeyDown can zero it. Zero means it was consumed (F3),
        // and the press is swallowed before the edit sees it.
        int code = key->key();
        LibraryApplication::runGuarded([&] { ReturnKeyDown(watched, code, key->modifiers()); });
        if (code == 0)
            return true;
    } else if (watched == FReturn && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or to a popup does not count as leaving, so switching
        // applications triggers no lookup.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            LibraryApplication::runGuarded([&] { ReturnExit(watched); });
    }
    return QObject::eventFilter(watched, event);
}

void TOrvalume::ReturnKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    if (FOnkeyDown)
        FOnkeyDown(Sender, Key, Shift);
    if (Key == Qt::Key_F3) {
        // F3 clicks the owner button, which opens the dialog, and clears the key for whoever
        // called.
        FAOwner->click();
        Key = 0;
    }
}

void TOrvalume::ReturnExit(QObject *Sender)
{
    // With no edit or an empty one there is no lookup, and the saved exit handler is not called
    // either.
    if (!FReturn || FReturn->text().isEmpty())
        return;
    takeDescription();
    if (FOnExit)
        FOnExit(Sender);
}

void TOrvalume::takeDescription()
{
    if (PesquisaBanco)
        descriptionFromDatabase();
    else
        descriptionFromDialog();
}

void TOrvalume::descriptionFromDatabase()
{
    // OnParam runs first so the owner can give the parameters their values before sqlWithParams
    // reads them.
    FAOwner->Param();
    const QString view = QStringLiteral("SELECT * FROM (\n%1\n%2")
                             .arg(sqlWithParams(), engineSql(Connection_, QStringLiteral("PesquisaFimVisao")));
    auto query = std::make_unique<Query>(Connection_);
    // This first open, with the engine's PesquisaSemLinhas component appended, is used only to
    // read the result column's name and type.
    query->setSql(view + QLatin1Char('\n') + engineSql(Connection_, QStringLiteral("PesquisaSemLinhas")));
    query->open();
    // Result is 1-based: with three columns, 1 to 3 are valid, and 0 or 4 throws.
    if (Result < 1 || Result > query->fieldCount())
        throw Error(QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(Result));
    const QString field = query->field(Result - 1).fieldName();
    const FieldType type = query->field(Result - 1).dataType();
    query->close();
    if (!looksUp(type, Connection_)) {
        // A date or decimal column cannot be looked up by its typed text: no value to look for,
        // so no lookup and no description (an earlier one would describe another value).
        if (FDescription)
            FDescription->clear();
        return;
    }
    // The typed text goes to the database as a bound value.
    query->setSql(view + QStringLiteral("\nWHERE %1 = :campo").arg(quoteIdentifier(field)));
    ::Param &campo = query->paramByName(QStringLiteral("campo"));
    // The typed text is bound as a string, whatever the column's type.
    campo.dataType = FieldType::String;
    campo.value = Variant(FReturn ? FReturn->text() : QString());
    inPortuguese(QStringLiteral("Não foi possível procurar o valor digitado no banco de dados."), [&] { query->open(); });
    if (!query->isEmpty()) {
        // ResultDesc is checked only when a row matched, so a wrong value shows only on a hit.
        if (ResultDesc < 1 || ResultDesc > query->fieldCount())
            throw Error(QStringLiteral("O campo de descrição %1 não existe na pesquisa.").arg(ResultDesc));
        if (FDescription)
            FDescription->setText(query->field(ResultDesc - 1).asString());
        return;
    }
    // With no matching row, the user sees the not-found message in a box and in the label, and
    // focus returns to the edit.
    LibraryApplication::showMessage(LibraryApplication::MessageKind::Error, MsgNotFound);
    if (FDescription)
        FDescription->setText(MsgNotFound);
    if (FReturn)
        FReturn->setFocus();
}

void TOrvalume::descriptionFromDialog()
{
    // On every way out, the next exit goes back to the database lookup and the dialog's rows are
    // emptied, so they never describe a later typed value.
    const auto finally = qScopeGuard([this] {
        PesquisaBanco = true;
        if (FClientDataSet)
            FClientDataSet->emptyDataSet();
    });
    if (!FClientDataSet)
        return;
    ClientDataSet &data = *FClientDataSet;
    data.open();
    const QString key = data.field(Result - 1).fieldName();
    // Packets: the chosen row may lie past the first packet; fetch until it is loaded.
    while (data.hasMoreRows() && !data.locate(key, Codigo))
        data.getNextPacket();
    data.setIndexFieldNames(key);
    // The data set is indexed on the key column so that findNearest makes the chosen row current
    // before the description is read.
    data.findNearest(Codigo);
    if (FDescription)
        FDescription->setText(data.field(ResultDesc - 1).asString());
}

void TOrvalume::Assign(const QObject *Source)
{
    // Result, ResultDesc, Width, MsgNotFound and the linked edit keep their current values.
    if (const auto *other = qobject_cast<const TOrvalume *>(Source)) {
        setSQL(other->SQL());
        Connection_ = other->Connection_;
        Default = other->Default;
        PacketRecords = other->PacketRecords;
        FDescription = other->FDescription;
        Operator = other->Operator;
        return;
    }
    // A null source is reported as "nil".
    const QString name = Source ? QString::fromLatin1(Source->metaObject()->className()) : QStringLiteral("nil");
    throw Error(QStringLiteral("Não é possível atribuir %1 a TOrvalume.").arg(name));
}

TsgPesquisa::TsgPesquisa(QWidget *AOwner) : SpeedButton(AOwner), FOrvalume(std::make_unique<TOrvalume>(this))
{
    setAutoRaise(true);
}

TsgPesquisa::~TsgPesquisa()
{
    // The edit keeps its own handlers when the button goes first.
    FOrvalume->setReturn(nullptr);
}

void TsgPesquisa::Param()
{
    if (OnParam)
        OnParam(this);
}

void TsgPesquisa::Click()
{
    TOrvalume &o = *FOrvalume;
    Param();
    // Each click builds a new dialog, parented to the button.
    auto *dialog = new TF_PesquisaGlobal_sg(this);
    dialog->resize(o.Width, dialog->height());
    dialog->qryPesquisa->setConnection(o.Connection_);
    // The operator goes as its 1-based position: Contendo, the third item, is passed as 3.
    const Variant value = dialog->Open(o.sqlWithParams(), o.Result, o.Default, int(o.Operator) + 1, pgWordSearch,
                                       o.PacketRecords, QString());
    // A null value means nothing was chosen. The edit, the code and the description are then left
    // as they were.
    if (!value.isNull()) {
        // The dialog's data set is kept so that descriptionFromDialog can read the chosen row. The
        // pointer clears itself if the data set is destroyed.
        o.FClientDataSet = dialog->cdsPesquisa;
        if (QLineEdit *edit = o.FReturn) {
            auto *dbEdit = qobject_cast<DBEdit *>(edit);
            if (dbEdit && assignsThroughField(edit) && dbEdit->dataSource() && dbEdit->dataSource()->dataSet()) {
                DataSet *data = dbEdit->dataSource()->dataSet();
                // A data set in Browse is put into Edit so the field can take the value; any other
                // state is left as it is.
                if (data->state() == DataSet::State::Browse)
                    data->edit();
                data->fieldByName(dbEdit->dataField()).setValue(value);
            } else {
                // A plain edit shows the value as the library shows values: dd/mm/yyyy, the
                // locale's decimal separator.
                edit->setText(TOrvalume::displayText(value, dialog->resultType()));
            }
        }
        o.Codigo = value;
        // Clearing PesquisaBanco sends takeDescription to the dialog's rows, and that path sets it
        // back to true.
        o.PesquisaBanco = false;
        o.takeDescription();
        if (o.FReturn)
            o.FReturn->setFocus();
    }
    // The base click runs last, whether or not a value was chosen.
    SpeedButton::Click();
}
