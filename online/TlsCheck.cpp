#include "online/TlsCheck.h"

#include <QDir>
#include <QFile>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// A bundle is usable when it holds at least one certificate OpenSSL can read.
bool HoldsCertificate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bundles are a few hundred KB; a huge file here is not a CA store.
    const QByteArray pem = file.read(8 * 1024 * 1024);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                            &X509_free);
    return certificate != nullptr;
}

bool FolderHoldsCertificate(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& entry : entries) {
        if (HoldsCertificate(entry.filePath()))
            return true;
    }
    return false;
}

} // namespace

bool LoadSslLibraries(const QString& caFile)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL) || !info->ssl_version)
        return false;
    if (!caFile.isEmpty())
        return HoldsCertificate(caFile);
    // libcurl's own default: the bundle file when it names one, else the hashed folder.
    if (info->cainfo)
        return HoldsCertificate(QString::fromLocal8Bit(info->cainfo));
    if (info->capath)
        return FolderHoldsCertificate(QString::fromLocal8Bit(info->capath));
    return false;
}
