#include "forms/sgDBEdit.h"

#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"

#include <QLocale>
#include <QTimer>
#include <array>
#include <vector>

namespace {
// The digits of S when every character is a digit or one of the allowed punctuation marks.
bool digitsOf(const QString &S, const QString &punctuation, std::vector<int> &digits)
{
    digits.clear();
    for (const QChar c : S) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.push_back(c.unicode() - '0');
        else if (!punctuation.contains(c))
            return false;
    }
    return true;
}

// Check digit from a weighted sum whose weights are 11 minus the published ones.
int checkDigit(const std::vector<int> &d, const int *weights, size_t count)
{
    int sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += d[i] * weights[i];
    return (sum % 11) % 10;
}
} // namespace

Torvalume::Torvalume(QObject *AOwner) : FAOwner(AOwner) {}

void Torvalume::setNumber(bool on)
{
    if (FNumerico != on)
        FNumerico = on;
}

void Torvalume::setTypes(TTipo tipo)
{
    if (FTipo != tipo)
        FTipo = tipo;
}

void Torvalume::setValidate(bool on)
{
    if (FValidar != on)
        FValidar = on;
}

void Torvalume::Assign(const QObject *Source)
{
    if (const auto *other = qobject_cast<const Torvalume *>(Source)) {
        setTypes(other->Types());
        setNumber(other->Number());
        return;
    }
    const QString name = Source ? QString::fromLatin1(Source->metaObject()->className()) : QStringLiteral("nil");
    throw Error(QStringLiteral("Não é possível atribuir %1 a Torvalume.").arg(name));
}

bool Torvalume::ValidaCPF(const QString &S)
{
    std::vector<int> d;
    if (!digitsOf(S, QStringLiteral(" -."), d))
        return false;
    if (d.empty())
        return true;
    if (d.size() != 11)
        return false;
    static constexpr int w1[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int c1 = checkDigit(d, w1, 9);
    int s2 = 0;
    for (int i = 0; i < 8; ++i)
        s2 += d[size_t(i + 1)] * (i + 1);
    s2 += c1 * 9;
    const int c2 = (s2 % 11) % 10;
    return d[9] == c1 && d[10] == c2;
}

bool Torvalume::ValidaCNPJ(const QString &S)
{
    std::vector<int> d;
    if (!digitsOf(S, QStringLiteral(" -./"), d))
        return false;
    if (d.empty())
        return true;
    if (d.size() != 14)
        return false;
    static constexpr int w1[] = {6, 7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    static constexpr int w2[] = {5, 6, 7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    return d[12] == checkDigit(d, w1, 12) && d[13] == checkDigit(d, w2, 13);
}

TsgDBEdit::TsgDBEdit(QWidget *AOwner) : DBEdit(AOwner), FOrvalume(std::make_unique<Torvalume>(this)) {}

TsgDBEdit::~TsgDBEdit() = default;

void TsgDBEdit::KeyPress(QChar &Key)
{
    DBEdit::KeyPress(Key);
    if (Key.isNull() || !FOrvalume->Number())
        return;
    const ushort code = Key.unicode();
    const bool digit = code >= '0' && code <= '9';
    if (!(digit || code == 8 || code == 13 || Key == QLatin1Char(',') || Key == QLatin1Char('.'))) {
        Key = QChar();
        return;
    }
    const QChar separator = QLocale().decimalPoint().front();
    if (Key == QLatin1Char(',') || Key == QLatin1Char('.'))
        Key = separator;
    if (Key == separator && text().contains(separator))
        Key = QChar();
}

bool TsgDBEdit::checkDocument()
{
    if (!FOrvalume->Validate())
        return true;
    const auto fail = [this](const QString &message) {
        LibraryApplication::showMessage(LibraryApplication::MessageKind::Warning, message);
        selectAll();
        setFocus();
        // The check runs while the focus is moving to another control, which takes it once the
        // warning is closed: the edit takes it back afterwards, with its text selected, so that
        // what the user types or pastes replaces the refused number.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
        return false;
    };
    if (FOrvalume->Types() == Torvalume::Cnpj && !Torvalume::ValidaCNPJ(text()))
        return fail(QStringLiteral("O CNPJ Informado é Inválido !"));
    if (FOrvalume->Types() == Torvalume::Cpf && !Torvalume::ValidaCPF(text()))
        return fail(QStringLiteral("O CPF Informado é Inválido !"));
    return true;
}

void TsgDBEdit::DoExit()
{
    // A failed check only warns: the value is still written and the exit event still runs.
    checkDocument();
    DBEdit::DoExit();
}
