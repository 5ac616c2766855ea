/*
 * Checks and makes detached Ed25519 signatures with libsodium, over a whole file or over bytes in
 * memory. File entry points map the file through MappedFile, and byte entry points pass the
 * array's bytes through bytesOf. Both end in verifyData or signData, which hold the checks on key
 * and signature size. verifiedContents returns exactly the bytes it verified, so its caller never
 * parses a second read of the file. Signing and checking go through sodiumReady first, and give
 * false or empty when libsodium cannot start.
 */
#include "service/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace {

// sodium_init runs once, on the first call, and the static keeps its result, so a failed start
// makes every later call false too.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The whole file, mapped rather than copied: an update program may be large.
class MappedFile {
public:
    // A file that cannot be opened, or whose mapping fails, leaves data_ null and ok() false. An
    // empty file cannot be mapped, so data_ points at empty_ with size 0, and the empty message
    // can still be verified or signed.
    explicit MappedFile(const QString &path) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            return;
        size_ = file_.size();
        data_ = size_ > 0 ? file_.map(0, size_) : reinterpret_cast<uchar *>(&empty_);
    }
    bool ok() const { return data_ != nullptr; }
    const unsigned char *data() const { return data_; }
    unsigned long long size() const { return static_cast<unsigned long long>(size_); }

private:
    QFile file_;
    qint64 size_ = 0;
    uchar *data_ = nullptr;
    char empty_ = 0;
};

} // namespace

namespace UpdateSignature {

namespace {

bool verifyData(const unsigned char *data, unsigned long long size, const QByteArray &signature,
                const QString &publicKeyBase64)
{
    // trimmed drops whitespace such as a line end from the setting. Any character outside base64
    // fails the decoding, and the decoded key must then be exactly 32 bytes and the signature
    // exactly 64.
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!sodiumReady() || !key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()), data, size,
               reinterpret_cast<const unsigned char *>(key.decoded.constData())) == 0;
}

QByteArray signData(const unsigned char *data, unsigned long long size, const QByteArray &secretKey)
{
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, data, size,
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

// The signature file must hold exactly 64 bytes, and its size is checked before anything is read
// or mapped.
bool verify(const QString &programFile, const QString &signatureFile,
            const QString &publicKeyBase64)
{
    QFile sigFile(signatureFile);
    if (!sigFile.open(QIODevice::ReadOnly) || sigFile.size() != crypto_sign_BYTES)
        return false;
    const QByteArray signature = sigFile.readAll();
    const MappedFile program(programFile);
    return program.ok() && verifyData(program.data(), program.size(), signature, publicKeyBase64);
}

QByteArray sign(const QString &programFile, const QByteArray &secretKey)
{
    const MappedFile program(programFile);
    return program.ok() ? signData(program.data(), program.size(), secretKey) : QByteArray();
}

bool verifyBytes(const QByteArray &message, const QByteArray &signature,
                 const QString &publicKeyBase64)
{
    return verifyData(bytesOf(message), unsigned(message.size()), signature, publicKeyBase64);
}

std::optional<QByteArray> verifiedContents(const QString &file, const QString &signatureFile,
                                           const QString &publicKeyBase64)
{
    QFile message(file), signature(signatureFile);
    if (!message.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = message.readAll();
    if (!verifyBytes(text, signature.readAll(), publicKeyBase64))
        return std::nullopt;
    return text;
}

QByteArray signBytes(const QByteArray &message, const QByteArray &secretKey)
{
    return signData(bytesOf(message), unsigned(message.size()), secretKey);
}

// When libsodium cannot start, both halves of the pair are empty.
KeyPair makeKeyPair()
{
    if (!sodiumReady())
        return {};
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
    return {secretKey, QString::fromLatin1(publicKey.toBase64())};
}

} // namespace UpdateSignature
