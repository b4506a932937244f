#include "platform/x11/XdgDesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// The mimeapps.list files, most important first.
QStringList MimeAppsLists()
{
    QStringList files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << folder + QStringLiteral("/mimeapps.list");
    return files;
}

// The entries a key names in one section of an ini-like file (";"-separated lists).
QStringList Entries(const QString& file, const QString& section, const QString& key)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&in);
    bool inSection = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == u'[' + section + u']';
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QString FindDesktopEntry(const QString& name)
{
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = folder + u'/' + name;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

QString XdgDesktopOpener::DefaultApplication(const QString& mimeType)
{
    for (const QString& list : MimeAppsLists()) {
        for (const QString& section : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
            for (const QString& entry : Entries(list, section, mimeType)) {
                if (!FindDesktopEntry(entry.trimmed()).isEmpty())
                    return entry.trimmed();
            }
        }
    }
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& entry : Entries(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"),
                                            mimeType)) {
            if (!FindDesktopEntry(entry.trimmed()).isEmpty())
                return entry.trimmed();
        }
    }
    return {};
}

bool XdgDesktopOpener::HasOpenCommand(const QString& path) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!DefaultApplication(type.name()).isEmpty())
        return true;
    for (const QString& alias : type.aliases()) {
        if (!DefaultApplication(alias).isEmpty())
            return true;
    }
    return false;
}

QStringList XdgDesktopOpener::ExecArguments(const QString& exec, const QString& path)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool started = false;
    bool fileGiven = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c == u'\\' && quoted && i + 1 < exec.size()) {
            current += exec.at(++i);
        } else if (c.isSpace() && !quoted) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == u'%' && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            if (code == u'%') {
                current += u'%';
            } else if (QStringLiteral("fFuU").contains(code)) {
                // The file is its own argument, never glued into another.
                current += path;
                fileGiven = true;
            }
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (started && !current.isEmpty())
        arguments << current;
    if (!fileGiven && !arguments.isEmpty())
        arguments << path;
    return arguments;
}

QStringList XdgDesktopOpener::CommandFor(const QString& desktopEntry, const QString& path)
{
    const QString file = FindDesktopEntry(desktopEntry);
    if (file.isEmpty())
        return {};
    const QStringList exec = Entries(file, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    return exec.isEmpty() ? QStringList() : ExecArguments(exec.join(u';'), path);
}

void XdgDesktopOpener::Open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void XdgDesktopOpener::OpenAsText(const QString& path)
{
    const QStringList command = CommandFor(DefaultApplication(QStringLiteral("text/plain")), path);
    if (command.isEmpty()) {
        Open(QUrl::fromLocalFile(path));
        return;
    }
    QProcess::startDetached(command.first(), command.mid(1));
}
