/*
 * Drives an update from the offer of a newer build to the replaced program file. Publish fills a
 * folder served over HTTPS with the version file, the build, its signature and its manifest.
 * Commands then builds the update commands on that site, with callbacks that record instead of
 * acting. The fixture's state carries over from one case of a table to the next, so tables that
 * look at recorded calls clear it, publish, and only then run a command. One test lets real
 * processes take over from each other: the old program, the updater and the new program. The tests
 * at the end call the updater's own functions directly, with no site at all.
 */
#include "app/UpdateCommands.h"

#include "app/CommandLine.h"
#include "app/EndToEndSupport.h"
#include "app/SingleInstance.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "common/TmpfsMount.h"
#include "platform/fake/FakeConnectivity.h"
#include "platform/fake/FakeDialogs.h"
#include "settings/TfrmSettings.h"
#include "support/FileBytes.h"
#include "support/FileModes.h"
#include "support/Ed25519Signer.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// Equal bytes at every call, so what lies on disk later can be compared with a fresh call. The
// length is 19 + 2000 = 2019 bytes; the updater test below expects a download of 512 bytes to be
// refused, so a much shorter build would not do here.
QByteArray NewBuild()
{
    return QByteArray("#!/bin/sh\necho new\n") + QByteArray(2000, 'n');
}

// What the commands handed to startDetached. The fixture keeps it instead of running anything, so
// an empty optional means that no start was tried.
struct Started {
    QString program;
    QStringList arguments;
};

// The vendor site over HTTPS on 127.0.0.1, a program folder with an executable in it, and the
// update commands on them with fake message boxes and connection state.
class UpdateCommandsTest : public ::testing::Test {
protected:
    // The order matters: the server is given the certificate files, and Source needs the running
    // server's address. A failed ASSERT here makes gtest skip the test body, so no test runs on a
    // half-built fixture.
    void SetUp() override
    {
        // Keeps a proxy set in the surrounding environment from receiving the requests to the
        // local server. Programs differ in which spelling they read, so both are set, and child
        // processes that inherit this environment get them too.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        ASSERT_TRUE(m_site.isValid() && m_home.isValid() && m_programDir.isValid());
        ASSERT_TRUE(m_certificates.Ok());
        ASSERT_TRUE(m_signer.Ok());
        m_server = std::make_unique<LocalHttpServer>(m_site.path(), m_certificates.CertificateFile(),
                                                     m_certificates.KeyFile());
        ASSERT_TRUE(m_server->Running());
        m_executable = m_programDir.filePath(QStringLiteral("tuckin"));
        // 4000 bytes of 'o' share neither length nor content with NewBuild, so a replaced program
        // file could not be mistaken for the old one.
        WriteAll(m_executable, QByteArray(4000, 'o'));
    }

    // Asks the server for its address at each call, so it needs a live m_server. The key and the
    // CA file are the test's own; without that CA file the site's certificate would have no known
    // issuer.
    UpdateSource Source() const
    {
        UpdateSource source;
        source.site = m_server->Site();
        source.buildPath = QStringLiteral("builds/tuckin");
        source.publicKey = m_signer.PublicKeyBase64();
        source.caFile = m_certificates.CaFile();
        return source;
    }

    // What the manifest beside the build says.
    enum class Manifest { Matching, Missing, OlderBuild, OtherBuild, OtherBytes, OtherKey };

    // The version file (none when null) and the build, signed well or not, with its manifest.
    void Publish(const QByteArray& version, bool goodSignature = true, Manifest manifest = Manifest::Matching)
    {
        // Removed first because a null version means that no file is offered: the one an earlier
        // case wrote would otherwise still be served, and the 404 would never come.
        QFile::remove(m_site.filePath(QStringLiteral("version.txt")));
        if (!version.isNull())
            WriteAll(m_site.filePath(QStringLiteral("version.txt")), version);
        const QByteArray build = NewBuild();
        WriteAll(m_site.filePath(QStringLiteral("builds/tuckin")), build);
        // A bad signature is a real one, made with the right key over other bytes. It is therefore
        // well formed, and only checking it against the build itself can refuse it.
        WriteAll(m_site.filePath(QStringLiteral("builds/tuckin.sig")),
                 m_signer.Sign(goodSignature ? build : QByteArray("other bytes")));
        const QString manifestPath = m_site.filePath(QStringLiteral("builds/tuckin.manifest"));
        QFile::remove(manifestPath);
        // "233\n" gives 233, since trimming takes off the line end. "233\nx" and a null version
        // are no numbers and give 0; their manifests then name build 0, which no case gets far
        // enough to read.
        const int offered = version.trimmed().toInt();
        // A second key pair, made at each call. Its manifest for OtherKey is right in number and
        // bytes, so the key is the one thing wrong with it.
        Ed25519Signer stranger;
        switch (manifest) {
        // With 233 offered, Matching names 233, OlderBuild 231 and OtherBuild 234, all three over
        // the served bytes. OtherBytes names 233 but covers the build with one more byte. The
        // separate signature file is not touched by this choice.
        case Manifest::Matching: WriteAll(manifestPath, m_signer.Manifest(offered, build)); break;
        case Manifest::Missing: break;
        case Manifest::OlderBuild: WriteAll(manifestPath, m_signer.Manifest(231, build)); break;
        case Manifest::OtherBuild: WriteAll(manifestPath, m_signer.Manifest(offered + 1, build)); break;
        case Manifest::OtherBytes: WriteAll(manifestPath, m_signer.Manifest(offered, build + "x")); break;
        case Manifest::OtherKey: WriteAll(manifestPath, stranger.Manifest(offered, build)); break;
        }
    }

    // Each call gives new commands on the fixture's shared recorders. The callbacks hold the
    // fixture's address, so the result must not outlive the test. An empty path selects
    // m_executable; the packaged install passes its own.
    std::unique_ptr<UpdateCommands> Commands(const QString& executable = {})
    {
        UpdateCommands::Setup setup;
        setup.connectivity = &m_connectivity;
        setup.dialogs = &m_dialogs;
        setup.source = Source();
        setup.executablePath = executable.isEmpty() ? m_executable : executable;
        setup.appHome = m_home.path() + QLatin1Char('/');
        // Appended, not overwritten: the list keeps the order of the texts, its last entry is what
        // the status line shows now, and a cleared line appears as an empty entry.
        setup.setStatus = [this](const QString& text) { m_status << text; };
        setup.closeForUpdate = [this] { ++m_closes; };
        setup.restoreWindow = [this] { ++m_restores; };
        // Returning true reports a successful start although nothing runs, so the commands go on
        // to the step after it, closing the window.
        setup.startDetached = [this](const QString& program, const QStringList& arguments) {
            m_started = Started{program, arguments};
            return true;
        };
        return std::make_unique<UpdateCommands>(std::move(setup));
    }

    QStringList Requests() const { return m_server->Requests(m_certificates.CaFile()); }
    // The list is searched for the whole path, so requests for the .sig and .manifest files beside
    // the build do not count as a download.
    bool BuildRequested() const { return Requests().contains(QStringLiteral("/builds/tuckin")); }
    QString InProgram(const char* name) const { return m_programDir.filePath(QLatin1String(name)); }
    // Each case of a table starts from nothing shown, nothing started and nothing downloaded.
    void StartCase(Dialogs::Answer answer, bool connected)
    {
        m_status.clear();
        m_dialogs.informations.clear();
        m_dialogs.questions.clear();
        // A single answer is enough, as no case expects more than one question.
        m_dialogs.answers = {answer};
        m_connectivity.connected = connected;
        m_closes = m_restores = 0;
        m_started.reset();
        // A case that started the updater leaves both files behind. They would make the next
        // ExpectNothingStarted fail, which allows no file but tuckin in the folder.
        for (const char* name : {"vku", "newversion"})
            QFile::remove(InProgram(name));
    }

    // What a started hand-off leaves: the download and the updater copy, both executable, and
    // the updater told whom to wait for and what to replace.
    void ExpectUpdaterStarted()
    {
        // Guards the two accesses through the optional below. A failed ASSERT leaves only this
        // helper, and the calling test goes on with its next line.
        ASSERT_TRUE(m_started.has_value());
        EXPECT_EQ(m_started->program, InProgram("vku"));
        // The process to wait for is this test program itself, because Commands sets no
        // processToReplace. The home has to arrive with its closing slash, just as it was given in
        // the setup.
        EXPECT_EQ(m_started->arguments,
                  (QStringList{QStringLiteral("--home"), m_home.path() + QLatin1Char('/'), QStringLiteral("--replace"),
                               QString::number(QCoreApplication::applicationPid()), m_executable}));
        // Both files hold the same bytes: the updater is the new build itself under a second name.
        // One copy can then be moved over the program while the other one runs.
        for (const char* name : {"vku", "newversion"}) {
            EXPECT_EQ(ReadAll(InProgram(name)), NewBuild()) << name;
            EXPECT_TRUE(QFileInfo(InProgram(name)).isExecutable()) << name;
        }
    }
    void ExpectNothingStarted()
    {
        EXPECT_FALSE(m_started.has_value());
        EXPECT_EQ(m_closes, 0);
        // Hidden files are listed as well, so a half-written or refused download left under a
        // dotted name fails the case too.
        EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tuckin")});
    }

    // Members are destroyed in reverse order, so the server goes before the certificates and the
    // site folder whose paths it was given.
    QTemporaryDir m_site;
    QTemporaryDir m_home;
    QTemporaryDir m_programDir;
    QString m_executable;
    TestCertificates m_certificates;
    Ed25519Signer m_signer;
    std::unique_ptr<LocalHttpServer> m_server;
    FakeConnectivity m_connectivity;
    FakeDialogs m_dialogs;
    QStringList m_status;
    // The two counts tell the callers apart: an accepted update from the menu command closes and
    // restores once each, one from the startup check closes once and restores nothing.
    int m_closes = 0;
    int m_restores = 0;
    std::optional<Started> m_started;
};

// Compared as the beginning of a longer text: the command line, for example, goes on with the
// running build's number after it.
const QString kUpToDate = QStringLiteral("You are using the most up-to-date version");
const QString kUnreachable = QStringLiteral("Cannot reach the update site");

TEST_F(UpdateCommandsTest, TheUpdateCommandSaysWhatTheSiteHolds)
{
    struct Case {
        const char* name;
        bool connected;
        QByteArray version; // null: no version file
        Dialogs::Answer answer;
        bool goodSignature;
        QString lastStatus; // the status line's last text (part of it); empty: cleared
        bool asked;
        QString information; // part of the message box; empty: none
        bool started;
    };
    // The running build is 232, so 233 is newer and 232 is not. "233\nx" counts as up to date: the
    // file as a whole has to be a number, and its first line alone offers nothing.
    const Case cases[] = {
        {"offline", false, "233", Dialogs::Answer::Yes, true, QStringLiteral("You are not connected to the internet"),
         false, {}, false},
        {"this build", true, "232", Dialogs::Answer::Yes, true, kUpToDate, false, {}, false},
        {"a second line", true, "233\nx", Dialogs::Answer::Yes, true, kUpToDate, false, {}, false},
        {"no version file", true, QByteArray(), Dialogs::Answer::Yes, true, kUnreachable + QStringLiteral(": "), false,
         {}, false},
        {"newer, declined", true, "233", Dialogs::Answer::No, true, {}, true, {}, false},
        {"newer, badly signed", true, "233", Dialogs::Answer::Yes, false, {}, true,
         QStringLiteral("The new version could not be downloaded"), false},
        {"newer, accepted", true, "233", Dialogs::Answer::Yes, true,
         QStringLiteral("Please wait, downloading new version..."), true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(c.answer, c.connected);
        Publish(c.version, c.goodSignature);
        // The server's list of requests grows through all the cases, so only the difference from
        // this count belongs to the current one.
        const qsizetype requestsBefore = Requests().size();

        Commands()->Update1Click();

        // Two outcomes are accepted here: the status line was never written, or it was written and
        // then cleared. Earlier texts do not matter, only the last one.
        if (c.lastStatus.isEmpty()) {
            EXPECT_TRUE(m_status.isEmpty() || m_status.last().isEmpty()) << m_status.join(u'|').toStdString();
        } else {
            ASSERT_FALSE(m_status.isEmpty());
            EXPECT_TRUE(m_status.last().startsWith(c.lastStatus)) << m_status.last().toStdString();
        }
        // The badly signed build is offered like a good one: the question comes after the version
        // file but before the download, so its signature is not yet known.
        EXPECT_EQ(m_dialogs.questions,
                  c.asked ? QStringList{QStringLiteral("There is a newer version, download now?")} : QStringList());
        if (c.information.isEmpty()) {
            EXPECT_TRUE(m_dialogs.informations.isEmpty()) << m_dialogs.informations.join(u'|').toStdString();
        } else {
            // ASSERT, because first() on an empty list is not allowed. It also catches a second
            // box for the same failure.
            ASSERT_EQ(m_dialogs.informations.size(), 1);
            EXPECT_TRUE(m_dialogs.informations.first().startsWith(c.information))
                << m_dialogs.informations.first().toStdString();
        }
        if (c.started) {
            ExpectUpdaterStarted();
            EXPECT_EQ(m_closes, 1);
            EXPECT_EQ(m_restores, 1);
        } else {
            ExpectNothingStarted();
        }
        // Offline, the site is not even asked.
        if (!c.connected) {
            EXPECT_EQ(Requests().size(), requestsBefore);
        }
        if (c.version.isNull()) {
            // The server's own answer has to reach the user behind the general text, so that a
            // missing file can be told from a site that does not answer.
            EXPECT_TRUE(m_status.last().contains(QStringLiteral("404"))) << m_status.last().toStdString();
        }
    }
}

// A build signed long ago keeps its valid signature; offered under a newer number it would be a
// downgrade. Only the signed manifest naming the offered number and these bytes lets it in.
TEST_F(UpdateCommandsTest, ASignedBuildIsInstalledOnlyWithAManifestOfTheOfferedNumberAndBytes)
{
    struct Case {
        const char* name;
        Manifest manifest;
        const char* errorPart; // of the message box; empty: the updater starts
    };
    // The offered number is 233 throughout. The message has to name what did not fit: 231 or 234
    // is the number found in the manifest, and the other parts point at the bytes, the signature
    // or the missing file.
    const Case cases[] = {
        {"an older build with its own manifest", Manifest::OlderBuild, "231"},
        {"a manifest of another number", Manifest::OtherBuild, "234"},
        {"a manifest of other bytes", Manifest::OtherBytes, "SHA-256"},
        {"a manifest signed by another key", Manifest::OtherKey, "signature"},
        {"no manifest", Manifest::Missing, "404"},
        {"the manifest of this build", Manifest::Matching, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(Dialogs::Answer::Yes, true);
        // The build's own signature is good in every case, so the manifest alone decides.
        Publish("233", true, c.manifest);

        Commands()->Update1Click();

        EXPECT_EQ(m_dialogs.questions, QStringList{QStringLiteral("There is a newer version, download now?")});
        // The accepted case ends here, since the checks after this block describe a refusal.
        if (*c.errorPart == '\0') {
            EXPECT_TRUE(m_dialogs.informations.isEmpty()) << m_dialogs.informations.join(u'|').toStdString();
            ExpectUpdaterStarted();
            continue;
        }
        ASSERT_EQ(m_dialogs.informations.size(), 1);
        const QString& told = m_dialogs.informations.first();
        EXPECT_TRUE(told.startsWith(QStringLiteral("The new version could not be downloaded"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String(c.errorPart))) << told.toStdString();
        // Besides the missing start, this demands that the refused download is gone from the
        // program folder again.
        ExpectNothingStarted();
    }
}

TEST_F(UpdateCommandsTest, TheStartupCheckIsSilentUnlessANewerVersionIsThere)
{
    struct Case {
        const char* name;
        bool wanted; // CheckVersionStartup
        bool connected;
        QByteArray version;
        Dialogs::Answer answer;
        bool asksSite;
        bool asked;
        bool started;
    };
    // Not wanted and offline both end before the site is asked. The missing version file does lead
    // to a request, but to no message: the menu command reports the same failure in the status
    // line.
    const Case cases[] = {
        {"not wanted", false, true, "233", Dialogs::Answer::Yes, false, false, false},
        {"offline", true, false, "233", Dialogs::Answer::Yes, false, false, false},
        {"this build", true, true, "232", Dialogs::Answer::Yes, true, false, false},
        {"no version file", true, true, QByteArray(), Dialogs::Answer::Yes, true, false, false},
        {"newer, declined", true, true, "233", Dialogs::Answer::No, true, true, false},
        {"newer, accepted", true, true, "233", Dialogs::Answer::Yes, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(c.answer, c.connected);
        Publish(c.version);
        const qsizetype requestsBefore = Requests().size();

        Commands()->CheckAtStartup(c.wanted);

        // Any request counts, as an accepted update makes several; the exact number is not fixed
        // here.
        EXPECT_EQ(Requests().size() > requestsBefore, c.asksSite);
        EXPECT_TRUE(m_dialogs.informations.isEmpty()) << m_dialogs.informations.join(u'|').toStdString();
        EXPECT_EQ(m_dialogs.questions.size(), c.asked ? 1 : 0);
        if (c.asksSite) {
            ASSERT_FALSE(m_status.isEmpty());
            // The first and the last text frame the check: it announces itself and leaves an empty
            // line behind, even when the site has no version file or the user declines.
            EXPECT_EQ(m_status.first(), QStringLiteral("Checking for new version..."));
            EXPECT_TRUE(m_status.last().isEmpty()) << "the status line is emptied at the end";
        } else {
            // Offline the startup check writes nothing at all, where the menu command says that
            // there is no connection.
            EXPECT_TRUE(m_status.isEmpty());
        }
        if (c.started) {
            ExpectUpdaterStarted();
            EXPECT_EQ(m_closes, 1);
            // Update1Click restores the window before the update and this path does not, though
            // both close it once.
            EXPECT_EQ(m_restores, 0);
        } else {
            ExpectNothingStarted();
        }
    }
}

TEST_F(UpdateCommandsTest, CheckVersionInTheSettingsDialogDownloadsWithoutAsking)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const AppFolders folders = AppFolders::ForHome(home.path());
    // The dialog gets a home of its own, apart from m_home, and its folders exist before it is
    // built.
    for (const QString& folder : {folders.dataFolder, folders.tempFolder, folders.versionsFolder})
        ASSERT_TRUE(QDir().mkpath(folder));
    SettingsStore settings;
    struct Case {
        const char* name;
        bool connected;
        QByteArray version;
        QString label;       // lblWait's text while shown; empty: hidden
        QString information; // part of the message box; empty: none
        bool closed;
    };
    const Case cases[] = {
        {"offline", false, "233", QStringLiteral("You are not connected to the internet"), {}, false},
        {"this build", true, "232", {}, kUpToDate, false},
        {"no version file", true, QByteArray(), {}, kUnreachable, false},
        {"newer", true, "233", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared by hand, as StartCase would also set an answer. This path must not ask, so none
        // is provided.
        m_dialogs.informations.clear();
        m_dialogs.questions.clear();
        m_connectivity.connected = c.connected;
        m_closes = 0;
        m_started.reset();
        for (const char* name : {"vku", "newversion"})
            QFile::remove(InProgram(name));
        Publish(c.version);
        // Declared before the dialog, so it is destroyed after it: checkForUpdate refers to this
        // pointer and may be called for as long as the dialog lives.
        std::unique_ptr<UpdateCommands> commands = Commands();
        SettingsDialogContext context;
        context.settings = &settings;
        context.folders = [folders] { return folders; };
        context.dialogs = &m_dialogs;
        context.connectivity = &m_connectivity;
        context.checkForUpdate = [&commands] { return commands->CheckFromSettingsDialog(); };
        TfrmSettings dialog(context);
        dialog.show();
        ASSERT_TRUE(dialog.btnCheckVersion->isEnabled());

        // click() runs the connected handlers before it returns. Events they posted are delivered
        // by the processEvents after it, so the checks below see the dialog in its settled state.
        dialog.btnCheckVersion->click();
        QCoreApplication::processEvents();

        // Shown on its page, whichever page is in front.
        EXPECT_EQ(!dialog.lblWait->isHidden(), !c.label.isEmpty());
        // Offline is told on the label inside the dialog; the up-to-date and unreachable results
        // come in a message box and leave the label hidden.
        if (!c.label.isEmpty()) {
            EXPECT_EQ(dialog.lblWait->text(), c.label);
        }
        EXPECT_TRUE(m_dialogs.questions.isEmpty());
        if (c.information.isEmpty()) {
            EXPECT_TRUE(m_dialogs.informations.isEmpty()) << m_dialogs.informations.join(u'|').toStdString();
        } else {
            ASSERT_EQ(m_dialogs.informations.size(), 1);
            EXPECT_TRUE(m_dialogs.informations.first().startsWith(c.information))
                << m_dialogs.informations.first().toStdString();
        }
        // The button has to come back in every outcome, including the one that closes the dialog;
        // otherwise a failed check could not be repeated.
        EXPECT_TRUE(dialog.btnCheckVersion->isEnabled());
        if (c.closed) {
            EXPECT_FALSE(dialog.isVisible());
            // The dialog's own result value lets its caller tell this closing from an ordinary
            // one.
            EXPECT_EQ(dialog.result(), TfrmSettings::kClosedForUpdate);
            ExpectUpdaterStarted();
            EXPECT_EQ(m_closes, 1) << "the main window closes once the dialog has";
        } else {
            EXPECT_TRUE(dialog.isVisible());
            ExpectNothingStarted();
        }
    }
}

TEST_F(UpdateCommandsTest, APackagedInstallIsToldToUseThePackageManager)
{
    // A read-only mount refuses writes to root as well, where permission bits on a folder would
    // not. The case therefore holds for any user who can make the mount.
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    TmpfsMount mount(mountPoint.path() + QStringLiteral("/bin"), 1 << 20);
    // Where the mount cannot be made, the test is skipped with the reason and does not fail.
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why();
    const QString executable = mount.Folder() + QStringLiteral("/tuckin");
    // Written while the mount still takes files; after the next step the folder accepts nothing
    // more.
    WriteAll(executable, QByteArray(4000, 'o'));
    ASSERT_TRUE(mount.SetReadOnly(true));
    // A valid newer build with a good signature and manifest, so the read-only folder is the only
    // thing that can stop the update.
    Publish("233");

    // The menu command is told before it asks; the dialog's check before it downloads.
    Commands(executable)->Update1Click();
    EXPECT_TRUE(Commands(executable)->CheckFromSettingsDialog() == false);

    // One message for each of the two calls. If either had gone on to download, a different text
    // or a request for the build would show it.
    ASSERT_EQ(m_dialogs.informations.size(), 2);
    for (const QString& text : m_dialogs.informations)
        EXPECT_TRUE(text.contains(QStringLiteral("package manager"))) << text.toStdString();
    EXPECT_TRUE(m_dialogs.questions.isEmpty());
    EXPECT_FALSE(BuildRequested());
    EXPECT_FALSE(m_started.has_value());
    EXPECT_EQ(QDir(mount.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tuckin")});
}

TEST_F(UpdateCommandsTest, TheCheckCommandPrintsTheNewestBuildOrWhyNot)
{
    QTemporaryDir userData;
    // The program runs as a separate process here and cannot be given a Setup, so this file in its
    // home points it at the test site and its CA. No build path or key is named; printing the
    // newest number does not need them.
    WriteAll(m_home.filePath(QStringLiteral("vendor.ini")),
             QStringLiteral("[Vendor]\nSite=%1\nCAFile=%2\n").arg(m_server->Site(), m_certificates.CaFile()).toUtf8());
    struct Case {
        const char* name;
        QByteArray version;
        QStringList arguments;
        int exitCode;
        QString out; // part of the printed line
        QString err;
    };
    const QStringList check{QStringLiteral("update"), QStringLiteral("--check")};
    // Exit code 0 means that the question was answered, whichever way: 232 and 233 both end with
    // it. 1 means that the site gave no answer, and 2 that the command was given wrongly.
    const Case cases[] = {
        {"this build", "232", check, 0, kUpToDate + QStringLiteral(" (this is build 232, version 2.3.2)"), {}},
        {"a newer build", "233\n", check, 0, QStringLiteral("A newer version is available: build 233"), {}},
        {"a second line", "233\nx", check, 0, kUpToDate, {}},
        {"no version file", QByteArray(), check, 1, {}, QStringLiteral("tuckin update: Cannot reach the update site")},
        {"no option", "233", {QStringLiteral("update")}, 2, {}, QStringLiteral("give --check")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish(c.version);
        const CommandResult result = RunTuckin(m_home.path(), userData.path(), c.arguments, {}, true);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
        if (c.out.isEmpty()) {
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        } else {
            EXPECT_TRUE(result.out.startsWith(c.out)) << result.out.toStdString();
            // Together with the expected beginning this means exactly one line, so a script can
            // read the output whole.
            EXPECT_EQ(result.out.count(u'\n'), 1) << "one line";
        }
        if (c.err.isEmpty()) {
            EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        } else {
            // The program and command name come first in every error; the part looked for may
            // stand anywhere after it.
            EXPECT_TRUE(result.err.startsWith(QStringLiteral("tuckin update: ")) && result.err.contains(c.err))
                << result.err.toStdString();
        }
        if (c.version.isNull()) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("404"))) << result.err.toStdString();
        }
    }

    // A site nobody answers for.
    m_server.reset();
    // vendor.ini still names the address of the stopped server, so the connection itself fails
    // now. The result has to match that of the missing file: exit code 1, nothing on standard
    // output, the same opening words.
    const CommandResult unreachable = RunTuckin(m_home.path(), userData.path(), check, {}, true);
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.out.isEmpty());
    EXPECT_TRUE(unreachable.err.startsWith(QStringLiteral("tuckin update: Cannot reach the update site")))
        << unreachable.err.toStdString();
}

// The process id a running program wrote into its app home's lock.
qint64 RunningPid(const QString& home)
{
    // Only reads the lock file and never takes the lock. The name is put directly behind the path,
    // so the home needs its closing slash: "/h/" gives "/h/.instance.lock". Without a readable
    // lock the result is 0.
    QLockFile lock(home + QStringLiteral(".instance.lock"));
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

// A process that ended counts as gone even while nobody has reaped it yet.
bool Alive(qint64 pid)
{
    return ProcessStillRuns(pid, QString());
}

// The whole hand-over with real processes: the old program closes, the updater waits for it, puts
// the new build in its place, starts it and ends. The order of the waits below follows that chain,
// since each step depends on the one before.
TEST_F(UpdateCommandsTest, TheUpdaterReplacesTheClosedProgramAndStartsTheNewOne)
{
    // The program opens windows, so without a display this is a skip and not a failure.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir userData;
    const QString home = m_home.path() + QLatin1Char('/');
    // Read by the programs started below. The commands run inside this test get the same site and
    // key through Source.
    WriteAll(home + QStringLiteral("vendor.ini"),
             QStringLiteral("[Vendor]\nSite=%1\nCAFile=%2\n[Update]\nBuild=builds/tuckin\nPublicKey=%3\n")
                 .arg(m_server->Site(), m_certificates.CaFile(), m_signer.PublicKeyBase64())
                 .toUtf8());
    // The program folder holds a copy of the built program; the new build is the same program
    // with a mark at its end, so the file tells the two apart.
    ASSERT_TRUE(QFile::remove(m_executable));
    // QFile::copy does not overwrite, so the placeholder from SetUp had to be removed first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TUCKIN_EXECUTABLE), m_executable));
    // Installed for every user of the machine, as a shared install is.
    ASSERT_TRUE(SetMode(m_executable, 0755));
    // New for each run, so finding it at the end of the installed file proves that this very build
    // was put there. Bytes added behind an executable's end do not keep it from running.
    const QByteArray mark = "\nnew build " + QUuid::createUuid().toByteArray() + '\n';
    const QByteArray build = ReadAll(QStringLiteral(TUCKIN_EXECUTABLE)) + mark;
    // Written out here because Publish serves only the small script of NewBuild, which could not
    // act as updater or as the new program. All four files must agree: signature and manifest
    // cover the marked build, and both name or accompany 233.
    WriteAll(m_site.filePath(QStringLiteral("builds/tuckin")), build);
    WriteAll(m_site.filePath(QStringLiteral("builds/tuckin.sig")), m_signer.Sign(build));
    WriteAll(m_site.filePath(QStringLiteral("builds/tuckin.manifest")), m_signer.Manifest(233, build));
    WriteAll(m_site.filePath(QStringLiteral("version.txt")), "233\n");

    QProcess old;
    old.setProcessEnvironment(ProgramEnvironment(userData.path()));
    old.start(m_executable, {QStringLiteral("--home"), home});
    QByteArray oldErrors;
    // The text may arrive in pieces, so the output is collected and searched as a whole. Going on
    // earlier would send the check below to a program that is not listening yet.
    ASSERT_TRUE(WaitUntil([&] {
        old.waitForReadyRead(100);
        oldErrors += old.readAllStandardError();
        return oldErrors.contains("tuckin: ready");
    }, 30000)) << oldErrors.toStdString();
    // Kept now, because QProcess gives 0 once the process has finished.
    const qint64 oldPid = old.processId();
    // Whatever happens below, no program of this test outlives it.
    struct Cleanup {
        // Looks the process up when the test ends, not now: by then the lock may belong to the old
        // program or to the new one. The new one is started by the detached updater, so no
        // QProcess here would end it.
        QString home;
        ~Cleanup()
        {
            if (const qint64 pid = RunningPid(home); Alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    } cleanup{home};

    // The command line's check goes to the running program.
    const CommandResult check = RunTuckin(home, userData.path(), {QStringLiteral("update"), QStringLiteral("--check")});
    // The command was started without this test's Setup; the answer shows that the site from
    // vendor.ini reached the running program.
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("A newer version is available: build 233"))) << check.out.toStdString();

    // The update command runs here on the running program's behalf: its window would close for
    // the update, which here is the termination the desktop would send.
    qint64 updaterPid = 0;
    UpdateCommands::Setup setup;
    setup.connectivity = &m_connectivity;
    setup.dialogs = &m_dialogs;
    setup.source = Source();
    setup.executablePath = m_executable;
    setup.appHome = home;
    // Without this the updater would be told to wait for the test program, as ExpectUpdaterStarted
    // shows for the other tests, and would not end while the test waits for it.
    setup.processToReplace = oldPid;
    // Only sends the request to end and returns at once. The closing itself is waited for further
    // down.
    setup.closeForUpdate = [&old] { old.terminate(); };
    setup.startDetached = [&](const QString& program, const QStringList& arguments) {
        // A local object is enough: startDetached leaves the process running when the object goes.
        // The process id it writes is what the test later uses to see the updater end.
        QProcess updater;
        updater.setProgram(program);
        updater.setArguments(arguments);
        updater.setProcessEnvironment(ProgramEnvironment(userData.path()));
        return updater.startDetached(&updaterPid);
    };
    UpdateCommands(std::move(setup)).Update1Click();
    EXPECT_EQ(m_dialogs.questions, QStringList{QStringLiteral("There is a newer version, download now?")});
    EXPECT_TRUE(m_dialogs.informations.isEmpty()) << m_dialogs.informations.join(u'|').toStdString();
    // Stays 0 if the callback was never reached or the start failed, and then there is nothing to
    // wait for below.
    ASSERT_GT(updaterPid, 0) << "the updater was started";

    // Comes before the wait for the updater, which replaces nothing while the old program runs. It
    // also collects the ended child process.
    ASSERT_TRUE(old.waitForFinished(20000)) << "the old program closed";
    EXPECT_TRUE(WaitUntil([&] { return !Alive(updaterPid); }, 30000)) << "the updater ended";
    // Size and unique tail are enough to recognise the build, and a failure prints a few values
    // instead of a whole program.
    const QByteArray installed = ReadAll(m_executable);
    EXPECT_EQ(installed.size(), build.size());
    EXPECT_TRUE(installed.endsWith(mark)) << "the new build took the program's place";
    EXPECT_EQ(ModeOf(m_executable), 0755) << std::oct << ModeOf(m_executable);

    // The new program runs for the same home, and at its start removed what the update left.
    EXPECT_TRUE(WaitUntil([&] { return SingleInstance::Send(home, QStringLiteral("show"), 2000) == QLatin1String("ok"); },
                          30000));
    // Read only after the "ok": by then a program answers for this home, and the lock names the
    // new one.
    const qint64 newPid = RunningPid(home);
    EXPECT_TRUE(Alive(newPid));
    EXPECT_NE(newPid, oldPid);
    // The kernel's link to the file that the process was started from. If that file had been
    // replaced after the start, the link would carry a " (deleted)" at its end and not match, so
    // this proves that the installed file itself is running.
    EXPECT_TRUE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(newPid)) == QFileInfo(m_executable).canonicalFilePath())
        << QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(newPid)).toStdString();
    // Polled, because the answer to "show" does not promise that the new program has finished
    // removing vku and newversion.
    EXPECT_TRUE(WaitUntil([&] {
        return QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("tuckin")};
    })) << QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();

    ::kill(pid_t(newPid), SIGTERM);
    // The new program is no child of this test, so its end can only be seen by asking for the
    // process again.
    EXPECT_TRUE(WaitUntil([&] { return !Alive(newPid); })) << "the new program ends as any other";
}

// The updater gets its job from a command line, so the target is held to narrow limits: a program
// directly in the updater's own folder, to be replaced on behalf of some other process.
TEST(Updater, ReplacesOnlyTheProgramBesideItForAnotherProcess)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString updater = folder.filePath(QStringLiteral("vku"));
    const QString program = folder.filePath(QStringLiteral("tuckin"));
    WriteAll(updater, QByteArray(600, 'u'));
    WriteAll(program, QByteArray(600, 'o'));
    WriteAll(elsewhere.filePath(QStringLiteral("tuckin")), QByteArray(600, 'e'));
    QDir().mkpath(folder.filePath(QStringLiteral("sub")));
    // The link lies in the allowed folder but leads to a file outside it, so a check of the
    // written path alone would accept it.
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("tuckin")), folder.filePath(QStringLiteral("link"))));
    const qint64 other = 4'000'000; // above any process id the kernel hands out
    struct Case {
        const char* name;
        qint64 pid;
        QString target;
        bool accepted;
    };
    // A target need not exist, so tuckin-old passes. "sub/../../tuckin" goes into sub, back to the
    // folder and then above it, so it means a file of the parent folder. The updater and the
    // download lie in the right folder but are refused as targets.
    const Case cases[] = {
        {"the program beside it", other, program, true},
        {"a program already gone", other, folder.filePath(QStringLiteral("tuckin-old")), true},
        {"a file of another folder", other, elsewhere.filePath(QStringLiteral("tuckin")), false},
        {"a path climbing out", other, folder.filePath(QStringLiteral("sub/../../tuckin")), false},
        {"a relative path", other, QStringLiteral("tuckin"), false},
        {"the updater itself", other, updater, false},
        {"the download", other, folder.filePath(QStringLiteral("newversion")), false},
        {"a folder", other, folder.filePath(QStringLiteral("sub")), false},
        {"a link to elsewhere", other, folder.filePath(QStringLiteral("link")), false},
        {"the first process", 1, program, false},
        {"the updater's own process", QCoreApplication::applicationPid(), program, false},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<UpdaterJob> job = ValidateUpdaterJob(updater, c.pid, c.target, QStringLiteral("/h/"), &error);
        EXPECT_EQ(job.has_value(), c.accepted) << c.name << ": " << error.toStdString();
        // The error is filled exactly when no job comes back, so either of the two can be tested.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.name;
        if (job) {
            // The job holds resolved paths, so the expectation is resolved as well: the temporary
            // folder may itself be reached through a link.
            EXPECT_EQ(QFileInfo(job->target).absolutePath(), QFileInfo(folder.path()).canonicalFilePath()) << c.name;
            EXPECT_EQ(job->newVersion, QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/newversion"));
        }
    }

    // The command line carries the job; a broken one is no job at all.
    struct Line {
        QStringList arguments;
        qint64 pid;
        QString path;
        bool error;
    };
    // Only the first line is complete. The others have a word for the number, no path, and a
    // negative number.
    const Line lines[] = {
        {{QStringLiteral("vku"), QStringLiteral("--home"), QStringLiteral("/h"), QStringLiteral("--replace"),
          QStringLiteral("77"), program},
         77, program, false},
        {{QStringLiteral("vku"), QStringLiteral("--replace"), QStringLiteral("x"), program}, 0, {}, true},
        {{QStringLiteral("vku"), QStringLiteral("--replace"), QStringLiteral("77")}, 0, {}, true},
        {{QStringLiteral("vku"), QStringLiteral("--replace"), QStringLiteral("-3"), program}, 0, {}, true},
    };
    for (const Line& line : lines) {
        const CommandLine parsed = ParseCommandLine(line.arguments);
        // A broken job leaves nothing usable behind: "77" without a path gives 0 and not 77, so
        // half a job cannot be carried out by a caller that misses the error.
        EXPECT_EQ(parsed.replacePid, line.pid) << line.arguments.join(u' ').toStdString();
        EXPECT_EQ(parsed.replacePath, line.path);
        EXPECT_EQ(!parsed.error.isEmpty(), line.error);
        // The path after the number belongs to --replace and must not be taken for a command.
        EXPECT_TRUE(parsed.command.isEmpty());
    }
}

// Calls single ticks with a chosen tick number, so even the last tick is tested without waiting
// for the ones before it.
TEST(Updater, WaitsForTheOldProgramThenPutsTheNewOneInPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("tuckin"));
    const QString download = folder.filePath(QStringLiteral("newversion"));
    QProcess running; // stands for the old program: it runs this very file
    UpdaterJob job;
    job.target = program;
    job.newVersion = download;
    job.home = QStringLiteral("/h/");
    // The starts field is what the fake starter answers. The programAfter field is compared only
    // when no old program runs, but it also decides whether the download should still be there.
    struct Case {
        const char* name;
        bool oldRuns;
        int tick;
        QByteArray download; // null: none
        bool starts;
        UpdaterStep step;
        QByteArray programAfter;
    };
    const QByteArray newBuild = NewBuild();
    // The same running program gives Waiting at tick 0 and Failed at kUpdaterMaxTicks - 1, the
    // last one allowed. In the last case the new build is already in place when its start fails,
    // so the result is Failed although the file is the new one.
    const Case cases[] = {
        {"the old program still runs", true, 0, newBuild, true, UpdaterStep::Waiting, "old"},
        {"it runs past the last tick", true, kUpdaterMaxTicks - 1, newBuild, true, UpdaterStep::Failed, "old"},
        {"it ended", false, 3, newBuild, true, UpdaterStep::Installed, newBuild},
        {"no download", false, 0, QByteArray(), true, UpdaterStep::Failed, "old"},
        {"an empty download", false, 0, QByteArray(512, 'x'), true, UpdaterStep::Failed, "old"},
        {"the new one does not start", false, 0, newBuild, false, UpdaterStep::Failed, newBuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are set up again for each case, since an installed case has used up the
        // download and changed the program.
        WriteAll(program, "old");
        QFile::remove(download);
        if (!c.download.isNull())
            WriteAll(download, c.download);
        if (c.oldRuns) {
            // A process whose executable is the program's file: a copy of sleep put there.
            QFile::remove(program);
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
            ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            running.start(program, {QStringLiteral("30")});
            // The process id is there only once the process has started, and the job needs it.
            ASSERT_TRUE(running.waitForStarted());
            job.pid = running.processId();
        } else {
            job.pid = 4'000'000;
        }
        QStringList started;
        QString error;
        // Records the program and its arguments in one list; a tick that starts nothing leaves it
        // empty.
        const UpdaterStep step = UpdaterTick(job, c.tick, &error, [&](const QString& p, const QStringList& arguments) {
            started << p << arguments;
            return c.starts;
        });
        // Ended before the next case writes to the same path: Linux refuses to write to the file
        // of a running program. The object is also used again, and a QProcess cannot start while
        // its last process runs.
        if (c.oldRuns) {
            running.kill();
            running.waitForFinished();
        }
        EXPECT_EQ(int(step), int(c.step)) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), step == UpdaterStep::Waiting || step == UpdaterStep::Installed) << error.toStdString();
        // With the old program running, the file holds the copy of sleep and not "old", so its
        // content is not compared.
        if (!c.oldRuns) {
            EXPECT_EQ(ReadAll(program), c.programAfter);
        }
        // Until it is put in place the download stays where it was.
        EXPECT_EQ(QFileInfo::exists(download), !c.download.isNull() && c.programAfter != newBuild);
        // A start is tried only after the new file is in place. "it ended" is Installed, so tried;
        // "no download" is Failed with a willing starter, so the failure came earlier and nothing
        // was started; the refused start is Failed too, but was tried.
        const bool tried = step == UpdaterStep::Installed || (step == UpdaterStep::Failed && !c.starts);
        const QStringList expected{program, QStringLiteral("--home"), QStringLiteral("/h/")};
        EXPECT_EQ(started, tried ? expected : QStringList());
    }
}

// The download lies there private (0700) until it is checked; the program file it becomes keeps
// what the replaced one allowed, so other users of a shared install can still start it.
TEST(Updater, TheNewProgramKeepsTheModeOfTheOneItReplaces)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UpdaterJob job;
    job.pid = 4'000'000; // no such process: the old program has ended
    job.target = folder.filePath(QStringLiteral("tuckin"));
    job.newVersion = folder.filePath(QStringLiteral("newversion"));
    struct Case {
        const char* name;
        int before;
        int after;
    };
    // The modes differ from the download's 0700 in all but one case, so keeping the download's own
    // mode would show. In the last one 04755 becomes 0755: the ordinary permission bits are
    // carried over and the set-user-id bit is not.
    const Case cases[] = {
        {"for everyone", 0755, 0755},
        {"for the group", 0750, 0750},
        {"run but not read by others", 0711, 0711},
        {"the owner's alone", 0700, 0700},
        {"writable by the group", 0775, 0775},
        // An update never makes a program run with its owner's rights.
        {"set-user-id", 04755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the one before moved its download over the program and
        // left its own mode there.
        MakeFileWithMode(job.target, c.before, "old");
        MakeFileWithMode(job.newVersion, 0700, NewBuild());
        QString error;
        // The starter only claims success, so nothing runs. One tick is enough, as there is no old
        // program to wait for.
        const UpdaterStep step = UpdaterTick(job, 0, &error, [](const QString&, const QStringList&) { return true; });
        ASSERT_EQ(int(step), int(UpdaterStep::Installed)) << error.toStdString();
        EXPECT_EQ(ReadAll(job.target), NewBuild());
        // Printed in octal on failure, so that 0755 reads as 755 and not as 493.
        EXPECT_EQ(ModeOf(job.target), c.after) << std::oct << ModeOf(job.target);
    }
}

} // namespace
