#include "FuzzSupport.h"

#include "online/UpdateCheck.h"

#include <QRegularExpression>

#include <openssl/evp.h>

namespace {

// A key of this process's own, so that inputs can be signed as the vendor signs.
EVP_PKEY* Key()
{
    static EVP_PKEY* const key = [] {
        EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (!made)
            std::abort();
        return made;
    }();
    return key;
}

QString PublicKeyBase64()
{
    QByteArray raw(32, '\0');
    std::size_t size = std::size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(Key(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 || size != 32)
        std::abort();
    return QString::fromLatin1(raw.toBase64());
}

QByteArray Sign(const QByteArray& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    std::size_t size = std::size_t(signature.size());
    if (!context || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, Key()) != 1
        || EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())) != 1)
        std::abort();
    EVP_MD_CTX_free(context);
    return signature;
}

} // namespace

// Feeds bytes as the lines an update manifest signs, signed with the process's key: a manifest
// is read exactly when the lines have the one exact form, and it then says what they say. The
// bytes on their own, carrying no signature of that key, are never read as a manifest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString publicKey = PublicKeyBase64();
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("tuckin-update-manifest 1\nbuild=([0-9]{1,9})\nsha256=([0-9A-Fa-f]{64})\n")));
    const QByteArray lines = InputBytes(data, size);
    QString error;
    FUZZ_CHECK(!ReadBuildManifest(lines, publicKey, &error) && !error.isEmpty());

    const QByteArray signedText = lines + "signature=" + Sign(lines).toBase64() + '\n';
    const std::optional<BuildManifest> manifest = ReadBuildManifest(signedText, publicKey, &error);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(lines));
    // Latin-1 keeps every byte as one character, so only ASCII lines can match the form.
    FUZZ_CHECK(manifest.has_value() == match.hasMatch());
    if (manifest) {
        FUZZ_CHECK(manifest->build == match.captured(1).toInt());
        FUZZ_CHECK(manifest->sha256 == QByteArray::fromHex(match.captured(2).toLatin1()));
    }
    return 0;
}
