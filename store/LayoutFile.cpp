#include "store/LayoutFile.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "common/StmCipher.h"

namespace {
QString LayoutPath(const QString& dataFolder)
{
    return WithTrailingSlash(dataFolder) + QLatin1String(kLayoutFileName);
}
} // namespace

bool SaveGridLayout(const QString& dataFolder, const QByteArray& layout, QString* error)
{
    return WritePrivateFile(LayoutPath(dataFolder), EncipherBytes(layout), error);
}

std::optional<QByteArray> RestoreGridLayout(const QString& dataFolder)
{
    QByteArray cipher;
    if (!ReadWholeFile(LayoutPath(dataFolder), &cipher))
        return std::nullopt;
    return DecipherBytes(cipher);
}
