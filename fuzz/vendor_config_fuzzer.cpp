#include "FuzzSupport.h"

#include "common/VendorConfig.h"

// Feeds bytes as the installation's vendor.ini: every key must read within its range, and the
// cipher key must be one the cipher accepts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString home = FreshFolder(QStringLiteral("home"));
    WriteScratchFile(home + QLatin1String(kVendorConfigFileName), InputBytes(data, size));
    const VendorConfig config = LoadVendorConfig(home);
    for (const VendorKey& key : VendorKeys::kAll) {
        if (key.type == VendorValueType::Integer) {
            const qint64 value = config.Integer(key);
            FUZZ_CHECK(value >= key.minimum && value <= key.maximum);
        } else {
            config.Text(key);
        }
    }
    const QByteArray sample = QByteArrayLiteral("[General Settings]\nLanguage=English\n");
    FUZZ_CHECK(DecipherBytes(EncipherBytes(sample, config.CipherKey()), config.CipherKey()) == sample);
    return 0;
}
