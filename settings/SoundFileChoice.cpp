#include "settings/SoundFileChoice.h"

#include "common/BackgroundWork.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool HasFolderPart(const QString& text)
{
    return text.contains(u'/');
}

bool IsSoundFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// Every .mp3 and .wav file directly in the folder except the one to keep. A file that cannot be
// deleted stays; the new sound is in place already, so nothing is lost by it.
void DeleteOtherSoundFiles(const QString& dataFolder, const QString& keepName)
{
    const QDir folder(dataFolder);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.fileName() == keepName || !IsSoundFileName(entry.fileName()))
            continue;
        QFile::remove(entry.filePath());
    }
}

} // namespace

QString SoundFilePath(const QString& fieldText, const QString& dataFolder)
{
    const QString text = fieldText.trimmed();
    if (text.isEmpty())
        return {};
    if (HasFolderPart(text))
        return text;
    return WithTrailingSlash(dataFolder) + text;
}

void StoreSoundFileChoice(const QString& fieldText, const QString& dataFolder, SettingsStore& settings)
{
    const QString text = fieldText.trimmed();
    const QString path = SoundFilePath(text, dataFolder);
    const QFileInfo source(path);
    if (text.isEmpty() || !source.isFile()) {
        settings.SetString(SettingKeys::SoundFile, QString());
        settings.SetBool(SettingKeys::PlaySound, false);
        return;
    }
    if (!HasFolderPart(text))
        return; // already the data folder's own file

    const QString name = source.fileName();
    const QString folder = WithTrailingSlash(dataFolder);
    // Chosen from the data folder itself: deleting the old sounds first would delete it.
    if (CanonicalFolder(source.absolutePath()) == CanonicalFolder(folder)) {
        DeleteOtherSoundFiles(folder, name);
        settings.SetString(SettingKeys::SoundFile, name);
        return;
    }

    // The file's content, also when the chosen path is a link to it.
    const QString content = source.canonicalFilePath().isEmpty() ? path : source.canonicalFilePath();
    const QString scratch = FreeScratchPath(folder, QStringLiteral(".part"));
    QString error;
    bool copied = false;
    RunWhileWindowsPaint([&] { copied = CopyFileNoFollow(content, scratch, &error, CopyMode::Private); });
    if (!copied) {
        QFile::remove(scratch);
        throw SoundFileError(QStringLiteral("The sound file %1 could not be copied into %2: %3")
                                 .arg(path, folder, error)
                                 .toStdString());
    }
    // rename() replaces a file of the same name in one step.
    const QString target = folder + name;
    if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(scratch);
        throw SoundFileError(
            QStringLiteral("The sound file %1 could not be put into %2: %3").arg(path, folder, reason).toStdString());
    }
    DeleteOtherSoundFiles(folder, name);
    settings.SetString(SettingKeys::SoundFile, name);
}
