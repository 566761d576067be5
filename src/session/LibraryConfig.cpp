/*
 * Reads the library's settings from an INI file and turns them into what the connection and PDF
 * layers need. load picks the file: the path in R213_CONFIG when that variable is set, else
 * r213.ini in the folder of the loaded binary found by libraryFolder, else the member defaults
 * alone. fromFile copies each INI key into a field, and for missing engine and role keys it keeps
 * the defaults. The wait text and the role values are stored unchecked until validate runs.
 * signing and makeDriver pass the signing fields, and the engine with its wait limit, on to the
 * PDF and connection code.
 */
#include "session/LibraryConfig.h"

#include "platform/Errors.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/report/PdfSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <dlfcn.h>

// dladdr on an address inside this code gives the file that code was loaded from, so this is the
// shared library's folder, or the program's when linked in; if dladdr fails or gives no name, the
// current directory is used.
QString LibraryConfig::libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LibraryConfig::libraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

// A non-empty R213_CONFIG is followed even when its file is missing, so fromFile throws instead of
// falling back; without it and without r213.ini the defaults stand and sourcePath stays empty.
LibraryConfig LibraryConfig::load()
{
    const QByteArray env = qgetenv("R213_CONFIG");
    if (!env.isEmpty())
        return fromFile(QString::fromLocal8Bit(env));
    const QString beside = QDir(libraryFolder()).filePath(QStringLiteral("r213.ini"));
    if (QFileInfo::exists(beside))
        return fromFile(beside);
    return LibraryConfig();
}

LibraryConfig LibraryConfig::fromFile(const QString &path)
{
    LibraryConfig config;
    // Existence is checked first so a missing file gets its own message rather than the permission
    // one below.
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Arquivo de configuração não encontrado: %1").arg(path));
    // QSettings reads an unreadable file as an empty one; say so instead of failing later on the role.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2. Verifique as permissões "
                                   "do arquivo.").arg(path, file.errorString()));
    file.close();
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("O arquivo de configuração %1 não pôde ser lido como INI. Corrija o arquivo.")
                        .arg(path));
    config.sourcePath = path;
    // Trimmed and lowercased here so that "Oracle " in the file matches validate's lowercase list.
    config.engine = ini.value(QStringLiteral("banco/motor"), config.engine).toString().trimmed().toLower();
    config.roleName = ini.value(QStringLiteral("papel/nome"), config.roleName).toString().trimmed();
    // Passwords are kept exactly as written, spaces included; only the other keys are trimmed.
    config.rolePassword = ini.value(QStringLiteral("papel/senha")).toString();
    config.waitLimitText = ini.value(QStringLiteral("banco/espera_maxima")).toString().trimmed();
    // A text that is no number, such as "2m", gives 0 here and is then refused by validate; an
    // absent key leaves the default of 120.
    if (!config.waitLimitText.isEmpty())
        config.waitLimitSeconds = config.waitLimitText.toInt();
    const QString folder = ini.value(QStringLiteral("assinatura/nss")).toString().trimmed();
    if (!folder.isEmpty()) // relative to the configuration file, as a plant writes it beside the library
        config.signingFolder = QFileInfo(path).dir().absoluteFilePath(folder);
    config.signingNickname = ini.value(QStringLiteral("assinatura/certificado")).toString().trimmed();
    config.signingPassword = ini.value(QStringLiteral("assinatura/senha")).toString();
    return config;
}

QString LibraryConfig::defaultSigningFolder()
{
    // Only builds the path; nothing here creates the folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("r213/nss"));
}

PdfSignature::Settings LibraryConfig::signing() const
{
    PdfSignature::Settings settings;
    settings.nssFolder = signingFolder;
    settings.nickname = signingNickname;
    settings.password = signingPassword;
    return settings;
}

void LibraryConfig::validate() const
{
    static const QStringList engines = {QStringLiteral("sqlite"), QStringLiteral("postgres"), QStringLiteral("oracle")};
    // The match is case-sensitive, which fromFile's lowercasing makes work for values read from a
    // file.
    if (!engines.contains(engine))
        throw Error(QStringLiteral("Motor de banco de dados desconhecido na configuração: \"%1\" "
                                   "(use sqlite, postgres ou oracle).").arg(engine));
    // A wait must end: a whole number of seconds, at most a day (0 or a word would mean no limit at all).
    if (!waitLimitText.isEmpty()) {
        bool ok = false;
        const int seconds = waitLimitText.toInt(&ok);
        // Example values: "0" and "86401" are refused, "86400" is accepted, and "12x" fails the
        // conversion.
        if (!ok || seconds < 1 || seconds > 86400)
            throw Error(QStringLiteral("Espera máxima inválida na configuração ([banco] espera_maxima=%1): use um número "
                                       "inteiro de segundos entre 1 e 86400.").arg(waitLimitText));
    }
    // The role name goes into the role statement as written: only a plain identifier is accepted.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,29}$"));
    // A letter followed by at most 29 letters, digits, "_", "$" or "#", so 1 to 30 characters:
    // "VELKA_USER" passes, "1ROLE" or "a b" do not.
    if (!identifier.match(roleName).hasMatch())
        throw Error(QStringLiteral("Nome do papel inválido na configuração: use apenas letras, dígitos e \"_\"."));
    // The password is quoted in the role statement: a quote or a control character could end it.
    for (const QChar c : rolePassword)
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw Error(QStringLiteral("Senha do papel inválida na configuração: aspas e caracteres de controle "
                                       "não são aceitos."));
}

std::shared_ptr<ConnectionDriver> LibraryConfig::makeDriver() const
{
    // One driver per call; it carries waitLimitSeconds, which is 120 unless espera_maxima set it.
    std::shared_ptr<ConnectionDriver> driver = ConnectionDrivers::create(engine);
    driver->setWaitLimit(waitLimitSeconds);
    return driver;
}
