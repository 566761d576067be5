#include "platform/report/PdfSignature.h"

#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QTimeZone>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <mutex>
// NSS's headers name a member "slots", a word Qt makes a macro.
#pragma push_macro("slots")
#undef slots
#include <cert.h>
#include <nss.h>
#pragma pop_macro("slots")
#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>
#include <poppler/qt6/poppler-version.h>

namespace {

// Every call into poppler's signing and NSS: poppler opens NSS through a flag of its own and keeps
// the password callback in one global, neither of them safe to touch from two threads at once.
std::mutex &nssMutex()
{
    static std::mutex mutex;
    return mutex;
}

// What the process opened; guarded by nssMutex().
struct NssState {
    bool opened = false;
    bool usable = false;
    QString folder; // empty: NSS's default
    // The password NSS accepted for this database, as a digest: once a key's database is unlocked NSS
    // keeps it unlocked for the process, so a later wrong password would otherwise pass.
    QByteArray acceptedPassword;
};
NssState &nssState()
{
    static NssState state;
    return state;
}

// poppler's diagnostics go nowhere: they are English and the failures they belong to are told in
// Portuguese by the caller. Nothing reaches the host's stderr.
void quietPoppler(const QString &, const QVariant &) {}

QString absoluteFolder(const QString &folder)
{
    QString path = folder.trimmed();
    if (path.startsWith(QLatin1String("sql:")))
        path = path.mid(4);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool holdsDatabase(const QString &folder)
{
    const QFileInfo certs(QDir(folder).filePath(QStringLiteral("cert9.db")));
    const QFileInfo keys(QDir(folder).filePath(QStringLiteral("key4.db")));
    return certs.isFile() && certs.isReadable() && keys.isFile() && keys.isReadable();
}

// Opens NSS on folder (empty: NSS's default database) unless the process has it open already.
// Called with nssMutex() held.
void openNss(const QString &folder, bool required)
{
    NssState &state = nssState();
    if (!state.opened) {
        Poppler::setDebugErrorFunction(quietPoppler, QVariant());
        if (!folder.isEmpty() && holdsDatabase(folder)) {
            Poppler::setNSSDir(QStringLiteral("sql:") + folder);
            state.folder = folder;
        } else {
            if (required)
                throw Error(QStringLiteral("Banco de certificados (NSS) não encontrado na pasta \"%1\": faltam cert9.db e "
                                           "key4.db. Importe o certificado com pk12util ou corrija [assinatura] nss= em "
                                           "r213.ini.").arg(folder));
            Poppler::setNSSDir(QString()); // NSS's default; a signature is checked without a database
        }
        state.opened = true;
        state.usable = NSS_IsInitialized();
    }
    if (!state.usable)
        throw Error(QStringLiteral("O banco de certificados (NSS) \"%1\" não pôde ser aberto: confira a pasta e as "
                                   "permissões dos arquivos cert9.db e key4.db.").arg(state.folder));
    if (required && state.folder != folder) {
        if (!holdsDatabase(folder))
            throw Error(QStringLiteral("Banco de certificados (NSS) não encontrado na pasta \"%1\": faltam cert9.db e "
                                       "key4.db. Importe o certificado com pk12util ou corrija [assinatura] nss= em "
                                       "r213.ini.").arg(folder));
        throw Error(QStringLiteral("Este processo já abriu %1; para assinar com o banco de certificados da pasta \"%2\", "
                                   "feche o programa e abra-o de novo.")
                        .arg(state.folder.isEmpty() ? QStringLiteral("o banco de certificados padrão do NSS")
                                                    : QStringLiteral("o banco de certificados \"%1\"").arg(state.folder),
                             folder));
    }
}

// The listing with the database's password: NSS asks once per locked database, and again while the
// answer is wrong; the second question means the password was refused, and is answered with none.
struct PasswordAnswer {
    QByteArray password;
    int asked = 0;
};
PasswordAnswer *g_answer = nullptr; // guarded by nssMutex()

char *answerPassword(const char *)
{
    if (!g_answer)
        return nullptr;
    if (++g_answer->asked > 1 || g_answer->password.isEmpty())
        return nullptr;
    return strdup(g_answer->password.constData()); // NSS frees it
}

PdfSignature::Certificate certificateOf(const Poppler::CertificateInfo &info)
{
    PdfSignature::Certificate c;
    c.nickname = info.nickName();
    c.name = info.subjectInfo(Poppler::CertificateInfo::CommonName);
    c.issuer = info.issuerInfo(Poppler::CertificateInfo::CommonName);
    c.validFrom = info.validityStart();
    c.validTo = info.validityEnd();
    c.selfSigned = info.isSelfSigned();
    return c;
}

// True when the file "whole" begins with every byte of the file "start".
bool startsWithFile(const QString &whole, const QString &start)
{
    QFile a(whole), b(start);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() <= b.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!b.atEnd()) {
        const QByteArray expected = b.read(chunk);
        if (expected.isEmpty() || a.read(expected.size()) != expected)
            return false;
    }
    return b.error() == QFileDevice::NoError;
}

QString localTime(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QByteArray digestOf(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// The listing, with nssMutex() held and NSS open.
std::vector<PdfSignature::Certificate> listLocked(const QString &folder, const QString &password)
{
    PasswordAnswer answer{password.toUtf8(), 0};
    g_answer = &answer;
    Poppler::setNSSPasswordCallback(answerPassword);
    const QVector<Poppler::CertificateInfo> found = Poppler::getAvailableSigningCertificates();
    Poppler::setNSSPasswordCallback({});
    g_answer = nullptr;
    NssState &state = nssState();
    if (answer.asked > 0) {
        if (password.isEmpty())
            throw PdfSignature::PasswordError(QStringLiteral("O banco de certificados \"%1\" é protegido por senha: "
                                                             "informe-a em [assinatura] senha= de r213.ini.").arg(folder),
                                              true);
        if (answer.asked > 1)
            throw PdfSignature::PasswordError(
                QStringLiteral("Senha do banco de certificados \"%1\" incorreta ([assinatura] senha= de r213.ini).").arg(folder),
                false);
        state.acceptedPassword = digestOf(password);
    } else if (!state.acceptedPassword.isEmpty() && state.acceptedPassword != digestOf(password)) {
        // Unlocked earlier in this process with another password: this one was never checked.
        throw PdfSignature::PasswordError(
            QStringLiteral("Senha do banco de certificados \"%1\" incorreta ([assinatura] senha= de r213.ini).").arg(folder),
            false);
    }
    std::vector<PdfSignature::Certificate> list;
    for (const Poppler::CertificateInfo &info : found)
        list.push_back(certificateOf(info));
    return list;
}

PdfSignature::Certificate signerLocked(const PdfSignature::Settings &settings)
{
    const QString folder = absoluteFolder(settings.nssFolder);
    if (settings.nickname.trimmed().isEmpty())
        throw Error(QStringLiteral("Nenhum certificado configurado para assinar: informe o apelido do certificado em "
                                   "[assinatura] certificado= de r213.ini (r213-host certificados lista os do banco)."));
    openNss(folder, true);
    const std::vector<PdfSignature::Certificate> list = listLocked(folder, settings.password);
    for (const PdfSignature::Certificate &c : list) {
        if (c.nickname != settings.nickname)
            continue;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (c.validTo.isValid() && now > c.validTo)
            throw Error(QStringLiteral("O certificado \"%1\" venceu em %2: importe um certificado válido no banco \"%3\".")
                            .arg(c.nickname, localTime(c.validTo), folder));
        if (c.validFrom.isValid() && now < c.validFrom)
            throw Error(QStringLiteral("O certificado \"%1\" só vale a partir de %2.").arg(c.nickname, localTime(c.validFrom)));
        return c;
    }
    QStringList known;
    for (const PdfSignature::Certificate &c : list)
        known << QStringLiteral("\"%1\"").arg(c.nickname);
    throw Error(QStringLiteral("Certificado \"%1\" não encontrado no banco de certificados \"%2\" (%3). Confira "
                               "[assinatura] certificado= de r213.ini.")
                    .arg(settings.nickname, folder,
                         known.isEmpty() ? QStringLiteral("o banco não tem certificado com chave privada")
                                         : QStringLiteral("certificados com chave: ") + known.join(QStringLiteral(", "))));
}

// poppler before 23.02 keeps one reference to the signing certificate each time it signs (its
// signing handler never releases it), and NSS then refuses to shut down at process exit, printing
// "NSS_Shutdown failed" on the host's stderr. The certificate was found (signer() checked it before),
// so exactly that reference is left: it is given back here, as later versions do themselves.
void releaseSigningHandlerReference(const QString &nickname)
{
#if POPPLER_VERSION_MAJOR < 23 || (POPPLER_VERSION_MAJOR == 23 && POPPLER_VERSION_MINOR < 2)
    if (CERTCertificate *certificate = CERT_FindCertByNickname(CERT_GetDefaultCertDB(), nickname.toUtf8().constData())) {
        CERT_DestroyCertificate(certificate); // the reference just taken
        CERT_DestroyCertificate(certificate); // the one the signing handler kept
    }
#else
    Q_UNUSED(nickname);
#endif
}

QString certificateStanding(Poppler::SignatureValidationInfo::CertificateStatus status)
{
    using S = Poppler::SignatureValidationInfo;
    switch (status) {
    case S::CertificateTrusted: return QStringLiteral("confiável");
    case S::CertificateUntrustedIssuer: return QStringLiteral("emissor marcado como não confiável");
    case S::CertificateUnknownIssuer: return QStringLiteral("emissor desconhecido (autoassinado ou autoridade fora do banco de certificados)");
    case S::CertificateRevoked: return QStringLiteral("revogado");
    case S::CertificateExpired: return QStringLiteral("fora da validade na data da assinatura");
    case S::CertificateGenericError: return QStringLiteral("não pôde ser verificado");
    case S::CertificateNotVerified: return QStringLiteral("não verificado");
    }
    return QString();
}

QString formatName(Poppler::FormFieldSignature::SignatureType type)
{
    switch (type) {
    case Poppler::FormFieldSignature::AdbePkcs7sha1: return QStringLiteral("adbe.pkcs7.sha1");
    case Poppler::FormFieldSignature::AdbePkcs7detached: return QStringLiteral("adbe.pkcs7.detached");
    case Poppler::FormFieldSignature::EtsiCAdESdetached: return QStringLiteral("ETSI.CAdES.detached");
    default: return QStringLiteral("desconhecido");
    }
}

// Where the signatures are looked for: every field and every page of any file, or only the first
// page's fields of a file this library just signed (which reads no other page: a long document
// is checked in the time its bytes are hashed).
enum class Search { WholeDocument, FirstPage };

std::vector<std::unique_ptr<Poppler::FormFieldSignature>> signaturesOf(const Poppler::Document &document, Search search)
{
    if (search == Search::WholeDocument)
        return document.signatures();
    std::vector<std::unique_ptr<Poppler::FormFieldSignature>> found;
    if (const std::unique_ptr<Poppler::Page> page = document.page(0))
        for (std::unique_ptr<Poppler::FormField> &field : page->formFields())
            if (field->type() == Poppler::FormField::FormSignature)
                found.emplace_back(static_cast<Poppler::FormFieldSignature *>(field.release()));
    return found;
}

// Checked with nssMutex() held and NSS open.
PdfSignature::Verification verifyLocked(const QString &fileName, Search search = Search::WholeDocument)
{
    using V = PdfSignature::Verification;
    V v;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(fileName);
    if (!document || document->isLocked()) {
        v.status = V::Status::Unreadable;
        v.detail = QStringLiteral("o arquivo não pôde ser lido como PDF (danificado ou alterado)");
        return v;
    }
    const std::vector<std::unique_ptr<Poppler::FormFieldSignature>> signatures = signaturesOf(*document, search);
    std::vector<const Poppler::FormFieldSignature *> signed_;
    for (const auto &s : signatures)
        if (s->signatureType() != Poppler::FormFieldSignature::UnsignedSignature)
            signed_.push_back(s.get());
    v.signatures = int(signed_.size());
    if (signed_.empty()) {
        v.status = V::Status::NotSigned;
        v.detail = QStringLiteral("o documento não tem assinatura digital");
        return v;
    }
    const Poppler::FormFieldSignature &last = *signed_.back();
    v.format = formatName(last.signatureType());
    // The certificate's standing is said, never fetched from the network (no revocation server, no
    // issuer download); a file this library just signed is read back for its bytes alone.
    const int options = search == Search::FirstPage ? int(Poppler::FormFieldSignature::ValidateWithoutOCSPRevocationCheck)
                                                    : Poppler::FormFieldSignature::ValidateVerifyCertificate
                                                          | Poppler::FormFieldSignature::ValidateWithoutOCSPRevocationCheck;
    const Poppler::SignatureValidationInfo info = last.validate(options, QDateTime::currentDateTime());
    v.signer = info.signerName();
    v.time = QDateTime::fromSecsSinceEpoch(info.signingTime());
    v.reason = info.reason();
    v.location = info.location();
    v.wholeDocument = info.signsTotalDocument();
    v.certificate = certificateStanding(info.certificateStatus());
    switch (info.signatureStatus()) {
    case Poppler::SignatureValidationInfo::SignatureValid:
        v.status = V::Status::Valid;
        break;
    case Poppler::SignatureValidationInfo::SignatureDigestMismatch:
        v.status = V::Status::Altered;
        v.detail = QStringLiteral("o documento foi alterado depois de assinado");
        break;
    case Poppler::SignatureValidationInfo::SignatureDecodingError:
        v.status = V::Status::Invalid;
        v.detail = QStringLiteral("a assinatura está danificada (não pôde ser decodificada)");
        break;
    default:
        v.status = V::Status::Invalid;
        v.detail = QStringLiteral("a assinatura não confere com o documento");
        break;
    }
    return v;
}

} // namespace

namespace PdfSignature {

std::vector<Certificate> certificates(const QString &nssFolder, const QString &password)
{
    const std::lock_guard<std::mutex> lock(nssMutex());
    const QString folder = absoluteFolder(nssFolder);
    openNss(folder, true);
    return listLocked(folder, password);
}

Certificate signer(const Settings &settings)
{
    const std::lock_guard<std::mutex> lock(nssMutex());
    return signerLocked(settings);
}

QString sign(const QString &source, const QString &target, const Settings &settings)
{
    const std::lock_guard<std::mutex> lock(nssMutex());
    const Certificate certificate = signerLocked(settings);
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(source);
    if (!document)
        throw Error(QStringLiteral("Não foi possível assinar o PDF: o arquivo temporário \"%1\" não pôde ser lido.").arg(source));
    const std::unique_ptr<Poppler::PDFConverter> converter = document->pdfConverter();
    converter->setOutputFileName(target);
    Poppler::PDFConverter::NewSignatureData data;
    data.setCertNickname(settings.nickname);
    data.setPassword(settings.password);
    data.setPage(0);
    // Nothing shows on the page: no rectangle. poppler still wants a text for the appearance; plain
    // ASCII keeps it in the document's standard font, so no font file is embedded.
    data.setBoundingRectangle(QRectF(0, 0, 0, 0));
    data.setSignatureText(QStringLiteral(" "));
    data.setFontSize(1);
    data.setBorderWidth(0);
    data.setReason(settings.reason);
    data.setLocation(settings.location);
    data.setFieldPartialName(QStringLiteral("AssinaturaR213"));
    const bool signedOk = converter->sign(data);
    releaseSigningHandlerReference(settings.nickname);
    if (!signedOk)
        throw Error(QStringLiteral("Não foi possível assinar o PDF com o certificado \"%1\" do banco \"%2\" (a chave "
                                   "privada foi recusada ou o arquivo \"%3\" não pôde ser gravado).")
                        .arg(settings.nickname, absoluteFolder(settings.nssFolder), target));
    // poppler does not check its own writes, and it signs the bytes it reads back: a write lost on a
    // full disk would be signed as if whole. Its update only appends, so the document must stand
    // unchanged at the start of the signed file.
    if (!startsWithFile(target, source))
        throw Error(QStringLiteral("O PDF assinado em \"%1\" não confere com o documento gerado (a gravação falhou, "
                                   "talvez por falta de espaço em disco): o arquivo não foi gravado.").arg(target));
    // Read back: a short write or a broken file would not check.
    const Verification check = verifyLocked(target, Search::FirstPage);
    if (!check.ok())
        throw Error(QStringLiteral("O PDF assinado em \"%1\" não confere ao ser lido de volta (%2): o arquivo não foi "
                                   "gravado.").arg(target, check.detail.isEmpty() ? QStringLiteral("a assinatura não "
                                   "abrange o documento inteiro") : check.detail));
    return certificate.name.isEmpty() ? certificate.nickname : certificate.name;
}

Verification verify(const QString &fileName, const QString &nssFolder)
{
    const std::lock_guard<std::mutex> lock(nssMutex());
    const QString folder = nssFolder.isEmpty() ? QString() : absoluteFolder(nssFolder);
    if (!nssState().opened)
        openNss(holdsDatabase(folder) ? folder : QString(), false);
    else
        openNss(nssState().folder, false);
    return verifyLocked(fileName);
}

QStringList Verification::lines() const
{
    QStringList out;
    switch (status) {
    case Status::Valid: out << QStringLiteral("Assinatura válida."); break;
    case Status::Altered: out << QStringLiteral("Assinatura inválida: o documento foi alterado depois de assinado."); break;
    case Status::Invalid: out << QStringLiteral("Assinatura inválida: %1.").arg(detail); break;
    case Status::NotSigned: out << QStringLiteral("Documento sem assinatura digital."); return out;
    case Status::Unreadable: out << QStringLiteral("Não foi possível verificar: %1.").arg(detail); return out;
    }
    out << (wholeDocument ? QStringLiteral("A assinatura abrange o documento inteiro.")
                          : QStringLiteral("A assinatura NÃO abrange o documento inteiro: houve acréscimos depois dela."));
    out << QStringLiteral("Assinado por: %1").arg(signer);
    out << QStringLiteral("Data da assinatura: %1").arg(time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    if (!reason.isEmpty())
        out << QStringLiteral("Motivo: %1").arg(reason);
    if (!location.isEmpty())
        out << QStringLiteral("Local: %1").arg(location);
    out << QStringLiteral("Formato: %1").arg(format);
    out << QStringLiteral("Certificado: %1").arg(certificate);
    if (signatures > 1)
        out << QStringLiteral("O documento tem %1 assinaturas; verificada a última.").arg(signatures);
    return out;
}

} // namespace PdfSignature
