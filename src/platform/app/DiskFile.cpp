/*
 * Writes a file so that every failure is caught, either as a temporary file of its own or as a
 * hidden sibling that replaces a target by rename. The two factories get a fresh file from
 * createUnique, and the private constructor opens the QIODevice write-only, so QIODevice::write
 * reaches writeData. Small writes collect in m_buffer and go out through flush and writeAll, while
 * big ones go straight to the descriptor. The first errno is kept in m_errno and blocks every
 * later write. commit must come last: it flushes, syncs, closes and renames, and until it succeeds
 * the destructor unlinks the temporary file.
 */
#include "platform/app/DiskFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes below this size are gathered and written in one go; a write of this size or more skips
// the buffer.
constexpr qsizetype bufferSize = 64 * 1024;

// The user's language for messages, from the environment, made once; null when the environment
// names no installed locale.
locale_t userMessages()
{
    // A function-local static is made once, even when several threads call here first; an empty
    // locale name takes the language from the environment, and LC_CTYPE comes along so the text
    // uses the environment's encoding.
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", locale_t(nullptr));
        return made;
    }();
    return locale;
}

// Opens a new file named prefix + six random letters + suffix; -1 with errno when it cannot.
int createUnique(const QString &prefix, const QString &suffix, mode_t mode, QString &path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // O_EXCL makes open fail with EEXIST when the name is taken, so only a name collision tries
    // again, up to 100 times; for example prefix "/tmp/x" and suffix ".pdf" give a name like
    // "/tmp/xaB3k9Z.pdf".
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        name += suffix;
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Any error other than a taken name gives up at once and keeps errno; path is set on that
        // failure too.
        if (fd >= 0 || errno != EEXIST) {
            path = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

QString systemErrorText(int code)
{
    if (const locale_t locale = userMessages())
        return QString::fromLocal8Bit(strerror_l(code, locale));
    // Without a user locale, the text follows the process's current C locale.
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
}

std::unique_ptr<DiskFile> DiskFile::temporary(const QString &folder, const QString &prefix, const QString &suffix,
                                              const QString &owner)
{
    QString path;
    const int fd = createUnique(folder + u'/' + prefix, suffix, 0600, path);
    if (fd < 0) {
        // errno is saved before the message is built, because building it may call into the
        // library and change errno.
        const int code = errno;
        throw EInOutError(QStringLiteral("Não foi possível criar um arquivo temporário em \"%1\" para o arquivo \"%2\": "
                                         "%3. Verifique o espaço livre em disco.")
                              .arg(folder, owner, systemErrorText(code)),
                          code);
    }
    return std::unique_ptr<DiskFile>(new DiskFile(path, QString(), owner, fd));
}

std::unique_ptr<DiskFile> DiskFile::replacing(const QString &target)
{
    const QFileInfo info(target);
    struct stat existing {};
    const bool replaces = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    QString path;
    // The temporary file sits in the target's folder, hidden by a leading dot, so the later rename
    // stays on one file system; for example "/home/u/a.pdf" gives "/home/u/.a.pdf.Xy12ab".
    const int fd = createUnique(info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.', QString(),
                                replaces ? (existing.st_mode & 07777) : 0666, path);
    if (fd < 0) {
        const int code = errno;
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2. Verifique a pasta e as permissões.")
                              .arg(target, systemErrorText(code)),
                          code);
    }
    // The file it replaces keeps its permissions whatever the process's umask.
    if (replaces)
        ::fchmod(fd, existing.st_mode & 07777);
    // The target doubles as the owner, so the messages name the file the user asked for.
    return std::unique_ptr<DiskFile>(new DiskFile(path, target, target, fd));
}

DiskFile::DiskFile(QString path, QString target, QString owner, int fd)
    : m_path(std::move(path)), m_target(std::move(target)), m_owner(std::move(owner)), m_fd(fd)
{
    m_buffer.reserve(bufferSize);
    // Without this, QIODevice::write refuses and never calls writeData.
    QIODevice::open(QIODevice::WriteOnly);
}

DiskFile::~DiskFile()
{
    // An object that was not committed (every temporary file, or a replacement that was dropped or
    // failed) takes its file with it, and the target stays untouched.
    if (!m_committed)
        removeTemporary();
}

void DiskFile::removeTemporary()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Set to -1 so a second call does not close a descriptor number that may already belong to
    // another file.
    m_fd = -1;
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    if (isOpen())
        QIODevice::close();
}

qint64 DiskFile::writeData(const char *data, qint64 length)
{
    if (m_errno != 0 || m_fd < 0)
        return -1;
    // The buffer is flushed before a large block goes out, so bytes reach the file in the order
    // they were written; for example, with 60 KiB buffered, a 10 KiB write flushes the 60 and then
    // buffers the 10.
    if (m_buffer.size() + length > bufferSize && !flush())
        return -1;
    if (length >= bufferSize) {
        // Large blocks go straight to the file.
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing counts as a full disk, so the loop cannot spin
                // forever.
                m_errno = n < 0 ? errno : ENOSPC;
                return -1;
            }
            done += n;
        }
    } else {
        m_buffer.append(data, qsizetype(length));
    }
    // Counts buffered bytes too, which is why readAt subtracts the buffer's size.
    m_size += length;
    return length;
}

int writeAll(int fd, const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

bool DiskFile::flush()
{
    if (m_errno != 0 || m_fd < 0)
        return false;
    if (const int code = writeAll(m_fd, m_buffer.constData(), m_buffer.size())) {
        m_errno = code;
        return false;
    }
    // The buffer is emptied only once every byte has gone out; after a failure it stays, and
    // m_errno blocks any retry.
    m_buffer.clear();
    return true;
}

void DiskFile::fail(int code)
{
    if (m_errno == 0)
        m_errno = code != 0 ? code : EIO;
}

void DiskFile::check() const
{
    if (m_errno != 0)
        raise(m_errno, QString());
}

void DiskFile::raise(int code, const QString &what) const
{
    // A temporary file is named next to the user's file, because its path is the only place to
    // look for it.
    const QString where = m_target.isEmpty()
                              ? QStringLiteral("\"%1\" (no arquivo temporário \"%2\")").arg(m_owner, m_path)
                              : QStringLiteral("\"%1\"").arg(m_owner);
    throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1%2: %3. Verifique o espaço livre em disco; o arquivo "
                                     "anterior foi mantido.")
                          .arg(where, what, systemErrorText(code)),
                      code);
}

bool DiskFile::readAt(qint64 offset, char *data, qint64 size) const
{
    // Only bytes already flushed can be read: m_size minus what is still buffered.
    if (m_fd < 0 || offset < 0 || size < 0 || offset + size > m_size - m_buffer.size())
        return false;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done == size;
}

void DiskFile::commit()
{
    // Every failure removes the temporary file before raising, so nothing half-written is left.
    const auto failed = [this](int code, const QString &what) {
        removeTemporary();
        raise(code, what);
    };
    if (!flush())
        failed(m_errno, QString());
    // EINVAL means the descriptor does not support syncing, which is not treated as an error.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        failed(errno, QStringLiteral(" (ao descarregar no disco)"));
    const int fd = m_fd;
    // The member is cleared before close, because after a failed close the descriptor must not be
    // closed again by removeTemporary.
    m_fd = -1;
    if (::close(fd) != 0)
        failed(errno, QStringLiteral(" (ao fechar)"));
    QIODevice::close();
    // A temporary file has nothing to replace; it stays uncommitted, so the destructor still
    // removes it.
    if (m_target.isEmpty())
        return;
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
        failed(errno, QStringLiteral(" (ao substituir o arquivo)"));
    // From here the temporary name is gone, so the destructor must not unlink anything.
    m_committed = true;
    // The new name on disk too; a folder that cannot be synced changes nothing of the file.
    const QString folder = QFileInfo(m_target).absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
