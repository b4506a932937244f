#pragma once

#include "common/StmCipher.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string_view>
#include <vector>

// The installation's own configuration: "vendor.ini" in the app home, plain UTF-8 INI text read
// by the same rules as the settings. Every key has a default, so the file may be missing.

enum class VendorValueType { Text, Integer };

struct VendorKey {
    std::string_view section;
    std::string_view name;
    VendorValueType type;
    std::string_view defaultText;  // Text keys
    qint64 defaultInteger = 0;     // Integer keys
    qint64 minimum = 0;            // Integer keys: the accepted range
    qint64 maximum = 0;

    QString Section() const { return QString::fromLatin1(section.data(), qsizetype(section.size())); }
    QString Name() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
};

namespace VendorKeys {

inline constexpr std::string_view kCipher = "Cipher";
inline constexpr std::string_view kVendor = "Vendor";
inline constexpr std::string_view kUpdate = "Update";
inline constexpr std::string_view kReports = "Reports";
inline constexpr std::string_view kSharing = "Sharing";

// Every key of vendor.ini with its default; a new key is one more line.
inline constexpr VendorKey kAll[] = {
    {kCipher, "StartKey", VendorValueType::Integer, "", kDefaultStmKey.startKey, 0, 0xFFFF},
    {kCipher, "Multiplier", VendorValueType::Integer, "", kDefaultStmKey.multiplier, 0, 0xFFFF},
    {kCipher, "Addend", VendorValueType::Integer, "", kDefaultStmKey.addend, 0, 0xFFFF},
    {kVendor, "Site", VendorValueType::Text, "https://tuck.in/"},
    {kVendor, "FAQ", VendorValueType::Text, "https://tuck.in/faq.html"},
    {kVendor, "Support", VendorValueType::Text, "support@tuck.in"},
    // A CA bundle trusted for the vendor's and the network's servers instead of the system's.
    {kVendor, "CAFile", VendorValueType::Text, ""},
    // The Linux build under the site root; its signature is the same path + ".sig".
    {kUpdate, "Build", VendorValueType::Text, "linux64/tuckin"},
    // Ed25519, 32 bytes in base64; signatures of the build are checked against it.
    {kUpdate, "PublicKey", VendorValueType::Text, "Vpl0MOB9mmrp2c2bj7kqeOjkkbg3emTYAtgw7SO0LEU="},
    // The crash reporter's own mail account; reports go only over TLS.
    {kReports, "Server", VendorValueType::Text, "mail.tuck.in"},
    {kReports, "Port", VendorValueType::Integer, "", 465, 1, 65535},
    {kReports, "ImplicitTls", VendorValueType::Integer, "", 1, 0, 1},
    {kReports, "User", VendorValueType::Text, "reports@tuck.in"},
    {kReports, "Pass", VendorValueType::Text, ""},
    {kSharing, "AppId", VendorValueType::Text, ""},
    {kSharing, "AppSecret", VendorValueType::Text, ""},
    {kSharing, "WebHost", VendorValueType::Text, "https://www.facebook.com"},
    {kSharing, "ApiHost", VendorValueType::Text, "https://graph.facebook.com"},
    {kSharing, "RedirectPage", VendorValueType::Text, "https://www.facebook.com/connect/login_success.html"},
};

consteval const VendorKey& Find(std::string_view section, std::string_view name)
{
    for (const VendorKey& key : kAll) {
        if (key.section == section && key.name == name)
            return key;
    }
    throw "no such key in VendorKeys::kAll";
}

inline constexpr const VendorKey& CipherStartKey = Find(kCipher, "StartKey");
inline constexpr const VendorKey& CipherMultiplier = Find(kCipher, "Multiplier");
inline constexpr const VendorKey& CipherAddend = Find(kCipher, "Addend");
inline constexpr const VendorKey& Site = Find(kVendor, "Site");
inline constexpr const VendorKey& Faq = Find(kVendor, "FAQ");
inline constexpr const VendorKey& Support = Find(kVendor, "Support");
inline constexpr const VendorKey& CAFile = Find(kVendor, "CAFile");
inline constexpr const VendorKey& UpdateBuild = Find(kUpdate, "Build");
inline constexpr const VendorKey& UpdatePublicKey = Find(kUpdate, "PublicKey");
inline constexpr const VendorKey& ReportServer = Find(kReports, "Server");
inline constexpr const VendorKey& ReportPort = Find(kReports, "Port");
inline constexpr const VendorKey& ReportImplicitTls = Find(kReports, "ImplicitTls");
inline constexpr const VendorKey& ReportUser = Find(kReports, "User");
inline constexpr const VendorKey& ReportPass = Find(kReports, "Pass");
inline constexpr const VendorKey& SharingAppId = Find(kSharing, "AppId");
inline constexpr const VendorKey& SharingAppSecret = Find(kSharing, "AppSecret");
inline constexpr const VendorKey& SharingWebHost = Find(kSharing, "WebHost");
inline constexpr const VendorKey& SharingApiHost = Find(kSharing, "ApiHost");
inline constexpr const VendorKey& SharingRedirectPage = Find(kSharing, "RedirectPage");

} // namespace VendorKeys

class VendorConfig {
public:
    // Every key at its default.
    VendorConfig();

    QString Text(const VendorKey& key) const;
    qint64 Integer(const VendorKey& key) const;

    // The key of the .stm files; the program passes it to SetActiveStmKey at start-up.
    StmKey CipherKey() const;

    // One line per value of the file that was refused (its default is used instead), and one
    // when the file exists but cannot be read. Loading shows nothing itself: start-up decides.
    const QStringList& Warnings() const { return m_warnings; }

private:
    friend VendorConfig LoadVendorConfig(const QString& appHome);

    struct Value {
        QString text;
        qint64 integer = 0;
    };

    static std::size_t IndexOf(const VendorKey& key);

    std::vector<Value> m_values; // parallel to VendorKeys::kAll
    QStringList m_warnings;
};

inline constexpr char kVendorConfigFileName[] = "vendor.ini";

// Reads appHome + "vendor.ini"; a missing file gives the defaults without a warning.
VendorConfig LoadVendorConfig(const QString& appHome);
