#pragma once
// A file the library writes, with every write, flush, close and rename checked. Either a
// temporary file of its own (removed when the object goes) or the new version of a target file:
// written beside it under a temporary name and renamed over it only by commit(), once every byte
// is on disk. The first failure sticks: later writes fail at once, so a file that missed a write
// can never pass as complete. Failures say the system's cause in the user's language.
#include <QIODevice>
#include <QString>
#include <memory>

// The system's words for an errno value (strerror) in the user's language (LANG, LC_MESSAGES),
// whatever C locale the host process runs under: "Não há espaço disponível no dispositivo".
QString systemErrorText(int code);

// Writes every byte to the descriptor, again after an interruption; 0 when all went, else the errno
// (ENOSPC for a write that took nothing).
int writeAll(int fd, const char *data, qsizetype size);

class DiskFile : public QIODevice {
public:
    // A new file in folder, its name made of prefix, six random characters and suffix; removed when
    // this object goes. owner: the file the user asked for, named in the messages.
    static std::unique_ptr<DiskFile> temporary(const QString &folder, const QString &prefix, const QString &suffix,
                                               const QString &owner);
    // The new version of target: a temporary file beside it with the permissions of the file it
    // replaces (a new one: readable by all, writable by its owner).
    static std::unique_ptr<DiskFile> replacing(const QString &target);
    ~DiskFile() override;
    DiskFile(const DiskFile &) = delete;
    DiskFile &operator=(const DiskFile &) = delete;

    // Where the bytes go now (the temporary file's path).
    QString fileName() const { return m_path; }
    // Bytes accepted so far (buffered ones included).
    qint64 size() const override { return m_size; }
    bool isSequential() const override { return true; }

    // Sends the buffered bytes to the file; false when the file has failed (now or before).
    bool flush();
    // The errno of the first failure; 0 while none.
    int failure() const { return m_errno; }
    // Raises EInOutError when a write has failed: the user's file, this one when it is a
    // temporary, and the system's cause.
    void check() const;
    // Reads size bytes at offset from what is on disk (flush first); false when they are not all there.
    bool readAt(qint64 offset, char *data, qint64 size) const;

    // Flushes, syncs to disk, closes and renames the file over its target; raises EInOutError when
    // any of them fails (the target is then as it was and the temporary file gone).
    void commit();
    // Marks a failure that is not the system's (a library that reported one without errno).
    void fail(int code);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    DiskFile(QString path, QString target, QString owner, int fd);
    [[noreturn]] void raise(int code, const QString &what) const;
    void removeTemporary();

    QString m_path;
    QString m_target; // empty: a temporary file
    QString m_owner;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_size = 0;
    int m_errno = 0;
    bool m_committed = false;
};
