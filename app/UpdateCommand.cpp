#include "app/UpdateCommand.h"

#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "common/AppFolders.h"
#include "common/BackgroundWork.h"
#include "common/FileUtils.h"
#include "common/VendorConfig.h"
#include "online/UpdateCheck.h"

#include <QLockFile>

#include <memory>

namespace {

// The version file may take the HTTP client's whole time limit, and the answer comes after.
constexpr int kAnswerTimeoutMs = 90'000;

void Put(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace

MaintenanceReply RunUpdateCheckRequest(const QString& appHome)
{
    const UpdateSource source = UpdateSourceOf(LoadVendorConfig(WithTrailingSlash(appHome)));
    VersionCheck check;
    RunWhileWindowsPaint([&] { check = FetchVersionFile(source); });
    MaintenanceReply reply;
    const QString thisBuild = QStringLiteral("this is build %1, version %2").arg(kBuildNumber).arg(QLatin1String(kVersionText));
    if (!check.reached) {
        reply.lines << QStringLiteral("Cannot reach the update site %1: %2").arg(source.VersionFileUrl(), check.error);
        return reply;
    }
    reply.ok = true;
    if (check.Newer())
        reply.lines << QStringLiteral("A newer version is available: build %1 (%2)").arg(check.newest).arg(thisBuild);
    else
        reply.lines << QStringLiteral("You are using the most up-to-date version (%1)").arg(thisBuild);
    return reply;
}

int RunUpdateCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    if (commandLine.arguments != QStringList{QStringLiteral("--check")}) {
        Put(err, QStringLiteral("tuckin update: give --check; the update itself is in the program's menu\n"));
        return 2;
    }
    const QString appHome = ResolveAppHome(commandLine.home);
    bool runHere = false;
    {
        // Only asked whether a program runs: the check changes no file, so the lock is not kept
        // (that would hold up a start for as long as the site takes).
        const std::unique_ptr<QLockFile> lock = SingleInstance::TakeLock(appHome);
        runHere = lock != nullptr;
    }
    MaintenanceReply reply;
    if (runHere) {
        reply = RunUpdateCheckRequest(appHome);
    } else {
        QString error;
        const QString answer = SingleInstance::Send(appHome, QStringLiteral("update check"), kAnswerTimeoutMs, &error);
        if (answer.isEmpty()) {
            Put(err, QStringLiteral("tuckin update: %1\n")
                         .arg(!error.isEmpty() ? error : QStringLiteral("Tuck.in runs for %1 but does not answer").arg(appHome)));
            return 1;
        }
        reply = DecodeMaintenanceReply(answer);
    }
    const QString line = reply.lines.join(QLatin1Char(' '));
    if (!reply.ok) {
        Put(err, QStringLiteral("tuckin update: %1\n").arg(line));
        return 1;
    }
    Put(out, line + QLatin1Char('\n'));
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
