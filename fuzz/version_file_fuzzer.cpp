#include "FuzzSupport.h"

#include "online/UpdateCheck.h"

// Feeds bytes as the site's version file: a number comes only from a text that is one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const int newest = ParseVersionFile(bytes);
    FUZZ_CHECK(newest >= -1);
    if (newest >= 0) {
        bool number = false;
        FUZZ_CHECK(bytes.trimmed().toLongLong(&number) == newest && number);
        FUZZ_CHECK(!bytes.trimmed().startsWith('+') && !bytes.trimmed().startsWith('-'));
    }
    return 0;
}
