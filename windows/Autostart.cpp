#include "windows/Autostart.h"

#include "common/Translation.h"
#include "windows/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(const std::function<void(const QString&)>& showMessage, bool enable, const QString& reason)
{
    // What failed is translated; the reason stays the system's.
    if (showMessage)
        showMessage(Translate(enable ? QStringLiteral("Failed to make Tuck.in start when you log in")
                                     : QStringLiteral("Failed to stop Tuck.in starting when you log in"))
                    + QLatin1Char('\n') + reason);
    return false;
}

bool QueryAutostart(const QString& path, const QString& executablePath, const QString& appHomeArgument)
{
    const std::optional<DesktopEntryKeys> keys = ReadDesktopEntry(path);
    if (!keys)
        return false;
    if (DesktopEntryValue(*keys, QStringLiteral("Hidden")).value_or(QString()) == u"true" ||
        DesktopEntryValue(*keys, QStringLiteral("X-GNOME-Autostart-enabled")).value_or(QString()) == u"false")
        return false;
    const std::optional<QString> exec = DesktopEntryValue(*keys, QStringLiteral("Exec"));
    const std::optional<QStringList> arguments = exec ? ParseExecLine(*exec) : std::nullopt;
    return arguments && arguments->first() == executablePath && HomeArgumentOf(*arguments) == appHomeArgument;
}

} // namespace

QString AutostartFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart/tuckin.desktop");
}

bool SetAutostart(bool enable, bool query, const QString& executablePath, const QString& appHomeArgument,
                  const std::function<void(const QString&)>& showMessage)
{
    const QString path = AutostartFilePath();
    if (query)
        return QueryAutostart(path, executablePath, appHomeArgument);

    if (enable) {
        const QString folder = QFileInfo(path).absolutePath();
        errno = 0;
        if (!QDir().mkpath(folder)) {
            const int reason = errno != 0 ? errno : EACCES;
            return Fail(showMessage, true,
                        QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(reason))));
        }
        const DesktopEntryKeys keys{
            {QStringLiteral("Type"), QStringLiteral("Application")},
            {QStringLiteral("Name"), QStringLiteral("Tuck.in")},
            {QStringLiteral("Exec"), BuildExecLine(ProgramArguments(executablePath, appHomeArgument))},
            {QStringLiteral("Icon"), QStringLiteral("tuckin")},
            {QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true")},
        };
        QString error;
        if (!WriteDesktopEntry(path, keys, DesktopEntryWrite::Replace, 0644, &error))
            return Fail(showMessage, true, error);
        return true;
    }

    const QFileInfo entry(path);
    if (!entry.exists() || entry.size() == 0)
        return false;
    QFile file(path);
    if (!file.remove())
        return Fail(showMessage, false, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return true;
}
