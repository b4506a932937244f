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

// Every key of vendor.ini with its default; a new key is one more line.
inline constexpr VendorKey kAll[] = {
    {kCipher, "StartKey", VendorValueType::Integer, "", kDefaultStmKey.startKey, 0, 0xFFFF},
    {kCipher, "Multiplier", VendorValueType::Integer, "", kDefaultStmKey.multiplier, 0, 0xFFFF},
    {kCipher, "Addend", VendorValueType::Integer, "", kDefaultStmKey.addend, 0, 0xFFFF},
    {kVendor, "Site", VendorValueType::Text, "https://tuck.in/"},
    {kVendor, "FAQ", VendorValueType::Text, "https://tuck.in/faq.html"},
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
