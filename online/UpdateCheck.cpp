#include "online/UpdateCheck.h"

#include "common/VendorConfig.h"
#include "online/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEd25519KeyBytes = 32;
constexpr int kEd25519SignatureBytes = 64;

QString WithTrailingSlash(QString text)
{
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

QString StatusError(const HttpResult& result)
{
    if (result.status != 0 && result.status != 200)
        return QStringLiteral("the server answered with status %1").arg(result.status);
    return result.error.isEmpty() ? QStringLiteral("the transfer failed") : result.error;
}

HttpLimits LimitsFor(const UpdateSource& source, qint64 maxBytes, long totalSeconds)
{
    HttpLimits limits;
    limits.caFile = source.caFile;
    limits.maxBytes = maxBytes;
    limits.totalTimeoutSeconds = totalSeconds;
    return limits;
}

// The signature as it came: 64 raw bytes, or their base64 text (with or without a line break).
QByteArray DecodeSignature(const QByteArray& body)
{
    if (body.size() == kEd25519SignatureBytes)
        return body;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == kEd25519SignatureBytes)
        return decoded.decoded;
    return {};
}

} // namespace

QString UpdateSource::VersionFileUrl() const
{
    return WithTrailingSlash(site) + QStringLiteral("version.txt");
}

QString UpdateSource::BuildUrl() const
{
    QString path = buildPath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return WithTrailingSlash(site) + path;
}

UpdateSource UpdateSourceOf(const VendorConfig& vendor)
{
    UpdateSource source;
    source.site = vendor.Text(VendorKeys::Site);
    source.buildPath = vendor.Text(VendorKeys::UpdateBuild);
    source.publicKey = vendor.Text(VendorKeys::UpdatePublicKey);
    source.caFile = vendor.Text(VendorKeys::CAFile);
    return source;
}

int ParseVersionFile(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return -1;
    for (const char c : trimmed) {
        if (c < '0' || c > '9')
            return -1;
    }
    return trimmed.toInt();
}

VersionCheck FetchVersionFile(const UpdateSource& source)
{
    VersionCheck check;
    const HttpResult result = HttpGet(source.VersionFileUrl(), LimitsFor(source, 64 * 1024, 60));
    check.status = result.status;
    // Only the file itself counts: another 2xx answer carries no version.
    if (!result.ok || result.status != 200) {
        check.error = StatusError(result);
        return check;
    }
    check.reached = true;
    check.newest = ParseVersionFile(result.body);
    return check;
}

bool VerifyBuildSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyBase64,
                          QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != kEd25519KeyBytes)
        return fail(QStringLiteral("the update key of vendor.ini is not an Ed25519 key"));
    const QByteArray raw = DecodeSignature(signature);
    if (raw.isEmpty())
        return fail(QStringLiteral("the signature is not an Ed25519 signature"));

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.decoded.constData()),
                                    std::size_t(key.decoded.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return fail(QStringLiteral("the signature cannot be checked"));
    // Ed25519 signs the message itself: no separate digest.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return fail(QStringLiteral("the signature cannot be checked"));
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.constData()),
                                          std::size_t(raw.size()),
                                          reinterpret_cast<const unsigned char*>(data.constData()),
                                          std::size_t(data.size()));
    if (verified != 1)
        return fail(QStringLiteral("the signature does not match the download"));
    return true;
}

bool DownloadVerifiedBuild(const UpdateSource& source, const QString& programFolder, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = WithTrailingSlash(programFolder);
    // Hidden and apart from the final name: nothing takes a half-checked file for the update.
    const QString partial = folder + QStringLiteral(".newversion.download");
    const QString target = folder + QLatin1String(kNewVersionFileName);
    // What an attempt cut short by the end of the program left (the transfer's own scratch
    // files are named after the partial one).
    const QDir programDir(folder);
    for (const QString& name : programDir.entryList({QStringLiteral(".newversion.download*")}, QDir::Files | QDir::Hidden))
        QFile::remove(programDir.filePath(name));

    const HttpResult download = HttpGetToFile(source.BuildUrl(), partial, LimitsFor(source, 1024LL * 1024 * 1024, 1800));
    const auto reject = [&](const QString& why) {
        QFile::remove(partial);
        return fail(why);
    };
    if (!download.ok || download.status != 200)
        return reject(QStringLiteral("%1: %2").arg(source.BuildUrl(), StatusError(download)));

    QFile file(partial);
    if (!file.open(QIODevice::ReadOnly))
        return reject(QStringLiteral("%1: %2").arg(partial, file.errorString()));
    if (file.size() <= kEmptyFileBytes)
        return reject(QStringLiteral("%1: the download is empty").arg(source.BuildUrl()));

    const HttpResult signature = HttpGet(source.SignatureUrl(), LimitsFor(source, 4096, 60));
    if (!signature.ok || signature.status != 200)
        return reject(QStringLiteral("%1: %2").arg(source.SignatureUrl(), StatusError(signature)));

    // The file is checked as it lies on disk, without a second copy in memory.
    uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return reject(QStringLiteral("%1: %2").arg(partial, file.errorString()));
    QString why;
    const bool valid = VerifyBuildSignature(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), file.size()),
                                            signature.body, source.publicKey, &why);
    file.unmap(bytes);
    file.close();
    if (!valid)
        return reject(QStringLiteral("%1: %2").arg(source.BuildUrl(), why));

    if (!QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser))
        return reject(QStringLiteral("%1: the file cannot be made executable").arg(partial));
    // rename(2) replaces a download left by an earlier attempt in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        return reject(QStringLiteral("%1: cannot be renamed to %2").arg(partial, target));
    return true;
}
