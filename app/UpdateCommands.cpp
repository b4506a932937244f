#include "app/UpdateCommands.h"

#include "browse/WaitCursor.h"
#include "common/BackgroundWork.h"
#include "common/FileUtils.h"
#include "common/Translation.h"
#include "platform/Connectivity.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

QString Dots(const char* english)
{
    return Translate(QString::fromLatin1(english)) + QStringLiteral("...");
}

QString UpToDateText()
{
    return Translate(QStringLiteral("You are using the most up-to-date version"));
}

QString UnreachableText()
{
    return Translate(QStringLiteral("Cannot reach the update site"));
}

QString PackageManagerText()
{
    return Translate(QStringLiteral("There is a newer version, but this installation of Tuck.in cannot replace itself. "
                                    "Please update it with your package manager"));
}

} // namespace

UpdateCommands::UpdateCommands(Setup setup)
    : m_setup(std::move(setup))
{
}

QString UpdateCommands::ProgramFolder() const
{
    return WithTrailingSlash(QFileInfo(m_setup.executablePath).absolutePath());
}

bool UpdateCommands::FolderWritable(const QString& folder)
{
    // Asked of the system itself: a read-only mount refuses even the superuser.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

void UpdateCommands::Status(const QString& text) const
{
    if (m_setup.setStatus)
        m_setup.setStatus(text);
}

void UpdateCommands::Tell(const QString& text) const
{
    if (m_setup.dialogs)
        m_setup.dialogs->Information(m_setup.owner, text);
}

bool UpdateCommands::CheckForUpdate(const QString& folder, bool checkOnly)
{
    const Outcome outcome = Check(folder, checkOnly);
    return outcome == Outcome::Started || (checkOnly && outcome == Outcome::Newer);
}

UpdateCommands::Outcome UpdateCommands::Check(const QString& folder, bool checkOnly)
{
    m_lastError.clear();
    WaitCursor wait;
    VersionCheck version;
    RunWhileWindowsPaint([&] { version = FetchVersionFile(m_setup.source); });
    if (!version.reached) {
        // Not knowing is not the same as being up to date.
        m_lastError = version.error;
        if (!checkOnly)
            Tell(UnreachableText() + QLatin1Char('\n') + m_lastError);
        return Outcome::Unreachable;
    }
    if (!version.Newer()) {
        if (!checkOnly)
            Tell(UpToDateText());
        return Outcome::UpToDate;
    }
    if (checkOnly)
        return Outcome::Newer;
    // Nothing is downloaded that could not be put in place.
    if (!FolderWritable(folder)) {
        Tell(PackageManagerText());
        return Outcome::NotWritable;
    }
    bool downloaded = false;
    QString error;
    RunWhileWindowsPaint([&] { downloaded = DownloadVerifiedBuild(m_setup.source, version.newest, folder, &error); });
    if (!downloaded) {
        m_lastError = error;
        Tell(Translate(QStringLiteral("The new version could not be downloaded")) + QLatin1Char('\n') + error);
        return Outcome::Rejected;
    }
    return StartUpdater(folder);
}

UpdateCommands::Outcome UpdateCommands::StartUpdater(const QString& folder)
{
    const QString base = WithTrailingSlash(folder);
    const QString download = base + QLatin1String(kNewVersionFileName);
    const QString updater = base + QLatin1String(kUpdaterFileName);
    const auto failed = [this](const QString& why) {
        m_lastError = why;
        Tell(Translate(QStringLiteral("Error updating: Delete all executables except TuckIn.exe and try again\r\n"
                                      "If the problem persists, please contact us\r\n")
                       + why));
        return Outcome::Failed;
    };
    if (QFileInfo(download).size() <= kEmptyFileBytes)
        return failed(QStringLiteral("%1 is empty").arg(download));
    if (QFileInfo::exists(updater) && !QFile::remove(updater))
        return failed(QStringLiteral("%1 cannot be replaced").arg(updater));
    QFile source(download);
    if (!source.copy(updater))
        return failed(QStringLiteral("%1 cannot be copied to %2: %3").arg(download, updater, source.errorString()));
    if (!QFile::setPermissions(updater, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
        || QFileInfo(updater).size() <= kEmptyFileBytes)
        return failed(QStringLiteral("%1 cannot be made ready to run").arg(updater));

    const qint64 pid = m_setup.processToReplace > 0 ? m_setup.processToReplace : QCoreApplication::applicationPid();
    const QString target = QFileInfo(m_setup.executablePath).absoluteFilePath();
    const QStringList arguments = UpdaterArguments(pid, target, m_setup.appHome);
    const bool started = m_setup.startDetached ? m_setup.startDetached(updater, arguments)
                                               : QProcess::startDetached(updater, arguments, base);
    if (!started)
        return failed(QStringLiteral("%1 could not be started").arg(updater));
    return Outcome::Started;
}

void UpdateCommands::OfferNewerVersion(bool restoreFirst)
{
    const QString folder = ProgramFolder();
    // A packaged install is told before anything is asked or downloaded.
    if (!FolderWritable(folder)) {
        Tell(PackageManagerText());
        return;
    }
    if (!m_setup.dialogs)
        return;
    const QString question = Translate(QStringLiteral("There is a newer version, download now")) + QLatin1Char('?');
    if (m_setup.dialogs->Question(m_setup.owner, question, Dialogs::Buttons::YesNo) == Dialogs::Answer::No)
        return;
    if (restoreFirst && m_setup.restoreWindow)
        m_setup.restoreWindow();
    Status(Dots("Please wait, downloading new version"));
    if (Check(folder, false) == Outcome::Started) {
        if (m_setup.closeForUpdate)
            m_setup.closeForUpdate();
        return;
    }
    // The message box has said why; the wait text would stay wrong.
    Status(QString());
}

void UpdateCommands::CheckAtStartup(bool checkVersionStartup)
{
    if (!m_setup.connectivity || !m_setup.connectivity->IsConnected() || !checkVersionStartup)
        return;
    Status(Dots("Checking for new version"));
    // Silent unless there is something to offer: no message at every start when offline.
    if (Check(ProgramFolder(), true) == Outcome::Newer)
        OfferNewerVersion(false);
    Status(QString());
}

void UpdateCommands::Update1Click()
{
    if (!m_setup.connectivity || !m_setup.connectivity->IsConnected()) {
        Status(Translate(QStringLiteral("You are not connected to the internet")));
        return;
    }
    switch (Check(ProgramFolder(), true)) {
    case Outcome::Newer:
        OfferNewerVersion(true);
        return;
    case Outcome::Unreachable:
        Status(UnreachableText() + QStringLiteral(": ") + m_lastError);
        return;
    default:
        Status(UpToDateText());
        return;
    }
}

bool UpdateCommands::CheckFromSettingsDialog()
{
    if (Check(ProgramFolder(), false) != Outcome::Started)
        return false;
    // The dialog closes first; the main window follows once its loop has ended.
    if (m_setup.closeForUpdate) {
        const std::function<void()> close = m_setup.closeForUpdate;
        if (m_setup.owner)
            QTimer::singleShot(0, static_cast<const QObject*>(m_setup.owner), close);
        else
            QTimer::singleShot(0, close);
    }
    return true;
}
