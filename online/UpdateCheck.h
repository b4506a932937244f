#pragma once

#include "common/AppVersion.h"

#include <QByteArray>
#include <QString>

class VendorConfig;

// This build, compared with the site's version file.
inline constexpr int kBuildNumber = kAppBuildNumber;
inline constexpr const char* kVersionText = kAppVersionText;

// The names an update uses in the executable's own folder: the verified download, and the copy
// of it that runs as the updater.
inline constexpr char kNewVersionFileName[] = "newversion";
inline constexpr char kUpdaterFileName[] = "vku";
// A file of this size or less is no program (an error page, a cut-off transfer).
inline constexpr qint64 kEmptyFileBytes = 512;

// Where updates come from (vendor.ini): the site root, the build's path under it, the Ed25519
// key its signatures are checked against (base64 of 32 bytes) and an optional CA file to trust.
// The build's signature lies beside it with ".sig" appended: 64 raw bytes, or the same in base64
// text.
struct UpdateSource {
    QString site;
    QString buildPath;
    QString publicKey;
    QString caFile;

    QString VersionFileUrl() const;
    QString BuildUrl() const;
    QString SignatureUrl() const { return BuildUrl() + QStringLiteral(".sig"); }
};

UpdateSource UpdateSourceOf(const VendorConfig& vendor);

// The newest build number the version file names: its whole text, trimmed, is one decimal
// integer; anything else reads as -1 (not newer).
int ParseVersionFile(const QByteArray& text);

struct VersionCheck {
    bool reached = false; // the file arrived with status 200
    long status = 0;      // the server's answer; 0 when none arrived
    int newest = -1;      // ParseVersionFile of the file
    QString error;        // why the file was not read, in English

    bool Newer() const { return reached && newest > kBuildNumber; }
};

// Blocking: callers on the GUI thread run it through RunWhileWindowsPaint.
VersionCheck FetchVersionFile(const UpdateSource& source);

// Downloads the build into programFolder under a temporary name and accepts it only when it came
// with status 200, is larger than kEmptyFileBytes and carries a valid signature; then it gets
// its execute bit and becomes programFolder + "newversion" (replacing one left before). A
// rejected download leaves no file behind. Blocking, as FetchVersionFile.
bool DownloadVerifiedBuild(const UpdateSource& source, const QString& programFolder, QString* error);

// Ed25519 over data; publicKeyBase64 is the key as vendor.ini holds it, signature 64 raw bytes
// or their base64 text.
bool VerifyBuildSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyBase64,
                          QString* error);
