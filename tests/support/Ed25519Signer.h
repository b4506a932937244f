#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/evp.h>

#include <memory>

// A throw-away Ed25519 key pair for signing test downloads, as the vendor signs its builds.
class Ed25519Signer {
public:
    Ed25519Signer()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    bool Ok() const { return m_key != nullptr; }

    // The public key as vendor.ini holds it: base64 of the 32 raw bytes.
    QString PublicKeyBase64() const
    {
        QByteArray raw(32, '\0');
        std::size_t size = std::size_t(raw.size());
        if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1)
            return {};
        raw.resize(qsizetype(size));
        return QString::fromLatin1(raw.toBase64());
    }

    // The 64 raw bytes of the signature of data.
    QByteArray Sign(const QByteArray& data) const
    {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        std::size_t size = std::size_t(signature.size());
        if (!m_key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                              reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())) != 1)
            return {};
        signature.resize(qsizetype(size));
        return signature;
    }

    // The manifest published beside a build (README.md, "Updates"): the build number and the
    // SHA-256 of bytes, then the signature of those lines.
    QByteArray Manifest(int build, const QByteArray& bytes) const
    {
        const QByteArray body = "tuckin-update-manifest 1\nbuild=" + QByteArray::number(build) + "\nsha256="
                                + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
        return body + "signature=" + Sign(body).toBase64() + '\n';
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};
