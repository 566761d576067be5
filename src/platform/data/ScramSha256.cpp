/*
 * Computes the keys and proofs of a SCRAM-SHA-256 style login from a password. derive stretches
 * the password with PBKDF2-HMAC-SHA256 into 32 bytes and derives the client, stored and server
 * keys from them. authMessage builds the text that both sides sign, clientProof and
 * serverSignature sign it, and sameBytes compares a received value with the expected one.
 */
#include "platform/data/ScramSha256.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>

namespace ScramSha256 {
namespace {
QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}
} // namespace

Keys derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray salted =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    Keys k;
    // The stored key is the SHA-256 hash of the client key, and the server key is a second HMAC of
    // the salted password.
    k.clientKey = hmac(salted, QByteArrayLiteral("Client Key"));
    k.storedKey = QCryptographicHash::hash(k.clientKey, QCryptographicHash::Sha256);
    k.serverKey = hmac(salted, QByteArrayLiteral("Server Key"));
    return k;
}

QByteArray authMessage(const QString &role, const QByteArray &clientNonce, const QByteArray &serverNonce,
                       const QByteArray &salt, int iterations)
{
    const QByteArray client = clientNonce.toHex();
    const QByteArray both = client + serverNonce.toHex();
    // Nonces and salt go in as hex and the role in lower case; the combined nonce is the client's
    // hex followed by the server's.
    return "n=" + role.toLower().toUtf8() + ",r=" + client + ",r=" + both + ",s=" + salt.toHex() + ",i="
           + QByteArray::number(iterations) + ",c=biws,r=" + both;
}

QByteArray clientProof(const Keys &keys, const QByteArray &authMessage)
{
    QByteArray proof = hmac(keys.storedKey, authMessage);
    // XOR byte by byte with the client key; both are 32-byte SHA-256 outputs, so the indexes line
    // up.
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof.at(i) ^ keys.clientKey.at(i));
    return proof;
}

QByteArray serverSignature(const QByteArray &serverKey, const QByteArray &authMessage)
{
    return hmac(serverKey, authMessage);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Every byte is examined whatever the first difference is, so the time taken does not depend
    // on where the inputs differ.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}
} // namespace ScramSha256
