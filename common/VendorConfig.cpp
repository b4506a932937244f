#include "common/VendorConfig.h"

#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <QFileInfo>

#include <iterator>

VendorConfig::VendorConfig()
{
    m_values.reserve(std::size(VendorKeys::kAll));
    for (const VendorKey& key : VendorKeys::kAll) {
        Value value;
        if (key.type == VendorValueType::Text)
            value.text = QString::fromUtf8(key.defaultText.data(), qsizetype(key.defaultText.size()));
        else
            value.integer = key.defaultInteger;
        m_values.push_back(value);
    }
}

std::size_t VendorConfig::IndexOf(const VendorKey& key)
{
    const auto* begin = std::begin(VendorKeys::kAll);
    Q_ASSERT(&key >= begin && &key < std::end(VendorKeys::kAll));
    return std::size_t(&key - begin);
}

QString VendorConfig::Text(const VendorKey& key) const
{
    Q_ASSERT(key.type == VendorValueType::Text);
    return m_values[IndexOf(key)].text;
}

qint64 VendorConfig::Integer(const VendorKey& key) const
{
    Q_ASSERT(key.type == VendorValueType::Integer);
    return m_values[IndexOf(key)].integer;
}

StmKey VendorConfig::CipherKey() const
{
    // The loader keeps each value within 0..65535.
    return StmKey{std::uint16_t(Integer(VendorKeys::CipherStartKey)),
                  std::uint16_t(Integer(VendorKeys::CipherMultiplier)),
                  std::uint16_t(Integer(VendorKeys::CipherAddend))};
}

VendorConfig LoadVendorConfig(const QString& appHome)
{
    VendorConfig config;
    const QString path = appHome + QLatin1String(kVendorConfigFileName);
    if (!QFileInfo::exists(path))
        return config;
    QByteArray bytes;
    QString error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        config.m_warnings.append(QStringLiteral("%1: %2").arg(path, error));
        return config;
    }

    SettingsStore ini;
    ini.SetFromLines(SplitTextLines(DecodeByByteOrderMark(bytes)));
    for (const VendorKey& key : VendorKeys::kAll) {
        if (!ini.ValueExists(key.Section(), key.Name()))
            continue;
        const QString text = ini.ReadString(key.Section(), key.Name(), QString());
        VendorConfig::Value& value = config.m_values[VendorConfig::IndexOf(key)];
        if (key.type == VendorValueType::Text) {
            value.text = text;
            continue;
        }
        const std::optional<qint64> number = ParseSettingInteger(text);
        if (number && *number >= key.minimum && *number <= key.maximum) {
            value.integer = *number;
            continue;
        }
        config.m_warnings.append(QStringLiteral("%1: [%2] %3=%4 is not a number from %5 to %6; "
                                                "the default %7 is used")
                                     .arg(path, key.Section(), key.Name(), text,
                                          QString::number(key.minimum),
                                          QString::number(key.maximum),
                                          QString::number(key.defaultInteger)));
    }
    return config;
}
