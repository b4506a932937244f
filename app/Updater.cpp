#include "app/Updater.h"

#include "app/AppStartup.h"
#include "app/CommandLine.h"
#include "online/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The folder of a path, resolved through links, with the file name kept as given.
QString CanonicalFolderOf(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}

// The state letter of /proc/PID/stat: 'Z' for a process that ended but was not yet reaped.
char ProcessState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold anything; the state follows the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '\0';
}

} // namespace

QStringList UpdaterArguments(qint64 pid, const QString& target, const QString& home)
{
    QStringList arguments;
    if (!home.isEmpty())
        arguments << QStringLiteral("--home") << home;
    arguments << QStringLiteral("--replace") << QString::number(pid) << target;
    return arguments;
}

std::optional<UpdaterJob> ValidateUpdaterJob(const QString& updaterPath, qint64 pid, const QString& target,
                                             const QString& home, QString* error)
{
    const auto refuse = [error](const QString& why) -> std::optional<UpdaterJob> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (pid <= 1 || pid == qint64(QCoreApplication::applicationPid()))
        return refuse(QStringLiteral("%1 is not the process of a program to replace").arg(pid));
    const QString ownFolder = CanonicalFolderOf(updaterPath);
    if (ownFolder.isEmpty() || !QFileInfo(target).isAbsolute() || CanonicalFolderOf(target) != ownFolder)
        return refuse(QStringLiteral("%1 is not a program in the updater's folder %2").arg(target, ownFolder));
    // The updater and the download are never what gets replaced.
    const QString name = QFileInfo(target).fileName();
    if (name.isEmpty() || IsUpdaterExecutable(target) || name.toLower() == QLatin1String(kNewVersionFileName)
        || name.startsWith(QLatin1Char('.')))
        return refuse(QStringLiteral("%1 cannot be replaced by an update").arg(target));
    const QFileInfo existing(target);
    if (existing.exists() && (!existing.isFile() || existing.isSymLink()))
        return refuse(QStringLiteral("%1 is not a program file").arg(target));
    UpdaterJob job;
    job.pid = pid;
    job.target = ownFolder + QLatin1Char('/') + name;
    job.newVersion = ownFolder + QLatin1Char('/') + QLatin1String(kNewVersionFileName);
    job.home = home;
    return job;
}

bool ProcessStillRuns(qint64 pid, const QString& executable)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    if (ProcessState(pid) == 'Z')
        return false;
    // The id may have gone to another program meanwhile; the old one ran the target.
    const QString running = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!running.isEmpty() && !executable.isEmpty()) {
        const QString stripped = running.endsWith(QLatin1String(" (deleted)")) ? running.chopped(10) : running;
        if (stripped != executable && stripped != QFileInfo(executable).canonicalFilePath())
            return false;
    }
    return true;
}

UpdaterStep UpdaterTick(const UpdaterJob& job, int tick, QString* error, const StartDetached& start)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return UpdaterStep::Failed;
    };
    if (ProcessStillRuns(job.pid, job.target)) {
        if (tick + 1 < kUpdaterMaxTicks)
            return UpdaterStep::Waiting;
        return fail(QStringLiteral("Tuck.in (process %1) did not end; %2 was left as it was").arg(job.pid).arg(job.target));
    }
    const QFileInfo download(job.newVersion);
    if (!download.isFile() || download.size() <= kEmptyFileBytes)
        return fail(QStringLiteral("%1 is missing or empty; %2 was left as it was").arg(job.newVersion, job.target));
    // The download was kept private until it was checked; the program file it becomes keeps
    // what the replaced one allowed (other users of a shared install start it too), though
    // never a set-id bit: an update grants no rights.
    struct stat replaced {};
    if (::stat(QFile::encodeName(job.target).constData(), &replaced) == 0
        && ::chmod(QFile::encodeName(job.newVersion).constData(), replaced.st_mode & 0777) != 0) {
        const int code = errno;
        return fail(QStringLiteral("%1 could not be given the mode of %2: %3")
                        .arg(job.newVersion, job.target, QString::fromLocal8Bit(std::strerror(code))));
    }
    // One step in the same folder: the program file is always either the old or the new one.
    if (std::rename(QFile::encodeName(job.newVersion).constData(), QFile::encodeName(job.target).constData()) != 0) {
        const int code = errno;
        return fail(QStringLiteral("%1 could not replace %2: %3")
                        .arg(job.newVersion, job.target, QString::fromLocal8Bit(std::strerror(code))));
    }
    // Directly, not through the desktop's opener, and with the same home.
    const QStringList arguments = job.home.isEmpty() ? QStringList() : QStringList{QStringLiteral("--home"), job.home};
    const bool started = start ? start(job.target, arguments)
                               : QProcess::startDetached(job.target, arguments, QFileInfo(job.target).absolutePath());
    if (!started)
        return fail(QStringLiteral("%1 was installed but could not be started").arg(job.target));
    return UpdaterStep::Installed;
}

UpdaterStep RunUpdaterTick(const QString& updaterPath, const QStringList& commandLine, int tick, QString* error,
                           const StartDetached& start)
{
    const CommandLine parsed = ParseCommandLine(commandLine);
    if (parsed.replacePid == 0)
        return UpdaterStep::NothingToDo;
    const std::optional<UpdaterJob> job =
        ValidateUpdaterJob(updaterPath, parsed.replacePid, parsed.replacePath, parsed.home, error);
    if (!job)
        return UpdaterStep::Failed;
    return UpdaterTick(*job, tick, error, start);
}
