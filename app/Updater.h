#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The updater's side of a self-update. The program that downloaded the new build starts the
// copy "vku" beside itself with its process id and its executable's path; vku waits for that
// process to end, renames "newversion" over the executable and starts the new program.

// What the updater was asked to do, checked against the folder it runs from.
struct UpdaterJob {
    qint64 pid = 0;         // the program to wait for
    QString target;         // its executable, in the updater's own folder
    QString newVersion;     // the verified download beside it
    QString home;           // passed on to the new program as --home; may be empty
};

// The updater's arguments: `--replace PID PATH` (and `--home DIR`, read by the command line).
QStringList UpdaterArguments(qint64 pid, const QString& target, const QString& home);

// Accepts only a job that replaces a file of the updater's own folder (never the updater or the
// download themselves) for another process, with a download in place. Otherwise empty and why.
std::optional<UpdaterJob> ValidateUpdaterJob(const QString& updaterPath, qint64 pid, const QString& target,
                                             const QString& home, QString* error);

// Whether the process still runs: kill(pid, 0), a finished but unreaped process counting as
// ended, and so does a process that now runs another executable (its id was reused).
bool ProcessStillRuns(qint64 pid, const QString& executable);

enum class UpdaterStep {
    NothingToDo, // started without a job (no --replace)
    Waiting,     // the old program still runs
    Installed,   // the new program is in place and started
    Failed,      // see the error; the old executable stays
};

inline constexpr int kUpdaterTickMs = 500;
// A minute of waiting for the old program, then the updater gives up.
inline constexpr int kUpdaterMaxTicks = 120;

using StartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;

// One tick of the updater's timer (tick counts from 0): Waiting while the old program runs and
// ticks remain; then the rename and the start of the new program (start defaults to
// QProcess::startDetached, run in the program's folder).
UpdaterStep UpdaterTick(const UpdaterJob& job, int tick, QString* error, const StartDetached& start = {});

// The same for the updater process: its job from its command line, validated first.
UpdaterStep RunUpdaterTick(const QString& updaterPath, const QStringList& commandLine, int tick, QString* error,
                           const StartDetached& start = {});
