#include "common/SettingsFile.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/MessageSink.h"
#include "common/PrivateFiles.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "common/Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <exception>

namespace {

const QByteArray kUtf16LeMark("\xFF\xFE", 2);
const QByteArray kUtf16BeMark("\xFE\xFF", 2);
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // The mark is already cut off; a second one would be text.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString DecodeByByteOrderMark(const QByteArray& bytes)
{
    if (bytes.startsWith(kUtf16LeMark))
        return Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith(kUtf16BeMark))
        return Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith(kUtf8Mark))
        return Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    return Decode(QStringConverter::Utf8, bytes);
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

QStringList LoadSettingsText(const QString& path)
{
    QByteArray bytes;
    if (!QFileInfo(path).isFile() || !ReadWholeFile(path, &bytes) || bytes.isEmpty())
        return {};
    return SplitTextLines(DecodeByByteOrderMark(DecipherBytes(bytes)));
}

bool SaveSettingsText(const QStringList& lines, const QString& path, QString* error)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray plain = kUtf16LeMark + QByteArray(encoder.encode(text));
    return WritePrivateFile(path, EncipherBytes(plain), error);
}

bool SaveSettings(const QString& folder, const SettingsStore& store)
{
    QString error;
    try {
        if (SaveSettingsText(store.ToFileLines(), folder + QLatin1String(kSettingsFileName), &error))
            return true;
    } catch (const std::exception& failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    // The reason is the system's (path and errno text); only the fixed part is translated.
    ShowUserMessage(Translate(QStringLiteral("Failed to save the settings")) + QLatin1Char('\n') + error);
    return false;
}

QString GetWorkingFolder(const AppFolders& folders)
{
    SettingsStore bootstrap;
    bootstrap.SetFromFileLines(LoadSettingsText(folders.BootstrapSettingsFile()));
    const QString localFolder = folders.DefaultWorkingFolder();
    const QString folder = bootstrap.String(SettingKeys::CurrentWorkingFolder, localFolder);
    // A relative path would depend on the current directory of whoever started the program.
    if (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
        return localFolder;
    return WithTrailingSlash(folder);
}
