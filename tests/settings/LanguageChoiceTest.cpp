/*
 * Tests how a language is listed, chosen and downloaded, first through free functions and then by
 * working the controls of the translations page. A temporary home receives the settings and
 * language files, while a second temporary folder is served by a local server standing in for the
 * vendor site. The fixtures build on each other: folders and server, then the page with faked
 * dialogs and connectivity, then an https site beside a plain one. Tests that use the site start
 * its server before making the page, because the page's vendor configuration takes the address
 * from the running server. Results are read from the widgets, the files on disk and the server's
 * request log.
 */
#include "settings/LanguageChoice.h"
#include "settings/TranslationsPage.h"

#include "common/AppFolders.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/VendorConfig.h"
#include "online/HttpClient.h"
#include "online/VendorSite.h"
#include "platform/fake/FakeConnectivity.h"
#include "platform/fake/FakeDialogs.h"

#include "support/FileBytes.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kGerman = "[Strings]\r\nSettings=Einstellungen\r\n";
// The accented letter takes two bytes in UTF-8, so comparing raw bytes also catches a download
// that re-encodes the text.
const QByteArray kFrench = QString::fromUtf8("[Strings]\r\nSettings=Paramètres\r\n").toUtf8();

class LanguageChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps requests to the local server from going through a proxy named in the environment.
        // Both spellings are set because programs differ in which one they read.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_site.isValid());
        m_folders = AppFolders::ForHome(WithSlash(m_home.path()));
        ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder));
    }

    static QString WithSlash(const QString& path) { return path + QLatin1Char('/'); }
    // The name is appended directly, so dataFolder has to end with a slash.
    QString Data(const QString& name) const { return m_folders.dataFolder + name; }
    QString Served(const QString& name) const { return m_site.filePath(QStringLiteral("translations/") + name); }

    // The list and the language files as the vendor site holds them, under root.
    static void PublishLanguages(const QString& root)
    {
        const QString translations = root + QStringLiteral("/translations/");
        // The literal is split after \xa7 because a hex escape takes in every hex digit that
        // follows, and the "a" of "ais" is one. The blank line must not become an entry, and
        // "Missing" has no file behind it, so downloading it fails.
        WriteAll(translations + "translations.txt", "Deutsch\r\nFran\xc3\xa7" "ais\r\n\r\nMissing\r\n");
        WriteAll(translations + "Deutsch.clf", kGerman);
        WriteAll(translations + QString::fromUtf8("Français.clf"), kFrench);
        WriteAll(translations + "__cutoff.clf", "never served whole");
        // What a path-like entry would reach if it were fetched.
        WriteAll(root + QStringLiteral("/evil.clf"), "escaped");
    }

    // Publishing again on each call puts back a list file that an earlier loop pass changed or
    // removed. A failed ASSERT in a helper like this one returns from the helper only; the calling
    // test goes on.
    void StartServer()
    {
        PublishLanguages(m_site.path());
        m_server = std::make_unique<LocalHttpServer>(m_site.path());
        ASSERT_TRUE(m_server->Running());
    }

    // The plain-http server as the vendor site, trusted as the system trusts.
    VendorSite PlainSite() const { return VendorSite{m_server->Site(), {}}; }

    // The Language setting as saved in the data folder's settings file.
    QString SavedLanguage() const
    {
        // A fresh store is filled from the file, so the answer shows what was written to disk and
        // not what m_store holds in memory.
        SettingsStore saved;
        saved.SetFromFileLines(LoadSettingsText(Data(QLatin1String(kSettingsFileName))));
        return saved.String(SettingKeys::Language);
    }
    bool SettingsFileExists() const { return QFile::exists(Data(QLatin1String(kSettingsFileName))); }

    QTemporaryDir m_home;
    QTemporaryDir m_site;
    AppFolders m_folders;
    SettingsStore m_store;
    // Held by pointer so that a test can stop the server midway with reset() and leave nobody
    // listening at the address the page already knows.
    std::unique_ptr<LocalHttpServer> m_server;
};

// The files are written out of order to show the sorting. A folder whose name ends in .clf, a file
// in a subfolder and other extensions are left out, and a folder that does not exist still gives
// "English".
TEST_F(LanguageChoiceTest, LanguageListIsEnglishThenTheLanguageFilesSorted)
{
    WriteAll(Data("Svenska.clf"), kGerman);
    WriteAll(Data("Deutsch.clf"), kGerman);
    WriteAll(Data("notes.txt"), "x");
    WriteAll(Data("Upper.CLF"), "x"); // the translator would not find it under ".clf"
    ASSERT_TRUE(QDir().mkpath(Data("Folder.clf")));
    WriteAll(Data("Sub/Nested.clf"), kGerman);
    EXPECT_EQ(LanguageList(m_folders.dataFolder),
              (QStringList{"English", "Deutsch", "Svenska"}));
    EXPECT_EQ(LanguageList(Data("none/")), QStringList{"English"});
}

// Picking a language with a file asks for a retranslation. Going back to English asks for none and
// reports that a restart is needed, but only if another language was active. A name without a
// usable file falls back to English, and that fallback is saved too.
TEST_F(LanguageChoiceTest, ChoosingALanguageFollowsTheStepsAndSaves)
{
    WriteAll(Data("Deutsch.clf"), kGerman);
    const QString restart = QStringLiteral("This will require a restart of Tuck.in");
    const QString missing = QStringLiteral("Translation file does not exist");
    struct Step {
        const char* name;
        QString chosen;
        bool retranslate;
        QString status;
        QString select;
        QString language; // the setting afterwards, in memory and in the file
    };
    // One sequence: each step starts from the state the one before left.
    const Step steps[] = {
        {"existing file", QStringLiteral(" Deutsch "), true, QString(), QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},
        {"same language again", QStringLiteral("Deutsch"), true, QString(), QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},
        {"English while another is active", QStringLiteral("English"), false, restart, QStringLiteral("English"), QStringLiteral("English")},
        {"English again", QStringLiteral("English"), false, QString(), QStringLiteral("English"), QStringLiteral("English")},
        {"back to an existing file", QStringLiteral("Deutsch"), true, QString(), QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},
        {"missing file", QStringLiteral("Klingon"), false, missing, QStringLiteral("English"), QStringLiteral("English")},
        {"missing file while English", QStringLiteral("Klingon"), false, missing, QStringLiteral("English"), QStringLiteral("English")},
        {"path-like name of an existing file", QStringLiteral("../VellumkeepSettings/Deutsch"), false, missing, QStringLiteral("English"), QStringLiteral("English")},
    };
    // The first name has spaces around it and must be stored as "Deutsch". The store is not reset
    // between steps: "English again" has an empty status only because the step before already made
    // English active.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const LanguageChoiceResult result = ChooseLanguage(step.chosen, m_store, m_folders.dataFolder);
        EXPECT_EQ(result.retranslate, step.retranslate);
        EXPECT_EQ(result.status, step.status);
        EXPECT_EQ(result.selectText, step.select);
        EXPECT_EQ(m_store.String(SettingKeys::Language), step.language);
        EXPECT_EQ(SavedLanguage(), step.language);
    }
}

// A name of blanks counts as no choice. The store starts without a language, so neither pass
// changes anything and the settings file must not even be created.
TEST_F(LanguageChoiceTest, ChoosingEnglishWhileEnglishOrNothingWritesNothing)
{
    for (const QString& chosen : {QStringLiteral("English"), QStringLiteral("  ")}) {
        const LanguageChoiceResult result = ChooseLanguage(chosen, m_store, m_folders.dataFolder);
        EXPECT_FALSE(result.retranslate);
        EXPECT_TRUE(result.status.isEmpty());
    }
    EXPECT_FALSE(SettingsFileExists());
}

// A language name becomes part of a file path and of a web address. Names that are empty, are "."
// or "..", or hold a slash, backslash, colon or control character are refused; spaces, brackets
// and accented letters are allowed.
TEST_F(LanguageChoiceTest, PlainLanguageNames)
{
    struct Case {
        QString name;
        bool plain;
    };
    const Case cases[] = {
        {QStringLiteral("Deutsch"), true},
        {QString::fromUtf8("Français"), true},
        {QStringLiteral("Portuguese (Brazil)"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../evil"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("c:x"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("line\nbreak"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainLanguageName(c.name), c.plain) << c.name.toStdString();
}

TEST_F(LanguageChoiceTest, AddressesJoinTheSiteWithOneSlashAndEncodeTheName)
{
    // Both forms of the site must give the same address. In the name, "ç" is the UTF-8 bytes C3 A7
    // and becomes %C3%A7, and the space becomes %20.
    for (const QString& site : {QStringLiteral("https://example.test"), QStringLiteral("https://example.test/")}) {
        EXPECT_EQ(LanguageListUrl(site), QStringLiteral("https://example.test/translations/translations.txt"));
        EXPECT_EQ(LanguageFileUrl(site, QString::fromUtf8("Français 2")),
                  QStringLiteral("https://example.test/translations/Fran%C3%A7ais%202.clf"));
    }
}

TEST_F(LanguageChoiceTest, ListIsFetchedAndTwoLanguagesDownloadedBecomeSelectable)
{
    StartServer();
    const LanguageListResult list = FetchLanguageList(PlainSite());
    ASSERT_TRUE(list.ok) << list.error.toStdString();
    const QString french = QString::fromUtf8("Français");
    // Line ends are stripped and the blank line is gone. "Missing" is still listed, since the list
    // alone does not tell whether a file exists.
    EXPECT_EQ(list.lines, (QStringList{"Deutsch", french, "Missing"}));

    const LanguageDownloadResult result =
        DownloadLanguages(PlainSite(), {"Deutsch", french}, m_folders.dataFolder);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(ReadAll(Data("Deutsch.clf")), kGerman);
    EXPECT_EQ(ReadAll(Data(french + ".clf")), kFrench);
    EXPECT_EQ(LanguageList(m_folders.dataFolder), (QStringList{"English", "Deutsch", french}));
    // Choosing works straight after the download, because the file now lies in the data folder
    // where ChooseLanguage looks.
    EXPECT_TRUE(ChooseLanguage(french, m_store, m_folders.dataFolder).retranslate);
    EXPECT_EQ(SavedLanguage(), french);
}

// In each case a good entry comes before the failing one and another good entry after it, which
// shows both what is kept and where the download stops. The entry "../evil" would reach a file
// that does exist at the site's root, so it has to be refused before any request is made.
TEST_F(LanguageChoiceTest, FailedDownloadStopsNamesTheEntryAndKeepsFiles)
{
    StartServer();
    const QByteArray oldCut = "[Strings]\r\nold=alt\r\n";
    struct Case {
        const char* name;
        QStringList entries;
        QString failed;
        bool requested; // whether the failing entry reached the server
    };
    const Case cases[] = {
        {"missing on the site", {"Deutsch", "Missing", QString::fromUtf8("Français")}, "Missing", true},
        {"cut-off transfer", {"Deutsch", "__cutoff", QString::fromUtf8("Français")}, "__cutoff", true},
        {"path-like entry", {"Deutsch", "../evil", QString::fromUtf8("Français")}, "../evil", false},
        {"empty entry", {"Deutsch", "", QString::fromUtf8("Français")}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder holding just the old __cutoff.clf; otherwise
        // Deutsch.clf from the case before would satisfy the checks.
        QDir(m_folders.dataFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder));
        WriteAll(Data("__cutoff.clf"), oldCut);
        // The server and its log are shared by all cases, so only requests after this count belong
        // to the current one.
        const int before = int(m_server->Requests().size());

        const LanguageDownloadResult result =
            DownloadLanguages(PlainSite(), c.entries, m_folders.dataFolder);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedEntry, c.failed);
        EXPECT_FALSE(result.error.isEmpty());
        // The entry before the failure stays, the one after it is not fetched.
        EXPECT_EQ(ReadAll(Data("Deutsch.clf")), kGerman);
        EXPECT_FALSE(QFile::exists(Data(QString::fromUtf8("Français.clf"))));
        EXPECT_FALSE(QFile::exists(Data("Missing.clf")));
        // A file that was there before a failed transfer is kept byte for byte.
        EXPECT_EQ(ReadAll(Data("__cutoff.clf")), oldCut);
        EXPECT_FALSE(QFile::exists(m_home.filePath("data/evil.clf")));
        // Comparing the whole listing, hidden files included, also catches a partial or temporary
        // file left behind by the failed transfer.
        EXPECT_EQ(QDir(m_folders.dataFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"Deutsch.clf", "__cutoff.clf"}));

        const QStringList asked = m_server->Requests().mid(before);
        // Two requests are Deutsch and the failing entry; one is Deutsch alone, when the entry was
        // refused beforehand. A third would mean the download went on after the failure.
        EXPECT_EQ(asked.size(), c.requested ? 2 : 1) << asked.join(' ').toStdString();
    }
}

// The page, with the dialog's services faked and the vendor site pointed at the local server.
class TranslationsPageTest : public LanguageChoiceTest {
protected:
    // vendorLines: more lines of vendor.ini's [Vendor] section.
    void MakePage(const QByteArray& vendorLines = {})
    {
        // Without a server no vendor.ini is written. The address is the one the server reports, so
        // this has to happen while it is running.
        if (m_server)
            WriteAll(m_home.filePath("vendor.ini"), "[Vendor]\nSite=" + m_server->Site().toUtf8() + "\n" + vendorLines);
        m_vendor = LoadVendorConfig(WithSlash(m_home.path()));
        // The context gets pointers to the fixture's members, so a test can switch connectivity or
        // reload m_vendor later and the page already open works with the new state.
        SettingsDialogContext context;
        context.settings = &m_store;
        context.folders = [this] { return m_folders; };
        context.vendor = &m_vendor;
        context.dialogs = &m_dialogs;
        context.connectivity = &m_connectivity;
        m_page = std::make_unique<TranslationsPage>(context, nullptr);
        // The controls are found by object name and belong to the page. These pointers are valid
        // until m_page is reset or replaced, and each MakePage call fetches them again.
        m_languages = m_page->findChild<QComboBox*>("cbLangs");
        m_offered = m_page->findChild<QListWidget*>("lbTranslations");
        m_getList = m_page->findChild<QPushButton*>("btnGetList");
        m_download = m_page->findChild<QPushButton*>("btnDownload");
        m_downloaded = m_page->findChild<QLabel*>("lblDownloaded");
        ASSERT_TRUE(m_languages && m_offered && m_getList && m_download && m_downloaded);
    }

    // What the page says about the last failed transfer; empty while it says nothing.
    QString TransferError() const
    {
        // The fixture does not show the page, and isVisible() is false under a parent that is not
        // shown. The label's own hidden flag is read instead, and a page without the label counts
        // as saying nothing.
        const auto* label = m_page->findChild<QLabel*>("lblTransferError");
        return label && !label->isHidden() ? label->text() : QString();
    }

    void SelectOffered(const QString& name)
    {
        // Earlier selections are dropped first, because a download takes every selected entry.
        m_offered->clearSelection();
        const QList<QListWidgetItem*> found = m_offered->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found.first()->setSelected(true);
    }

    QStringList ShownLanguages() const
    {
        QStringList names;
        // Names are read from the item data, not the shown text, just as the tests use
        // currentData() and findData().
        for (int i = 0; i < m_languages->count(); ++i)
            names << m_languages->itemData(i).toString();
        return names;
    }

    VendorConfig m_vendor;
    FakeDialogs m_dialogs;
    FakeConnectivity m_connectivity;
    // Declared after the vendor data and the fakes, so it is destroyed before them and does not
    // outlive the objects its context points to.
    std::unique_ptr<TranslationsPage> m_page;
    QComboBox* m_languages = nullptr;
    QListWidget* m_offered = nullptr;
    QPushButton* m_getList = nullptr;
    QPushButton* m_download = nullptr;
    QLabel* m_downloaded = nullptr;
};

// The language is set in memory only. If filling the box counted as a choice, the page would save
// it, so the absence of a settings file shows that opening wrote nothing.
TEST_F(TranslationsPageTest, OpensOnTheCurrentLanguageWithoutChoosingIt)
{
    WriteAll(Data("Deutsch.clf"), kGerman);
    m_store.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
    MakePage();
    EXPECT_EQ(ShownLanguages(), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(m_languages->currentData().toString(), QStringLiteral("Deutsch"));
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_FALSE(m_download->isEnabled());
    EXPECT_TRUE(m_downloaded->isHidden());
}

TEST_F(TranslationsPageTest, GetListOfflineShowsTheMessageAndChangesNothing)
{
    StartServer();
    MakePage();
    // Connectivity is cut after the page is made, while the server still runs. The empty request
    // log then proves that the check came before any transfer.
    m_connectivity.connected = false;
    QTest::mouseClick(m_getList, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.informations, QStringList{"You are not connected to the internet"});
    EXPECT_EQ(m_offered->count(), 0);
    EXPECT_FALSE(m_download->isEnabled());
    EXPECT_TRUE(m_server->Requests().isEmpty());
}

TEST_F(TranslationsPageTest, GetListFillsTheListAndDownloadBringsTheLanguages)
{
    StartServer();
    MakePage();
    QSignalSpy changed(m_page.get(), &TranslationsPage::languageChanged);
    QTest::mouseClick(m_getList, Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.informations.isEmpty());
    ASSERT_EQ(m_offered->count(), 3);
    EXPECT_TRUE(m_download->isEnabled());

    m_offered->item(0)->setSelected(true);
    m_offered->item(1)->setSelected(true);
    QTest::mouseClick(m_download, Qt::LeftButton);
    EXPECT_FALSE(m_downloaded->isHidden());
    const QString french = QString::fromUtf8("Français");
    EXPECT_EQ(ShownLanguages(), (QStringList{"English", "Deutsch", french}));
    // Refilling the box after the download must keep the current language selected and must not
    // pass for a choice, hence no signal yet.
    EXPECT_EQ(m_languages->currentData().toString(), QStringLiteral("English"));
    EXPECT_EQ(changed.count(), 0);

    // Choosing a downloaded language saves it and asks the dialog to translate itself.
    m_languages->setCurrentIndex(m_languages->findData(french));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(SavedLanguage(), french);

    // A failed download hides the label again and keeps the choice shown.
    m_offered->clearSelection();
    // The third entry is "Missing", which the site lists but does not hold.
    m_offered->item(2)->setSelected(true);
    QTest::mouseClick(m_download, Qt::LeftButton);
    EXPECT_TRUE(m_downloaded->isHidden());
    EXPECT_EQ(m_languages->currentData().toString(), french);
    EXPECT_EQ(changed.count(), 1);
}

// Each way "Get List" can end: the list it leaves, whether "Download" can be pressed, and what
// the page says.
TEST_F(TranslationsPageTest, DownloadIsOffWhileTheListIsEmptyWhateverGetListMet)
{
    struct Case {
        const char* name;
        bool connected;
        const char* listOnSite; // nullptr: no list file on the site
        bool serverRunning;
        // expected
        int entries;
        QStringList boxes;           // message boxes shown
        // Fragments are matched instead of whole messages; "onnect" fits a word written with a
        // capital or a small c.
        QStringList errorParts;      // on the page; empty: the page says nothing
    };
    const Case cases[] = {
        {"offline", false, "Deutsch\r\n", true, 0, {"You are not connected to the internet"}, {}},
        {"nobody listening at the site", true, "Deutsch\r\n", false, 0, {},
         {"could not be fetched", "translations.txt", "onnect"}},
        {"no list on the site", true, nullptr, true, 0, {}, {"could not be fetched", "translations.txt", "404"}},
        {"an empty list", true, "\r\n\r\n", true, 0, {}, {}},
        {"a list", true, "Deutsch\r\nSvenska\r\n", true, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        if (c.listOnSite)
            WriteAll(Served("translations.txt"), c.listOnSite);
        else
            ASSERT_TRUE(QFile::remove(Served("translations.txt")));
        // The page is made while the server is up, since vendor.ini needs its address. Stopping
        // the server afterwards leaves that address with nobody behind it.
        MakePage();
        if (!c.serverRunning)
            m_server.reset();
        m_connectivity.connected = c.connected;
        // The fake dialogs live as long as the fixture and collect messages across cases, so the
        // record is emptied before the click under test.
        m_dialogs.informations.clear();

        QTest::mouseClick(m_getList, Qt::LeftButton);
        EXPECT_EQ(m_offered->count(), c.entries);
        // The button depends only on whether there are entries: an empty list that was fetched
        // without error leaves it off as well.
        EXPECT_EQ(m_download->isEnabled(), c.entries > 0);
        EXPECT_EQ(m_dialogs.informations, c.boxes);
        const QString said = TransferError();
        EXPECT_EQ(said.isEmpty(), c.errorParts.isEmpty()) << said.toStdString();
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(said.contains(part)) << part.toStdString() << " in " << said.toStdString();
        m_page.reset();
        m_server.reset();
    }
}

TEST_F(TranslationsPageTest, AFailedGetListAfterAGoodOneKeepsTheListAndDownload)
{
    StartServer();
    MakePage();
    QTest::mouseClick(m_getList, Qt::LeftButton);
    ASSERT_EQ(m_offered->count(), 3);
    // The page keeps the old address, so the second click runs into a refused connection. The
    // three entries from the first click must survive it.
    m_server.reset();
    QTest::mouseClick(m_getList, Qt::LeftButton);
    EXPECT_EQ(m_offered->count(), 3);
    EXPECT_TRUE(m_download->isEnabled());
    EXPECT_TRUE(TransferError().contains(QStringLiteral("could not be fetched"))) << TransferError().toStdString();
}

// A failed download names the entry that stopped it and why; nothing after it is fetched.
TEST_F(TranslationsPageTest, AFailedDownloadSaysWhichEntryAndWhy)
{
    struct Case {
        const char* name;
        const char* entry;
        bool connected;
        bool serverRunning;
        QStringList errorParts;
        bool requested; // the entry's file was asked for
    };
    const Case cases[] = {
        {"missing on the site", "Missing", true, true, {"could not be downloaded: Missing", "Missing.clf", "404"}, true},
        {"offline", "Deutsch", false, true, {"could not be downloaded: Deutsch", "You are not connected to the internet"},
         false},
        {"nobody listening at the site", "Deutsch", true, false, {"could not be downloaded: Deutsch", "Deutsch.clf", "onnect"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        MakePage();
        // The list is always fetched under good conditions. The server or the connection is taken
        // away only afterwards, so the failure belongs to the download.
        QTest::mouseClick(m_getList, Qt::LeftButton);
        ASSERT_TRUE(m_download->isEnabled());
        SelectOffered(QLatin1String(c.entry));
        // Counted after the list was fetched, so that request is not charged to the download.
        const int before = int(m_server->Requests().size());
        if (!c.serverRunning)
            m_server.reset();
        m_connectivity.connected = c.connected;

        QTest::mouseClick(m_download, Qt::LeftButton);
        EXPECT_TRUE(m_downloaded->isHidden());
        EXPECT_FALSE(QFile::exists(Data(QLatin1String(c.entry) + ".clf")));
        const QString said = TransferError();
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(said.contains(part)) << part.toStdString() << " in " << said.toStdString();
        // Said on the page; no message box stands in the way.
        EXPECT_TRUE(m_dialogs.informations.isEmpty());
        // A stopped server has no log left to read, so the count is checked only while one is
        // running.
        if (m_server) {
            EXPECT_EQ(int(m_server->Requests().size()) - before, c.requested ? 1 : 0);
        }
        m_page.reset();
        m_server.reset();
        // The fake connectivity outlasts the page. Left off after the offline case, it would make
        // the next case fail at "Get List".
        m_connectivity.connected = true;
    }
}

TEST_F(TranslationsPageTest, DoubleClickDownloadsOnlyOnceDownloadIsEnabled)
{
    StartServer();
    MakePage();
    // Entries put in by hand before any list was fetched: the double click does nothing.
    m_offered->addItem(QStringLiteral("Deutsch"));
    // The entry is selected and its file is on the site, so nothing but the disabled button holds
    // the download back.
    m_offered->item(0)->setSelected(true);
    // The signal is sent directly, which needs no shown window and no mouse position.
    emit m_offered->itemDoubleClicked(m_offered->item(0));
    EXPECT_FALSE(QFile::exists(Data("Deutsch.clf")));

    QTest::mouseClick(m_getList, Qt::LeftButton);
    ASSERT_TRUE(m_download->isEnabled());
    m_offered->item(0)->setSelected(true);
    emit m_offered->itemDoubleClicked(m_offered->item(0));
    EXPECT_EQ(ReadAll(Data("Deutsch.clf")), kGerman);
    EXPECT_FALSE(m_downloaded->isHidden());
}

TEST_F(TranslationsPageTest, ChoosingALanguageWhoseFileVanishedFallsBackToEnglish)
{
    WriteAll(Data("Deutsch.clf"), kGerman);
    m_store.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
    MakePage();
    QSignalSpy changed(m_page.get(), &TranslationsPage::languageChanged);
    // Removed after the page filled its box, so "Deutsch" can still be picked although its file is
    // gone.
    QFile::remove(Data("Deutsch.clf"));
    // The page opens on index 1, and Qt reports a change only when the index differs. Moving to
    // English first makes the next line a real choice of "Deutsch".
    m_languages->setCurrentIndex(0);
    m_languages->setCurrentIndex(1);
    EXPECT_EQ(m_languages->currentData().toString(), QStringLiteral("English"));
    EXPECT_EQ(m_page->findChild<QLabel*>("lblLangStatus")->text(),
              QStringLiteral("Translation file does not exist"));
    EXPECT_EQ(SavedLanguage(), QStringLiteral("English"));
    // Neither the move to English nor the failed choice asks for a retranslation, so the count
    // stays at zero over both.
    EXPECT_EQ(changed.count(), 0);
}

// The vendor site over https with a private CA that only vendor.ini's CA file trusts, and a
// plain-http server holding the same files, where a redirect might send the page.
class SecureTranslationsPageTest : public TranslationsPageTest {
protected:
    void SetUp() override
    {
        // The base version has to come first, as it checks the temporary folders and creates the
        // data folder that the rest relies on.
        TranslationsPageTest::SetUp();
        ASSERT_TRUE(m_certificates.Ok());
        ASSERT_TRUE(m_plainRoot.isValid());
        PublishLanguages(m_site.path());
        PublishLanguages(m_plainRoot.path());
        // The https server goes into the member that MakePage reads, so the page gets an https
        // address. StartServer would put a plain one there, so the files are published by hand
        // above.
        m_server = std::make_unique<LocalHttpServer>(m_site.path(), m_certificates.CertificateFile(),
                                                     m_certificates.KeyFile());
        m_plain = std::make_unique<LocalHttpServer>(m_plainRoot.path());
        ASSERT_TRUE(m_server->Running() && m_plain->Running());
    }

    // A line for the [Vendor] section. Tests that leave it out get the same site without the
    // private CA.
    QByteArray TrustTheCa() const { return "CAFile=" + m_certificates.CaFile().toUtf8() + "\n"; }

    TestCertificates m_certificates;
    QTemporaryDir m_plainRoot;
    std::unique_ptr<LocalHttpServer> m_plain;
};

TEST_F(SecureTranslationsPageTest, GetListAndDownloadTrustTheVendorsCaFile)
{
    MakePage(TrustTheCa());
    QTest::mouseClick(m_getList, Qt::LeftButton);
    const QString french = QString::fromUtf8("Français");
    ASSERT_EQ(m_offered->count(), 3) << TransferError().toStdString();
    // The accented name must survive the transfer and show in the list as text, not just as
    // matching bytes.
    EXPECT_EQ(m_offered->item(1)->text(), french);
    EXPECT_TRUE(TransferError().isEmpty()) << TransferError().toStdString();

    SelectOffered(french);
    QTest::mouseClick(m_download, Qt::LeftButton);
    EXPECT_EQ(ReadAll(Data(french + ".clf")), kFrench);
    EXPECT_FALSE(m_downloaded->isHidden());
    EXPECT_TRUE(TransferError().isEmpty()) << TransferError().toStdString();
    EXPECT_EQ(ShownLanguages(), (QStringList{"English", french}));
    EXPECT_TRUE(m_dialogs.informations.isEmpty());
}

TEST_F(SecureTranslationsPageTest, AnUntrustedSiteLeavesTheListEmptyAndThePageSaysWhy)
{
    // Without the CA file only the system's authorities count, and they do not know this one.
    MakePage();
    QTest::mouseClick(m_getList, Qt::LeftButton);
    EXPECT_EQ(m_offered->count(), 0);
    EXPECT_FALSE(m_download->isEnabled());
    EXPECT_TRUE(TransferError().contains(QStringLiteral("certificate"))) << TransferError().toStdString();
    EXPECT_TRUE(TransferError().contains(QStringLiteral("translations.txt"))) << TransferError().toStdString();

    // The list came while the CA was trusted; the download meets the site without that trust.
    MakePage(TrustTheCa());
    QTest::mouseClick(m_getList, Qt::LeftButton);
    ASSERT_EQ(m_offered->count(), 3) << TransferError().toStdString();
    WriteAll(m_home.filePath("untrusted/vendor.ini"), "[Vendor]\nSite=" + m_server->Site().toUtf8() + "\n");
    // The page holds a pointer to m_vendor, so assigning to it changes the trust of the page
    // already open. The new file names the same site but has no CAFile line, and it lies in its
    // own folder beside the first.
    m_vendor = LoadVendorConfig(WithSlash(m_home.filePath("untrusted")));
    SelectOffered(QStringLiteral("Deutsch"));
    QTest::mouseClick(m_download, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(Data("Deutsch.clf")));
    EXPECT_TRUE(m_downloaded->isHidden());
    EXPECT_TRUE(TransferError().contains(QStringLiteral("Deutsch"))) << TransferError().toStdString();
    EXPECT_TRUE(TransferError().contains(QStringLiteral("certificate"))) << TransferError().toStdString();
    // Said on the page; no message box stands in the way.
    EXPECT_TRUE(m_dialogs.informations.isEmpty());
}

TEST_F(SecureTranslationsPageTest, ARedirectToPlainHttpIsNotFollowed)
{
    struct Case {
        const char* name;
        const char* moved; // the file the https site sends to the plain one
    };
    const Case cases[] = {
        {"the list", "translations.txt"},
        {"a language file", "Deutsch.clf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString moved = QLatin1String(c.moved);
        // The real file is moved aside, and the .location file written next holds the address on
        // the plain server that the https site redirects to.
        ASSERT_TRUE(QFile::rename(Served(moved), Served(moved + ".away")));
        WriteAll(Served(moved + ".location"), m_plain->Url("translations/" + moved).toUtf8());
        // A new page for each case starts with an empty list, which the check for zero entries
        // depends on.
        MakePage(TrustTheCa());

        QTest::mouseClick(m_getList, Qt::LeftButton);
        // With the list itself redirected, nothing arrives to select from. In the other case the
        // list comes normally and only the download meets the redirect.
        if (moved == QLatin1String("translations.txt")) {
            EXPECT_EQ(m_offered->count(), 0);
        } else {
            ASSERT_EQ(m_offered->count(), 3) << TransferError().toStdString();
            SelectOffered(QStringLiteral("Deutsch"));
            QTest::mouseClick(m_download, Qt::LeftButton);
            EXPECT_FALSE(QFile::exists(Data("Deutsch.clf")));
            EXPECT_TRUE(m_downloaded->isHidden());
        }
        EXPECT_TRUE(TransferError().contains(QStringLiteral("from https to http"))) << TransferError().toStdString();
        // The plain server holds the same files, so following the redirect would have succeeded.
        // Its empty log shows that the request was never sent, not merely that the result was
        // thrown away.
        EXPECT_TRUE(m_plain->Requests().isEmpty()) << m_plain->Requests().join(' ').toStdString();

        // The site is put back as it was, since the next case needs a list that is served
        // normally.
        QFile::remove(Served(moved + ".location"));
        ASSERT_TRUE(QFile::rename(Served(moved + ".away"), Served(moved)));
    }
}

} // namespace
