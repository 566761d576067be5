#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(salt);
    sha.addData(secret);
    QByteArray digest = sha.result();
    // Each round folds the previous digest back in, so guessing costs as many rounds as checking.
    for (int i = 1; i < iterations; ++i) {
        sha.reset();
        sha.addData(digest);
        sha.addData(salt);
        sha.addData(secret);
        digest = sha.result();
    }
    return digest;
}

PasswordHash PasswordHash::create(const QString &password, int iterations)
{
    PasswordHash h;
    h.salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.salt.data()), h.salt.size() / 4);
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool PasswordHash::matches(const QString &password) const
{
    if (iterations <= 0 || hash.isEmpty())
        return false;
    const QByteArray candidate = derive(password, salt, iterations);
    if (candidate.size() != hash.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned char>(candidate.at(i) ^ hash.at(i));
    return diff == 0;
}
