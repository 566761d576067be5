#pragma once
// The error types every layer raises. Errors are exceptions; the text is what a user reads.
#include <QString>
#include <stdexcept>

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Silent abort: stops a command without any message.
class EAbort : public Error {
public:
    EAbort() : Error(QStringLiteral("Operation aborted")) {}
};

// A value could not be converted (variants, field values).
class EVariantError : public Error {
public:
    using Error::Error;
};

// Anything the database or the connection reports. The text never holds a password. An explained
// error leads with a sentence about its own cause (a wait past the limit, a full disk, a lost
// session): callers keep it as it is instead of leading with a sentence of their own.
class EDatabaseError : public Error {
public:
    explicit EDatabaseError(const QString &message, bool explained = false) : Error(message), m_explained(explained) {}
    bool explained() const { return m_explained; }

private:
    bool m_explained;
};

// The server did not answer within the wait limit ([banco] espera_maxima), or a statement or a lock
// waited past it. Trying again at once would only wait as long once more.
class EDatabaseTimeout : public EDatabaseError {
public:
    explicit EDatabaseTimeout(const QString &message) : EDatabaseError(message, true) {}
};

// The server ended the session (it restarted, an administrator ended the session, the network
// dropped): nothing about the login was wrong, and the next action connects again.
class EConnectionLost : public EDatabaseError {
public:
    explicit EConnectionLost(const QString &message, bool explained = true) : EDatabaseError(message, explained) {}
};

// Input/output failure of a file (log files, PDF output).
class EInOutError : public Error {
public:
    EInOutError(const QString &message, int code) : Error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};
