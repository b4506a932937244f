#include "online/UpdateCheck.h"

#include "common/VendorConfig.h"
#include "online/HttpClient.h"
#include "online/VendorSite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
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
    // A failed transfer says why itself (a status, a refused redirect, a certificate); another
    // success than 200 is named here.
    if (!result.ok)
        return result.error.isEmpty() ? QStringLiteral("the transfer failed") : result.error;
    return QStringLiteral("the server answered with status %1").arg(result.status);
}

HttpLimits LimitsFor(const UpdateSource& source, qint64 maxBytes, long totalSeconds)
{
    return VendorSite{source.site, source.caFile}.Limits(maxBytes, totalSeconds);
}

constexpr char kManifestHead[] = "tuckin-update-manifest 1";
constexpr qint64 kMaxManifestBytes = 16 * 1024;

// Empty when signature (64 raw bytes) is message's under the key; otherwise why, with mismatch
// as the text for a signature that does not verify.
QString Ed25519Refusal(const QByteArray& message, const QByteArray& signature, const QString& publicKeyBase64,
                       const QString& mismatch)
{
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != kEd25519KeyBytes)
        return QStringLiteral("the update key of vendor.ini is not an Ed25519 key");
    if (signature.size() != kEd25519SignatureBytes)
        return QStringLiteral("the signature is not an Ed25519 signature");

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.decoded.constData()),
                                    std::size_t(key.decoded.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return QStringLiteral("the signature cannot be checked");
    // Ed25519 signs the message itself: no separate digest.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return QStringLiteral("the signature cannot be checked");
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                          std::size_t(signature.size()),
                                          reinterpret_cast<const unsigned char*>(message.constData()),
                                          std::size_t(message.size()));
    return verified == 1 ? QString() : mismatch;
}

bool AllOf(const QByteArray& text, int (*test)(int))
{
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// The value of the line "name=value"; null when the line is another.
QByteArray ValueOf(const QByteArray& line, const char* name)
{
    const QByteArray prefix = QByteArray(name) + '=';
    return line.startsWith(prefix) ? line.mid(prefix.size()) : QByteArray();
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
    const VendorSite site = VendorSiteOf(vendor);
    UpdateSource source;
    source.site = site.root;
    source.buildPath = vendor.Text(VendorKeys::UpdateBuild);
    source.publicKey = vendor.Text(VendorKeys::UpdatePublicKey);
    source.caFile = site.caFile;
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
    // An undecodable signature comes back empty and is named as such (unless the key is wrong).
    const QString why = Ed25519Refusal(data, DecodeSignature(signature), publicKeyBase64,
                                       QStringLiteral("the signature does not match the download"));
    if (error)
        *error = why;
    return why.isEmpty();
}

std::optional<BuildManifest> ReadBuildManifest(const QByteArray& text, const QString& publicKeyBase64,
                                               QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<BuildManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString broken = QStringLiteral("the manifest is not a build manifest");
    const qsizetype signatureLine = text.indexOf("\nsignature=");
    if (signatureLine < 0)
        return fail(broken);
    // What is signed: every line before the signature's, with its line end.
    const QByteArray signedPart = text.left(signatureLine + 1);
    QByteArray signature = ValueOf(text.mid(signatureLine + 1), "signature");
    if (signature.endsWith('\n'))
        signature.chop(1);
    const QList<QByteArray> lines = signedPart.split('\n');
    if (lines.size() != 4 || lines.at(0) != kManifestHead || !lines.at(3).isEmpty())
        return fail(broken);
    const QByteArray build = ValueOf(lines.at(1), "build");
    const QByteArray digest = ValueOf(lines.at(2), "sha256");
    if (build.isEmpty() || build.size() > 9 || !AllOf(build, &isdigit) || digest.size() != 64
        || !AllOf(digest, &isxdigit))
        return fail(broken);
    const QByteArray::FromBase64Result rawSignature =
        QByteArray::fromBase64Encoding(signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!rawSignature || rawSignature.decoded.size() != kEd25519SignatureBytes)
        return fail(QStringLiteral("the manifest's signature is not an Ed25519 signature"));
    const QString why = Ed25519Refusal(signedPart, rawSignature.decoded, publicKeyBase64,
                                       QStringLiteral("the manifest's signature does not match it"));
    if (!why.isEmpty())
        return fail(why);
    BuildManifest manifest;
    manifest.build = build.toInt();
    manifest.sha256 = QByteArray::fromHex(digest);
    return manifest;
}

bool DownloadVerifiedBuild(const UpdateSource& source, int offeredBuild, const QString& programFolder,
                           QString* error)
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

    // The manifest first: it is small, and a build it does not vouch for is not worth fetching.
    if (offeredBuild <= kBuildNumber)
        return fail(QStringLiteral("build %1 is not newer than this build %2").arg(offeredBuild).arg(kBuildNumber));
    const HttpResult manifestFile = HttpGet(source.ManifestUrl(), LimitsFor(source, kMaxManifestBytes, 60));
    if (!manifestFile.ok || manifestFile.status != 200)
        return fail(QStringLiteral("%1: %2").arg(source.ManifestUrl(), StatusError(manifestFile)));
    QString manifestError;
    const std::optional<BuildManifest> manifest = ReadBuildManifest(manifestFile.body, source.publicKey, &manifestError);
    if (!manifest)
        return fail(QStringLiteral("%1: %2").arg(source.ManifestUrl(), manifestError));
    // A build signed long ago stays validly signed; only its manifest says which one it is.
    if (manifest->build != offeredBuild)
        return fail(QStringLiteral("%1: the manifest names build %2, but the version file offers build %3")
                        .arg(source.ManifestUrl())
                        .arg(manifest->build)
                        .arg(offeredBuild));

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
    const QByteArray mapped = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), file.size());
    QString why;
    const bool valid = VerifyBuildSignature(mapped, signature.body, source.publicKey, &why);
    const bool listed = QCryptographicHash::hash(mapped, QCryptographicHash::Sha256) == manifest->sha256;
    file.unmap(bytes);
    file.close();
    if (!valid)
        return reject(QStringLiteral("%1: %2").arg(source.BuildUrl(), why));
    if (!listed)
        return reject(QStringLiteral("%1: the download's SHA-256 is not the one its manifest names").arg(source.BuildUrl()));

    if (!QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser))
        return reject(QStringLiteral("%1: the file cannot be made executable").arg(partial));
    // rename(2) replaces a download left by an earlier attempt in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        return reject(QStringLiteral("%1: cannot be renamed to %2").arg(partial, target));
    return true;
}
