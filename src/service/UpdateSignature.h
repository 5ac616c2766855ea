#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures (RFC 8032, libsodium's crypto_sign_detached form) over a whole
// file or a manifest. The service's operator signs each release with the private key; every
// installation holds the public key, base64 of its raw 32 bytes, in its settings.
namespace UpdateSignature {

// The raw 64 bytes of a signature are kept beside the program under this suffix.
inline constexpr const char *suffix = ".sig";
// A signature file holds one signature: larger files are not downloaded.
inline constexpr qint64 maxBytes = 64;

// True only when `signatureFile` holds exactly one signature by `publicKeyBase64` over the
// whole of `programFile`. A missing or malformed key, file or signature gives false.
bool verify(const QString &programFile, const QString &signatureFile,
            const QString &publicKeyBase64);

// The signature of `programFile` by a 64-byte libsodium secret key; empty on failure.
QByteArray sign(const QString &programFile, const QByteArray &secretKey);

// The same over bytes held in memory, such as a manifest.
bool verifyBytes(const QByteArray &message, const QByteArray &signature,
                 const QString &publicKeyBase64);
// The contents of a small `file` (a manifest) when `signatureFile` holds a signature by
// `publicKeyBase64` over them; nothing otherwise.
std::optional<QByteArray> verifiedContents(const QString &file, const QString &signatureFile,
                                           const QString &publicKeyBase64);
QByteArray signBytes(const QByteArray &message, const QByteArray &secretKey);

struct KeyPair {
    QByteArray secretKey;    // 64 bytes, raw
    QString publicKeyBase64; // what the settings' update/public_key holds
};
KeyPair makeKeyPair();

} // namespace UpdateSignature
