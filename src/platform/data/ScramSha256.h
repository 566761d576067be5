#pragma once
// The keys and proofs of SCRAM-SHA-256 (RFC 5802, RFC 7677), as the PostgreSQL stand-in checks the
// application role's password and as the library answers it. The server keeps the salt, the
// iteration count, StoredKey = SHA-256(ClientKey) and ServerKey, none of which enables the role by
// itself; the client proves the password with ClientKey XOR HMAC(StoredKey, AuthMessage), and the
// server proves that it holds the verifier with HMAC(ServerKey, AuthMessage).
#include <QByteArray>
#include <QString>

namespace ScramSha256 {
// Iteration counts a client accepts from a server: fewer makes a logged exchange cheap to guess
// from, more stalls the set-up (QPasswordDigestor takes about 1.4 us an iteration on a 2-core build
// machine).
constexpr int minimumIterations = 4096;
constexpr int maximumIterations = 2000000;
// What r213-hostdb writes: about 0.14 s of one core for each set-up here, 20 times the old 5,000.
constexpr int defaultIterations = 100000;

inline bool acceptableIterations(qint64 iterations)
{
    return iterations >= minimumIterations && iterations <= maximumIterations;
}

struct Keys {
    QByteArray clientKey; // HMAC(SaltedPassword, "Client Key")
    QByteArray storedKey; // SHA-256(ClientKey)
    QByteArray serverKey; // HMAC(SaltedPassword, "Server Key")
};

// SaltedPassword is PBKDF2-HMAC-SHA-256 of the password's UTF-8 bytes: the one costly step.
Keys derive(const QString &password, const QByteArray &salt, int iterations);

// The text both sides sign, in the shape of RFC 5802 with hex in place of base64:
// "n=<role in small letters>,r=<client nonce>,r=<client nonce><server nonce>,s=<salt>,i=<iterations>,
//  c=biws,r=<client nonce><server nonce>", nonces and salt as small-letter hex.
QByteArray authMessage(const QString &role, const QByteArray &clientNonce, const QByteArray &serverNonce,
                       const QByteArray &salt, int iterations);

// ClientKey XOR HMAC(StoredKey, AuthMessage).
QByteArray clientProof(const Keys &keys, const QByteArray &authMessage);
// HMAC(ServerKey, AuthMessage).
QByteArray serverSignature(const QByteArray &serverKey, const QByteArray &authMessage);

// Equal contents, compared in a time that does not depend on where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b);
} // namespace ScramSha256
