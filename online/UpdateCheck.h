#pragma once

#include "common/AppVersion.h"

#include <QByteArray>
#include <QString>

#include <optional>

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
// text (what builds before the manifest check). Its manifest lies beside it with ".manifest"
// appended (see ReadBuildManifest).
struct UpdateSource {
    QString site;
    QString buildPath;
    QString publicKey;
    QString caFile;

    QString VersionFileUrl() const;
    QString BuildUrl() const;
    QString SignatureUrl() const { return BuildUrl() + QStringLiteral(".sig"); }
    QString ManifestUrl() const { return BuildUrl() + QStringLiteral(".manifest"); }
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

// What the vendor signs of a build besides its bytes: its number. The signature of the bytes
// alone would let an old build be offered as a newer one.
struct BuildManifest {
    int build = -1;
    QByteArray sha256; // 32 raw bytes
};

// The manifest's text, UTF-8 with LF line ends, exactly these lines:
//   tuckin-update-manifest 1
//   build=<the build number, decimal>
//   sha256=<the SHA-256 of the build's bytes, 64 hex digits>
//   signature=<base64 of the Ed25519 signature of the three lines above, line ends included>
// Empty and why when the form is broken or the signature does not verify under the key.
std::optional<BuildManifest> ReadBuildManifest(const QByteArray& text, const QString& publicKeyBase64,
                                               QString* error);

// Downloads the build into programFolder under a temporary name and accepts it only when it came
// with status 200, is larger than kEmptyFileBytes, carries a valid signature, and its manifest
// verifies, names offeredBuild (the number the version file gave) which is newer than this
// build, and holds the SHA-256 of the bytes; then it gets its execute bit and becomes
// programFolder + "newversion" (replacing one left before). A rejected download leaves no file
// behind. Blocking, as FetchVersionFile.
bool DownloadVerifiedBuild(const UpdateSource& source, int offeredBuild, const QString& programFolder,
                           QString* error);

// Ed25519 over data; publicKeyBase64 is the key as vendor.ini holds it, signature 64 raw bytes
// or their base64 text.
bool VerifyBuildSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyBase64,
                          QString* error);
