#include "windows/DesktopShortcut.h"

#include "common/FileUtils.h"
#include "windows/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// The program answers at once; a hanging one must not hold the settings dialog for long.
constexpr int kAskTimeoutMs = 5000;

} // namespace

QString DesktopFolder()
{
    QString folder;
    QProcess ask;
    ask.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
    if (ask.waitForStarted(kAskTimeoutMs)) {
        if (ask.waitForFinished(kAskTimeoutMs) && ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0)
            folder = QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
        else
            ask.kill();
        ask.waitForFinished(kAskTimeoutMs);
    } else if (ask.error() == QProcess::FailedToStart) {
        folder = qEnvironmentVariable("XDG_DESKTOP_DIR");
        if (folder.isEmpty())
            folder = QDir::homePath() + QStringLiteral("/Desktop");
    }
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return QString();
    folder = QDir::cleanPath(folder);
    if (folder == QDir::cleanPath(QDir::homePath()))
        return QString();
    return folder;
}

bool CreateDesktopShortcut(const QString& executablePath, const QString& appHomeArgument)
{
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty())
        return false;
    const QFileInfo executable(executablePath);
    const QString path = WithTrailingSlash(desktop) + executable.fileName() + QStringLiteral(".desktop");
    if (ExistsNoFollow(path))
        return false;
    const DesktopEntryKeys keys{
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), QStringLiteral("Tuck.in")},
        {QStringLiteral("Comment"), QStringLiteral("Tuck.In")},
        {QStringLiteral("Exec"), BuildExecLine(ProgramArguments(executablePath, appHomeArgument))},
        {QStringLiteral("Path"), executable.absolutePath()},
        {QStringLiteral("Icon"), QStringLiteral("tuckin")},
    };
    // Made executable: file managers ask before running a launcher that is not.
    return WriteDesktopEntry(path, keys, DesktopEntryWrite::KeepExisting, 0755);
}
