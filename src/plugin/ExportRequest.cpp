/*
 * Turns the host's parameter text into an ExportRequest and refuses anything doubtful with a
 * Portuguese Error before any other work begins. The text must fit its length bound and decode
 * cleanly in the system code page, and each known line may appear only once. ARQUIVO, EMPRESA,
 * DATA, DESTINO, PEDIDO and ASSINAR are then read and checked in that order, so the first fault
 * found is the one reported.
 */
#include "plugin/ExportRequest.h"

#include "platform/Errors.h"
#include "plugin/HandOff.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>
#include <cstring>

namespace {
// Codes reach the database as doubles: beyond 2^53 two codes could bind as the same number.
constexpr double kLargestCode = 9007199254740992.0;

// Reads a required or an optional whole-number line; a blank or absent optional line yields 0. For
// example, EMPRESA=007 gives 7, while 1.5 or -3 fails the digit pattern, becomes NaN and is
// refused by the range test below.
double wholeNumber(const HandOff &lines, const QString &name, double minimum, bool required)
{
    const QString text = lines.value(name).trimmed();
    if (text.isEmpty()) {
        if (required)
            throw Error(QStringLiteral("Informe %1: falta a linha %1=<número inteiro a partir de %2>.")
                            .arg(name).arg(minimum));
        return 0;
    }
    // Plain decimal digits only: no sign, fraction, exponent, NaN or infinity.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,16}$"));
    const double value = digits.match(text).hasMatch() ? QLocale::c().toDouble(text) : std::nan("");
    // The negated comparison refuses NaN as well. Sixteen digits can still exceed the largest
    // code: 9999999999999999 passes the pattern but is refused here.
    if (!(value >= minimum && value <= kLargestCode))
        throw Error(QStringLiteral("Valor inválido em %1: \"%2\". Use um número inteiro a partir de %3.")
                        .arg(name, text.left(40)).arg(minimum));
    return value;
}
} // namespace

QString boundedHostText(const char *text, const QString &what)
{
    if (!text)
        return QString();
    // Scans at most one byte past the limit, so a huge text is never read beyond that point.
    const size_t length = strnlen(text, size_t(kMaxParameterText) + 1);
    if (length > size_t(kMaxParameterText))
        throw Error(QStringLiteral("%1 é longo demais (mais de %2 bytes): confira o que o sistema enviou.")
                        .arg(what).arg(kMaxParameterText));
    return QString::fromLocal8Bit(text, qsizetype(length));
}

namespace {
// The export's lines in the system's 8-bit code page, every byte of them valid there: a path of
// replacement characters would write a file the host never named.
QString strictHostText(const char *text)
{
    const QString what = QStringLiteral("O texto de parâmetros");
    const QString decoded = boundedHostText(text, what);
    if (text) {
        QStringDecoder strict(QStringDecoder::System);
        (void)QString(strict(QByteArrayView(text, qsizetype(strnlen(text, size_t(kMaxParameterText))))));
        if (strict.hasError())
            throw Error(QStringLiteral("%1 tem bytes que não são texto válido na codificação do sistema: confira o "
                                       "caminho em ARQUIVO e os demais valores.").arg(what));
    }
    return decoded;
}

// Each line once: with two EMPRESA lines, which one the host meant cannot be told.
void refuseRepeatedLines(const HandOff &lines)
{
    for (const char *name : {"EMPRESA", "DATA", "DESTINO", "PEDIDO", "ARQUIVO", "ASSINAR"}) {
        const QString line = QLatin1String(name);
        if (lines.count(line) > 1)
            throw Error(QStringLiteral("A linha %1 aparece mais de uma vez no texto de parâmetros: informe-a uma "
                                       "vez só.").arg(line));
    }
}
} // namespace

ExportRequest ExportRequest::parse(const char *parameters)
{
    const HandOff lines(strictHostText(parameters));
    refuseRepeatedLines(lines);
    ExportRequest request;
    request.file = lines.value(QStringLiteral("ARQUIVO")).trimmed();
    if (request.file.isEmpty())
        throw Error(QStringLiteral("Informe o arquivo de saída na linha ARQUIVO=<caminho do arquivo>."));
    // The limit counts UTF-16 characters of the trimmed path, not bytes.
    if (request.file.size() > kMaxParameterValue)
        throw Error(QStringLiteral("O caminho em ARQUIVO é longo demais."));

    request.selection.codigo_empresa = wholeNumber(lines, QStringLiteral("EMPRESA"), 1, true);
    const QString dateText = lines.value(QStringLiteral("DATA")).trimmed();
    // The date is parsed before the empty check, but an empty DATA is reported as missing, not
    // invalid. A text such as 31/02/2025 parses to an invalid date and is refused.
    request.selection.data = QDate::fromString(dateText, QStringLiteral("dd/MM/yyyy"));
    if (dateText.isEmpty())
        throw Error(QStringLiteral("Informe a data de expedição na linha DATA=dd/mm/aaaa."));
    if (!request.selection.data.isValid())
        throw Error(QStringLiteral("Data inválida em DATA: \"%1\". Use dd/mm/aaaa.").arg(dateText.left(40)));
    request.selection.id_destino_abate = wholeNumber(lines, QStringLiteral("DESTINO"), 1, true);
    request.selection.sequencial_pedido = wholeNumber(lines, QStringLiteral("PEDIDO"), 0, false);
    const QString sign = lines.value(QStringLiteral("ASSINAR")).trimmed();
    if (!sign.isEmpty() && sign != QLatin1String("0") && sign != QLatin1String("1"))
        throw Error(QStringLiteral("Valor inválido em ASSINAR: \"%1\". Use 1 para assinar o PDF ou 0 para não assinar.")
                        .arg(sign.left(40)));
    // A missing ASSINAR line counts as unsigned.
    request.sign = sign == QLatin1String("1");
    return request;
}
