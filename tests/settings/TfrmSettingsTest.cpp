/*
 * Works the whole settings dialog against a temporary app home. The usual path is to put values
 * into m_settings, build a dialog from m_context, use its controls as a user would, and then read
 * the store, the saved file or the fakes. The order matters: the dialog takes its values while it
 * is built and writes them at OK, so the store must be ready before Open, and a reopened dialog
 * shows what was last stored. Hooks such as chooseFolder, checkData and importData answer for
 * pickers and long work. Derived fixtures add a translator or a list of working folders.
 */
#include "settings/TfrmSettings.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "settings/SettingsDialogFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The default that Stored hands to ReadString, so a key that was never written can be told from
// one stored empty.
const QString kAbsent = QStringLiteral("<absent>");

// Reads the raw text under the key's section and name, so comparisons see the stored form, such as
// 1 for a ticked box, and not a converted value.
QString Stored(const SettingsStore& store, const SettingKey& key)
{
    return store.ReadString(key.Section(), key.Name(), kAbsent);
}

QStringList ListTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A failed write is reported but ends this helper alone; the test that called it goes on.
void Write(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

class TfrmSettingsTest : public SettingsDialogFixture {
protected:
    // A dialog filled from the store as it is now.
    std::unique_ptr<TfrmSettings> Open() { return std::make_unique<TfrmSettings>(m_context); }

    // The file that OK saves in the data folder. Tests read it back to tell a saved value from one
    // that is merely in memory.
    QString SettingsFile() const { return m_folders.dataFolder + QLatin1String(kSettingsFileName); }
};

// Puts a stored value into a control as a user would, by the kind of control.
void SetControl(QWidget* control, const SettingKey& key, const QString& value)
{
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // Only the text 1 ticks the box; other text, 0 included, unticks it.
        box->setChecked(value == QLatin1String("1"));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        // An integer key stores the entry's position, so 2 selects the third entry. Other keys
        // store the entry's data, which does not change with the language; a value that is not in
        // the list gives index -1 and clears the choice.
        if (key.type == SettingType::Integer)
            list->setCurrentIndex(value.toInt());
        else
            list->setCurrentIndex(list->findData(value));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(value);
    } else {
        // Without this failure a control of another kind would stay untouched, and the later
        // mismatch would look like a value that OK did not write.
        ADD_FAILURE() << "no way to set " << control->objectName().toStdString();
    }
}

// Ties a stored key to the control that edits it. first and second have to differ, as otherwise a
// dialog that writes nothing would pass. An empty typed means that second itself goes into the
// control.
struct KeyCase {
    const SettingKey* key;
    const char* control;
    QString first;  // stored form, kept by a dialog that changes nothing
    QString second; // stored form after the control was set to it
    QString typed;  // what goes into the control for second, when it differs
};

// In the order of the OK's writes, so that SSL is set before the port it changes.
const std::vector<KeyCase>& KeyCases()
{
    // Several second values sit on the limit of their field, such as 25 for seLastUsedCount and 76
    // for seClippedTextSize, to show that the limit itself is accepted. The order matters for the
    // mail port: unticking cbSSL puts 25 into sePort, and the later EmailPort entry then replaces
    // it with 587.
    static const std::vector<KeyCase> cases = {
        {&SettingKeys::EmailName, "txtName", "Ann Smith", "Bob", {}},
        {&SettingKeys::EmailAddress, "txtEmail", "ann@example.org", "bob@example.org", {}},
        {&SettingKeys::EmailPass, "txtPassword", "s3cret, really", "other", {}},
        {&SettingKeys::EmailSSL, "cbSSL", "1", "0", {}},
        {&SettingKeys::EmailServer, "txtServer", "smtp.example.org", "mail.example.org", {}},
        {&SettingKeys::EmailPort, "sePort", "2525", "587", {}},
        {&SettingKeys::EmailCAFile, "txtCAFile", "/etc/ssl/certs/ca-certificates.crt", "/home/ann/my ca.pem", {}},
        {&SettingKeys::DateFormat, "cbDateFormat", "yyyy-mm-dd", "mm/dd/yyyy", {}},
        {&SettingKeys::TimeFormat, "cbTimeFormat", "h:nn ampm", "hh:nn", {}},
        {&SettingKeys::ClipboardAsSource, "cbClipboard", "0", "1", {}},
        {&SettingKeys::ShellAsSource, "cbShell", "1", "0", {}},
        {&SettingKeys::LastUsed, "cbLastUsed", "0", "1", {}},
        {&SettingKeys::MostUsed, "cbMostUsed", "0", "1", {}},
        {&SettingKeys::Favorites, "cbFavorites", "0", "1", {}},
        {&SettingKeys::LastUsedCount, "seLastUsedCount", "7", "25", {}},
        {&SettingKeys::MostUsedCount, "seMostUsedCount", "3", "1", {}},
        {&SettingKeys::ShowSidebar, "cbShowSideBar", "1", "0", {}},
        {&SettingKeys::CopyText, "cbText", "0", "1", {}},
        {&SettingKeys::CopyEmails, "cbEmails", "0", "1", {}},
        {&SettingKeys::CopyURLs, "cbURLs", "0", "1", {}},
        {&SettingKeys::CopyHTML, "cbHTML", "0", "1", {}},
        {&SettingKeys::CopyRTF, "cbRTF", "0", "1", {}},
        {&SettingKeys::CopyGraphics, "cbGraphics", "0", "1", {}},
        {&SettingKeys::CopyFiles, "cbFiles", "0", "1", {}},
        {&SettingKeys::CopyFolders, "cbFolders", "0", "1", {}},
        {&SettingKeys::FileSize, "seFileSize", "512", "999999999", {}},
        {&SettingKeys::FolderSize, "seFolderSize", "2048", "0", {}},
        {&SettingKeys::HTMLStore, "cbHTMLStore", "2", "1", {}},
        {&SettingKeys::GraphicsStore, "cbGraphicsStore", "1", "2", {}},
        {&SettingKeys::CheckVersionStartup, "cbCheckVersion", "1", "0", {}},
        {&SettingKeys::PlaySound, "cbPlaySound", "1", "0", {}},
        {&SettingKeys::DoubleClickOption, "cbDCOptions", "1", "0", {}},
        {&SettingKeys::Layout, "cbLayout", "1", "0", {}},
        {&SettingKeys::LimitItems, "seLimitItems", "500", "999999999", {}},
        {&SettingKeys::LimitKB, "seLimitKB", "100000", "0", {}},
        {&SettingKeys::OlderThanDays, "seOlderThanDays", "30", "0", {}},
        {&SettingKeys::FileVersionsToKeep, "seFileVersions", "5", "50", {}},
        {&SettingKeys::Aero, "cbAero", "0", "1", {}},
        {&SettingKeys::StartMinimize, "cbStartMinimize", "1", "0", {}},
        {&SettingKeys::StartWizard, "cbWizard", "0", "1", {}},
        {&SettingKeys::ShowTaskbarEntry, "cbTaskbarEntry", "1", "0", {}},
        {&SettingKeys::ShowProgressPopup, "cbShowProgressPopup", "0", "1", {}},
        {&SettingKeys::ConfirmDelete, "cbConfirmDelete", "0", "1", {}},
        {&SettingKeys::SidebarTransparency, "seSidebarTransparency", "128", "255", {}},
        {&SettingKeys::SidebarShowIcons, "cbShowIconsInSidebar", "0", "1", {}},
        {&SettingKeys::ConfirmExit, "cbConfirmExit", "1", "0", {}},
        {&SettingKeys::UserName, "txtYourName", "Ann", "Bob Jones", {}},
        {&SettingKeys::MinimizeX, "cbMinimizeX", "1", "0", {}},
        {&SettingKeys::ClippedTextSize, "seClippedTextSize", "14", "76", {}},
        {&SettingKeys::LoadWebPages, "cbLoadWebPages", "1", "0", {}},
        {&SettingKeys::AppsNotToStore, "mApps", "gimp,\"my app\"", "firefox-esr,vlc", "firefox-esr\n\n  vlc  \n"},
        {&SettingKeys::WarnLimit, "seWarnLimit", "50", "0", {}},
    };
    return cases;
}

// Works in two rounds. The first stores each first value, presses OK with nothing touched and
// expects the same text back, which shows that filling and writing agree. The second sets each
// control and expects the second value.
TEST_F(TfrmSettingsTest, EveryKeyKeepsItsValueThroughAnUnchangedDialogAndTakesANewOne)
{
    // The sound is on only while its file lies in the data folder.
    Write(m_folders.dataFolder + "chime.wav", "RIFF");
    m_settings.SetString(SettingKeys::SoundFile, QStringLiteral("chime.wav"));
    // Written as raw text, so that the stored form is compared to the letter, quotes included, as
    // in gimp,"my app".
    for (const KeyCase& c : KeyCases())
        m_settings.WriteString(c.key->Section(), c.key->Name(), c.first);
    {
        // The block destroys this dialog before the second one is built.
        auto dialog = Open();
        dialog->btnOKClick();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    for (const KeyCase& c : KeyCases())
        EXPECT_EQ(Stored(m_settings, *c.key), c.first) << c.key->Name().toStdString();
    EXPECT_EQ(Stored(m_settings, SettingKeys::SoundFile), QStringLiteral("chime.wav"));

    auto dialog = Open();
    for (const KeyCase& c : KeyCases()) {
        auto* control = dialog->findChild<QWidget*>(QLatin1String(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        // For mApps the typed text has an empty line and blanks around vlc; both are gone from the
        // stored firefox-esr,vlc.
        SetControl(control, *c.key, c.typed.isEmpty() ? c.second : c.typed);
    }
    dialog->btnOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    for (const KeyCase& c : KeyCases())
        EXPECT_EQ(Stored(m_settings, *c.key), c.second) << c.key->Name().toStdString();

    // OK saved the file as well.
    SettingsStore reread;
    // A second store read from the file proves the save, as m_settings would show the new values
    // without one.
    reread.SetFromLines(LoadSettingsText(SettingsFile()));
    EXPECT_EQ(reread.String(SettingKeys::UserName), QStringLiteral("Bob Jones"));
    EXPECT_EQ(reread.String(SettingKeys::AppsNotToStore), QStringLiteral("firefox-esr,vlc"));
}

TEST_F(TfrmSettingsTest, CancelWritesNothing)
{
    m_settings.SetString(SettingKeys::UserName, QStringLiteral("Ann"));
    // Keeps the whole store as lines, so a key that Cancel wrote anywhere would show up, not just
    // the three touched here.
    const QStringList before = m_settings.ToLines();
    auto dialog = Open();
    dialog->txtYourName->setText(QStringLiteral("Bob"));
    dialog->cbShell->setChecked(true);
    dialog->cbHK1->setCurrentIndex(1);
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_settings.ToLines(), before);
    // No file existed before the dialog, so even a save of unchanged values would be caught.
    EXPECT_FALSE(QFile::exists(SettingsFile()));
    EXPECT_TRUE(m_autostartSets.empty());
}

// A picture goes as image and file together by default; the list says so, in the values' order.
TEST_F(TfrmSettingsTest, PictureCopyListNamesImageAndFileFirst)
{
    // The stored number is the entry's position: 0 for image and file, 1 for the image, 2 for the
    // file. Reordering the entries would change what settings already stored mean.
    for (const int stored : {0, 1, 2}) {
        SCOPED_TRACE(stored);
        m_settings.SetInteger(SettingKeys::GraphicsStore, stored);
        auto dialog = Open();
        ASSERT_EQ(dialog->cbGraphicsStore->count(), 3);
        EXPECT_EQ(dialog->cbGraphicsStore->itemText(0), QStringLiteral("Image and file"));
        EXPECT_EQ(dialog->cbGraphicsStore->itemText(1), QStringLiteral("Image"));
        EXPECT_EQ(dialog->cbGraphicsStore->itemText(2), QStringLiteral("File"));
        EXPECT_EQ(dialog->cbGraphicsStore->currentIndex(), stored);
    }
}

TEST_F(TfrmSettingsTest, HotKeyIsSplitIntoItsBoxesAndJoinedBack)
{
    // stored is split at its plus signs into the three boxes, and an empty box keeps its plus, so
    // SHIFT++F12 has no second modifier and ++ is empty throughout. written is what OK joins from
    // the boxes once the rules between them have been applied.
    struct Case {
        const char* stored;
        const char* hk1;
        const char* hk2;
        const char* hk3;
        const char* written;
    };
    const Case cases[] = {
        {"CTRL+ALT+K", "CTRL", "ALT", "K", "CTRL+ALT+K"},
        {"SHIFT++F12", "SHIFT", "", "F12", "SHIFT++F12"},
        {"+ALT+7", "", "ALT", "7", "+ALT+7"},
        {"++", "", "", "", "++"},
        {"CTRL+CTRL+K", "CTRL", "", "K", "CTRL++K"}, // the same modifier twice empties the second
        {"++K", "", "", "", "++"},                   // no key without a modifier
        {"ctrl+alt+k", "", "", "", "++"},            // entries match their exact text only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_settings.SetString(SettingKeys::HotKey, QLatin1String(c.stored));
        auto dialog = Open();
        // Compares the entry's data, which is the text that gets stored, and not the text shown,
        // which may be translated.
        EXPECT_EQ(dialog->cbHK1->currentData().toString(), QLatin1String(c.hk1));
        EXPECT_EQ(dialog->cbHK2->currentData().toString(), QLatin1String(c.hk2));
        EXPECT_EQ(dialog->cbHK3->currentData().toString(), QLatin1String(c.hk3));
        dialog->btnOKClick();
        EXPECT_EQ(m_settings.String(SettingKeys::HotKey), QLatin1String(c.written));
    }
}

TEST_F(TfrmSettingsTest, HotKeyBoxesFollowTheirRulesAndRaiseChangeHotKey)
{
    struct Step {
        const char* box;
        const char* value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* written;
    };
    // The steps run in order, and the first box wins over the second. With ALT in the first, ALT
    // in the second is emptied and X gives ALT++X; with CTRL already in the second, choosing CTRL
    // in the first empties the second and F1 gives CTRL++F1. Taking the last modifier away empties
    // the key as well.
    const Case cases[] = {
        {"same modifier twice", {{"cbHK1", "ALT"}, {"cbHK2", "ALT"}, {"cbHK3", "X"}}, "ALT++X"},
        {"first set to the second", {{"cbHK2", "CTRL"}, {"cbHK1", "CTRL"}, {"cbHK3", "F1"}}, "CTRL++F1"},
        {"key without modifiers", {{"cbHK3", "K"}}, "++"},
        {"modifiers taken away", {{"cbHK1", "SHIFT"}, {"cbHK3", "Z"}, {"cbHK1", ""}}, "++"},
        {"two modifiers and a key", {{"cbHK1", "SHIFT"}, {"cbHK2", "CTRL"}, {"cbHK3", "9"}}, "SHIFT+CTRL+9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SetString(SettingKeys::HotKey, QStringLiteral("++"));
        auto dialog = Open();
        // Filling sets the boxes too, and that must not count as a change by the user.
        EXPECT_FALSE(dialog->ChangeHotKey);
        for (const Step& step : c.steps) {
            auto* box = dialog->findChild<QComboBox*>(QLatin1String(step.box));
            ASSERT_NE(box, nullptr);
            // Chosen by the entry's data; an empty value finds the empty entry, which is how a
            // modifier is taken away.
            box->setCurrentIndex(box->findData(QLatin1String(step.value)));
        }
        // True even in the cases that end with ++ again: the flag notes that a box was changed,
        // not that the resulting hotkey differs.
        EXPECT_TRUE(dialog->ChangeHotKey);
        dialog->btnOKClick();
        EXPECT_EQ(m_settings.String(SettingKeys::HotKey), QLatin1String(c.written));
    }
}

// A language whose words differ from the stored English ones.
class TranslatedSettingsTest : public TfrmSettingsTest {
protected:
    // The base makes the data folder, which must exist before the language file is written into
    // it. The language and the translator are set before a dialog is opened, because its texts are
    // already translated when Open returns.
    void SetUp() override
    {
        TfrmSettingsTest::SetUp();
        // The file's name is the Language setting plus .clf, and each line holds an English text,
        // an equals sign and its translation.
        Write(m_folders.dataFolder + "Pirate.clf",
              "[Strings]\r\nCTRL=Cap'n key\r\ndd/mm/yyyy=dd of mm, yyyy\r\nh:nn ampm=h bells\r\n"
              "Settings=Ship's log\r\nShell changes=Shell shanties\r\n");
        m_settings.SetString(SettingKeys::Language, QStringLiteral("Pirate"));
        SetTranslator(&m_translator);
    }
    // The translator is a member of this fixture, so the pointer has to be taken back before the
    // fixture is destroyed.
    void TearDown() override { SetTranslator(nullptr); }

    // Takes the data folder through a callback, as m_folders is filled in SetUp, after this member
    // has been constructed.
    Translator m_translator{m_settings, [this] { return m_folders.dataFolder; }};
};

TEST_F(TranslatedSettingsTest, FixedListsStoreTheirEnglishTextWhateverTheyShow)
{
    m_settings.SetString(SettingKeys::HotKey, QStringLiteral("CTRL++Q"));
    m_settings.SetString(SettingKeys::DateFormat, QStringLiteral("dd/mm/yyyy"));
    m_settings.SetString(SettingKeys::TimeFormat, QStringLiteral("h:nn ampm"));
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ship's log"));
    EXPECT_EQ(dialog->cbShell->text(), QStringLiteral("Shell shanties"));
    EXPECT_EQ(dialog->cbHK1->currentText(), QStringLiteral("Cap'n key"));
    EXPECT_EQ(dialog->cbDateFormat->currentText(), QStringLiteral("dd of mm, yyyy"));
    EXPECT_EQ(dialog->DisplayFormat(), QStringLiteral("dd/mm/yyyy h:nn ampm"));
    // The second box takes the same modifier by its English text: the rule still sees it.
    dialog->cbHK2->setCurrentIndex(dialog->cbHK2->findData(QStringLiteral("CTRL")));
    // Index 0 is the empty entry: the choice was undone because the first box already holds CTRL.
    EXPECT_EQ(dialog->cbHK2->currentIndex(), 0);
    dialog->btnOKClick();
    // Storing the shown text would give Cap'n key++Q, which would match no entry under another
    // language. The two formats below follow the same rule.
    EXPECT_EQ(m_settings.String(SettingKeys::HotKey), QStringLiteral("CTRL++Q"));
    EXPECT_EQ(m_settings.String(SettingKeys::DateFormat), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(m_settings.String(SettingKeys::TimeFormat), QStringLiteral("h:nn ampm"));
}

TEST_F(TranslatedSettingsTest, RetranslateFollowsALanguageChangeAndRunsTheHook)
{
    auto dialog = Open();
    // Starts as null, so a hook that is not run fails the comparison with the dialog.
    QWidget* hooked = nullptr;
    dialog->translateForm = [&hooked](QWidget* window) { hooked = window; };
    // The translator stays in place; under English the source texts are shown as they are, so the
    // checks see the Pirate words disappear.
    m_settings.SetString(SettingKeys::Language, QStringLiteral("English"));
    dialog->Retranslate();
    EXPECT_EQ(hooked, dialog.get());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    // Entry 0 is the empty one, so the first modifier is at 1. The lists are translated again
    // along with the captions.
    EXPECT_EQ(dialog->cbHK1->itemText(1), QStringLiteral("CTRL"));
    // The user's own texts are never looked up.
    EXPECT_TRUE(dialog->txtYourName->property("tuckinUserText").toBool());
    EXPECT_TRUE(dialog->txtServer->property("tuckinUserText").toBool());
    EXPECT_TRUE(dialog->txtPassword->property("tuckinUserText").toBool());
}

// Ticking cbSSL puts 465 into the port and unticking it puts 25. The stored 2525 survives the fill
// although the box is ticked there, so a port filled before the box would be lost. A later click
// does replace the port, even the 8025 set by hand.
TEST_F(TfrmSettingsTest, SslSetsThePortButTheStoredPortWinsAtFill)
{
    m_settings.SetBool(SettingKeys::EmailSSL, true);
    m_settings.SetInteger(SettingKeys::EmailPort, 2525);
    auto dialog = Open();
    EXPECT_TRUE(dialog->cbSSL->isChecked());
    EXPECT_EQ(dialog->sePort->value(), 2525);
    dialog->cbSSL->setChecked(false);
    EXPECT_EQ(dialog->sePort->value(), 25);
    dialog->sePort->setValue(8025);
    dialog->cbSSL->setChecked(true);
    EXPECT_EQ(dialog->sePort->value(), 465);
}

TEST_F(TfrmSettingsTest, BoxesEnableTheirDependants)
{
    auto dialog = Open();
    struct Case {
        QCheckBox* box;
        std::vector<QWidget*> dependants;
    };
    // btnAddExtension is left out of cbShell's dependants because it also needs a typed text
    // before it is enabled.
    const Case cases[] = {
        {dialog->cbShell,
         {dialog->gbExtensions, dialog->gbFolders, dialog->beNewExtension, dialog->clbExtensions, dialog->clbFolders,
          dialog->btnAddFolder, dialog->btnAllExtensions, dialog->btnNoneExtensions, dialog->btnAllFolders,
          dialog->btnNoneFolders}},
        {dialog->cbFiles, {dialog->seFileSize}},
        {dialog->cbFolders, {dialog->seFolderSize}},
        {dialog->cbPlaySound, {dialog->beSoundFile, dialog->btnChooseSoundFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // On, off and on again makes the box change in both directions whatever state it was
        // filled with.
        for (const bool on : {true, false, true}) {
            c.box->setChecked(on);
            // isEnabledTo asks whether the control would be enabled if the dialog were, so one
            // that is disabled through its group box counts as disabled.
            for (QWidget* dependant : c.dependants)
                EXPECT_EQ(dependant->isEnabledTo(dialog.get()), on) << dependant->objectName().toStdString();
        }
    }
}

TEST_F(TfrmSettingsTest, FilledBoxesEnableTheirDependantsAsAClickWould)
{
    // Setting a box to the state it already has emits no toggled signal. The dependants must
    // therefore be right in both rounds, not just in the one where filling changes the box.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        m_settings.SetBool(SettingKeys::ShellAsSource, stored);
        m_settings.SetBool(SettingKeys::CopyFiles, stored);
        m_settings.SetBool(SettingKeys::CopyFolders, stored);
        auto dialog = Open();
        EXPECT_EQ(dialog->clbExtensions->isEnabledTo(dialog.get()), stored);
        EXPECT_EQ(dialog->btnAddFolder->isEnabledTo(dialog.get()), stored);
        EXPECT_EQ(dialog->seFileSize->isEnabled(), stored);
        EXPECT_EQ(dialog->seFolderSize->isEnabled(), stored);
    }
}

TEST_F(TfrmSettingsTest, ExtensionListIsFilledFromTheSettings)
{
    // list and selected are optional so that a key missing from the store can be told from one
    // stored empty.
    struct Case {
        const char* name;
        std::optional<QString> list;
        std::optional<QString> selected;
        QStringList entries;
        QStringList ticked;
    };
    const QStringList builtIn = BuiltInExtensions();
    // With no list, or an empty one, the built-in extensions appear, all ticked; a list with an
    // empty selection shows its entries unticked. A selection is a semicolon and then length:text
    // pairs with nothing between them, so ;3:.md2:.c reads as the three characters .md and the two
    // characters .c.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt, builtIn, builtIn},
        {"empty list", QString(), QString(), builtIn, builtIn},
        {"list without selection", QStringLiteral(".txt,.md"), QString(), {".md", ".txt"}, {}},
        {"list with selection", QStringLiteral(".txt,.md,.c"), QStringLiteral(";3:.md2:.c"), {".c", ".md", ".txt"},
         {".c", ".md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so keys set by an earlier case have to go before the next one
        // sets its own.
        m_settings.EraseKey(SettingKeys::ExtensionsList.Section(), SettingKeys::ExtensionsList.Name());
        m_settings.EraseKey(SettingKeys::SelectedExtensions.Section(), SettingKeys::SelectedExtensions.Name());
        if (c.list)
            m_settings.SetString(SettingKeys::ExtensionsList, *c.list);
        if (c.selected)
            m_settings.SetString(SettingKeys::SelectedExtensions, *c.selected);
        auto dialog = Open();
        QStringList entries;
        QStringList ticked;
        for (int i = 0; i < dialog->clbExtensions->count(); ++i) {
            entries << dialog->clbExtensions->item(i)->text();
            if (dialog->clbExtensions->item(i)->checkState() == Qt::Checked)
                ticked << dialog->clbExtensions->item(i)->text();
        }
        // Both sides are sorted, so only the contents count here; the order in which the lists are
        // written has its own test below.
        entries.sort();
        ticked.sort();
        QStringList expectedEntries = c.entries;
        QStringList expectedTicked = c.ticked;
        expectedEntries.sort();
        expectedTicked.sort();
        EXPECT_EQ(entries, expectedEntries);
        EXPECT_EQ(ticked, expectedTicked);
    }
    // The cases above compare the dialog with whatever BuiltInExtensions returns, so this count is
    // what notices a change in that list.
    EXPECT_EQ(builtIn.size(), 41);
}

// The lists are written back sorted: .txt,.md,.c becomes .c,.md,.txt, and Code comes before Music.
// Ticks follow the same order as length:text pairs, so three ticked extensions give
// ;2:.c3:.md4:.txt, while no tick gives an empty text.
TEST_F(TfrmSettingsTest, ChecklistsAreWrittenInListOrderWithTheirTicks)
{
    const QString music = m_home.path() + QStringLiteral("/Music/");
    const QString code = m_home.path() + QStringLiteral("/Code/");
    m_settings.SetString(SettingKeys::ExtensionsList, QStringLiteral(".txt,.md,.c"));
    m_settings.SetString(SettingKeys::SelectedExtensions, QStringLiteral(";3:.md"));
    m_settings.SetList(SettingKeys::FoldersList, {music, code});
    // The length is computed because the temporary home's path differs from run to run.
    m_settings.SetString(SettingKeys::SelectedFolders, QStringLiteral(";%1:%2").arg(music.size()).arg(music));
    auto dialog = Open();
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.String(SettingKeys::ExtensionsList), QStringLiteral(".c,.md,.txt"));
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedExtensions), QStringLiteral(";3:.md"));
    EXPECT_EQ(m_settings.List(SettingKeys::FoldersList), QStringList({code, music}));
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedFolders), QStringLiteral(";%1:%2").arg(music.size()).arg(music));

    // Open runs before the old dialog is destroyed, so two exist for a moment. The new one is
    // filled from what the last OK stored.
    dialog = Open();
    dialog->btnNoneExtensionsClick();
    dialog->btnAllFoldersClick();
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedExtensions), QString());
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedFolders),
              QStringLiteral(";%1:%2%3:%4").arg(code.size()).arg(code).arg(music.size()).arg(music));
    dialog = Open();
    dialog->btnAllExtensionsClick();
    dialog->btnNoneFoldersClick();
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedExtensions), QStringLiteral(";2:.c3:.md4:.txt"));
    EXPECT_EQ(m_settings.String(SettingKeys::SelectedFolders), QString());
}

TEST_F(TfrmSettingsTest, NewExtensionIsAddedTickedOnce)
{
    struct Case {
        const char* typed;
        const char* entry;     // the entry expected in the list
        bool added;            // a new entry appeared
        const char* leftTyped; // the field afterwards
    };
    // The typed text is put into lower case and gets a leading dot if it has none: TXT2 becomes
    // .txt2. Repeats are looked for after that step, so PNG is found as .png, adds nothing and
    // stays in the field as it was typed.
    const Case cases[] = {
        {"TXT2", ".txt2", true, ""},
        {".Md", ".md", true, ""},
        {".txt", ".txt", false, ".txt"},
        {"PNG", ".png", false, "PNG"},
    };
    // With File changes off the extension field and its neighbours are disabled, and the keys and
    // clicks below would do nothing.
    m_settings.SetBool(SettingKeys::ShellAsSource, true);
    m_settings.SetString(SettingKeys::ExtensionsList, QStringLiteral(".txt,.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // OK is not pressed in this test, so each new dialog starts again with just .txt and .png.
        auto dialog = Open();
        EXPECT_FALSE(dialog->btnAddExtension->isEnabled());
        QTest::keyClicks(dialog->beNewExtension, QLatin1String(c.typed));
        EXPECT_TRUE(dialog->btnAddExtension->isEnabled());
        const int before = dialog->clbExtensions->count();
        QTest::mouseClick(dialog->btnAddExtension, Qt::LeftButton);
        EXPECT_EQ(dialog->clbExtensions->count(), before + (c.added ? 1 : 0));
        const auto found = dialog->clbExtensions->findItems(QLatin1String(c.entry), Qt::MatchExactly);
        // Exactly one match: a repeat must not add a second entry with the same text. Stopping
        // here also protects the front() call below.
        ASSERT_EQ(found.size(), 1);
        if (c.added) {
            EXPECT_EQ(found.front()->checkState(), Qt::Checked);
        }
        EXPECT_EQ(dialog->beNewExtension->text(), QLatin1String(c.leftTyped));
        // Adding empties the field and with it disables the button; a refused text leaves both as
        // they were.
        EXPECT_EQ(dialog->btnAddExtension->isEnabled(), !c.added);
    }
}

TEST_F(TfrmSettingsTest, AddFolderRefusesTheProgramsOwnMissingAndRepeatedFolders)
{
    const QString photos = m_home.path() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    struct Case {
        const char* name;
        QString chosen;
        bool added;
    };
    // A closing slash makes no difference to the comparison: Photos is added without one and then
    // refused with one, and the data and temp folders are offered with theirs cut off. The order
    // counts, since the second case needs the first.
    const Case cases[] = {
        {"new folder", photos, true},
        {"again", photos + u'/', false},
        {"working folder", m_folders.workingFolder, false},
        {"data folder", m_folders.dataFolder.chopped(1), false},
        {"versions folder", m_folders.versionsFolder, false},
        {"temp folder", m_folders.tempFolder.chopped(1), false},
        {"missing", m_home.path() + QStringLiteral("/Gone"), false},
        {"cancelled", QString(), false},
    };
    m_settings.SetBool(SettingKeys::ShellAsSource, true);
    // One dialog serves all the cases, so the list keeps what was added and the count of 1 at the
    // end covers them together.
    auto dialog = Open();
    QString chosen;
    // Holds chosen by reference, so each round changes the picker's answer without setting the
    // hook again.
    dialog->chooseFolder = [&chosen] { return chosen; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = c.chosen;
        const int before = dialog->clbFolders->count();
        QTest::mouseClick(dialog->btnAddFolder, Qt::LeftButton);
        EXPECT_EQ(dialog->clbFolders->count(), before + (c.added ? 1 : 0));
    }
    ASSERT_EQ(dialog->clbFolders->count(), 1);
    // The folder was chosen without a closing slash and is listed with one.
    EXPECT_EQ(dialog->clbFolders->item(0)->text(), photos + u'/');
    EXPECT_EQ(dialog->clbFolders->item(0)->checkState(), Qt::Checked);
}

TEST_F(TfrmSettingsTest, NumberFieldsKeepToTheirRanges)
{
    struct Case {
        const SettingKey* key;
        const char* control;
        int minimum;
        int maximum;
    };
    const Case cases[] = {
        {&SettingKeys::LimitItems, "seLimitItems", 0, 999999999},
        {&SettingKeys::LimitKB, "seLimitKB", 0, 999999999},
        {&SettingKeys::OlderThanDays, "seOlderThanDays", 0, 999999999},
        {&SettingKeys::FileVersionsToKeep, "seFileVersions", 1, 50},
        {&SettingKeys::FileSize, "seFileSize", 0, 999999999},
        {&SettingKeys::FolderSize, "seFolderSize", 0, 999999999},
        {&SettingKeys::ClippedTextSize, "seClippedTextSize", 6, 76},
        {&SettingKeys::LastUsedCount, "seLastUsedCount", 1, 25},
        {&SettingKeys::MostUsedCount, "seMostUsedCount", 1, 25},
        {&SettingKeys::SidebarTransparency, "seSidebarTransparency", 0, 255},
    };
    // Stores a value beyond the limit at either end and expects the field to show the limit
    // itself. For seFileVersions 1050 is shown as 50, and -4 as 1.
    for (const bool high : {true, false}) {
        for (const Case& c : cases)
            m_settings.SetInteger(*c.key, high ? qint64(c.maximum) + 1000 : qint64(c.minimum) - 5);
        auto dialog = Open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            auto* spin = dialog->findChild<QSpinBox*>(QLatin1String(c.control));
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->minimum(), c.minimum);
            EXPECT_EQ(spin->maximum(), c.maximum);
            EXPECT_EQ(spin->value(), high ? c.maximum : c.minimum);
        }
    }
}

TEST_F(TfrmSettingsTest, NameIsAtMostTwentyFiveCharacters)
{
    m_settings.SetString(SettingKeys::UserName, QStringLiteral("A name far longer than twenty-five"));
    // The limit cuts a name filled in from the store as well as one typed: of the 34 stored
    // characters the first 25 remain, ending in tw.
    auto dialog = Open();
    EXPECT_EQ(dialog->txtYourName->maxLength(), 25);
    EXPECT_EQ(dialog->txtYourName->text(), QStringLiteral("A name far longer than tw"));
}

TEST_F(TfrmSettingsTest, AppsNotToStoreAreOneNameALine)
{
    m_settings.SetList(SettingKeys::AppsNotToStore, {QStringLiteral("keepassxc"), QStringLiteral("my app")});
    auto dialog = Open();
    EXPECT_EQ(dialog->mApps->toPlainText(), QStringLiteral("keepassxc\nmy app"));
    // Only the file's name is taken from the chosen path, so /opt/tools/bin/secret-tool adds the
    // line secret-tool after the present ones.
    dialog->chooseApplicationFile = [] { return QStringLiteral("/opt/tools/bin/secret-tool"); };
    QTest::mouseClick(dialog->btnForbiddenApps, Qt::LeftButton);
    EXPECT_EQ(dialog->mApps->toPlainText(), QStringLiteral("keepassxc\nmy app\nsecret-tool"));
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.List(SettingKeys::AppsNotToStore),
              QStringList({"keepassxc", "my app", "secret-tool"}));
}

TEST_F(TfrmSettingsTest, SoundFieldIsFilledChosenAndPlayed)
{
    // A sound whose file is gone is switched off at fill.
    m_settings.SetBool(SettingKeys::PlaySound, true);
    m_settings.SetString(SettingKeys::SoundFile, QStringLiteral("gone.wav"));
    auto dialog = Open();
    EXPECT_FALSE(dialog->cbPlaySound->isChecked());
    // The field is emptied as well, so the name gone.wav is not offered again, and with nothing to
    // play the button is off.
    EXPECT_EQ(dialog->beSoundFile->text(), QString());
    EXPECT_FALSE(dialog->btnPlaySound->isEnabled());

    Write(m_folders.dataFolder + "chime.wav", "RIFF");
    m_settings.SetString(SettingKeys::SoundFile, QStringLiteral("chime.wav"));
    // Needs a new dialog, as the sound's file is looked for while the fields are filled.
    dialog = Open();
    EXPECT_TRUE(dialog->cbPlaySound->isChecked());
    EXPECT_EQ(dialog->beSoundFile->text(), QStringLiteral("chime.wav"));
    EXPECT_TRUE(dialog->btnPlaySound->isEnabled());
    // A bare name in the field is played from the data folder, a full path as it stands, as the
    // bell further down shows.
    QTest::mouseClick(dialog->btnPlaySound, Qt::LeftButton);
    EXPECT_EQ(m_sound.played, QStringList({m_folders.dataFolder + "chime.wav"}));

    // Both the "..." button and a click on the field choose.
    const QString bell = m_home.path() + QStringLiteral("/bell.mp3");
    Write(bell, "ID3");
    int asked = 0;
    dialog->chooseSoundFile = [&] {
        ++asked;
        return bell;
    };
    QTest::mouseClick(dialog->btnChooseSoundFile, Qt::LeftButton);
    QTest::mouseClick(dialog->beSoundFile, Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog->beSoundFile->text(), bell);
    QTest::mouseClick(dialog->btnPlaySound, Qt::LeftButton);
    // The bell still lies outside the data folder here, so a sound can be tried before OK copies
    // it in.
    EXPECT_EQ(m_sound.played.last(), bell);
    // OK copies bell.mp3 into the data folder, stores its bare name and removes chime.wav, the
    // sound it replaces.
    dialog->btnOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), QStringLiteral("bell.mp3"));
    EXPECT_TRUE(QFile::exists(m_folders.dataFolder + "bell.mp3"));
    EXPECT_FALSE(QFile::exists(m_folders.dataFolder + "chime.wav"));
}

TEST_F(TfrmSettingsTest, FailedStepIsShownKeepsTheDialogOpenAndStillSaves)
{
    const QString blocked = m_home.path() + QStringLiteral("/blocked.mp3");
    Write(blocked, "ID3");
    // A folder under the sound's target name makes the copy fail, while the rest of the OK can
    // still work.
    ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder + "blocked.mp3/inside"));
    auto dialog = Open();
    dialog->cbPlaySound->setChecked(true);
    dialog->chooseSoundFile = [&] { return blocked; };
    dialog->beSoundFileChoose();
    dialog->txtYourName->setText(QStringLiteral("Ann"));
    dialog->cbStartup->setChecked(true);
    dialog->btnOKClick();
    // The dialog is still open and has no final result, so the check is that it was not accepted,
    // rather than that it was rejected.
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // The size is asserted because front() on an empty list is undefined.
    ASSERT_EQ(m_dialogs.informations.size(), 1);
    EXPECT_TRUE(m_dialogs.informations.front().contains(QStringLiteral("blocked.mp3")));
    // The values before the failure were written and saved; the autostart step came after it.
    SettingsStore reread;
    reread.SetFromLines(LoadSettingsText(SettingsFile()));
    EXPECT_EQ(reread.String(SettingKeys::UserName), QStringLiteral("Ann"));
    EXPECT_TRUE(m_autostartSets.empty());
}

TEST_F(TfrmSettingsTest, AutostartIsAskedAtFillAndSetAtOk)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // The autostart state comes from the query and not from the store, so the recorded values
        // are reset for each round. Building the dialog must ask exactly once.
        m_autostartOn = on;
        m_autostartQueries = 0;
        m_autostartSets.clear();
        auto dialog = Open();
        EXPECT_EQ(m_autostartQueries, 1);
        EXPECT_EQ(dialog->cbStartup->isChecked(), on);
        dialog->cbStartup->setChecked(!on);
        dialog->btnOKClick();
        // Exactly one entry with the new state, so a second call or a repeat of the old state
        // would fail.
        EXPECT_EQ(m_autostartSets, std::vector<bool>({!on}));
    }
}

TEST_F(TfrmSettingsTest, WorkingFoldersStartWithTheLocalOneAndAreWrittenBack)
{
    const QString other = m_home.path() + QStringLiteral("/elsewhere/");
    m_settings.SetList(SettingKeys::WorkingFolders, {QStringLiteral("/old/home/data/"), other});
    m_settings.SetBool(SettingKeys::ZipFolder, true);
    auto dialog = Open();
    ASSERT_EQ(dialog->lbFolders->count(), 2);
    // The stored first folder, /old/home/data/, gives way to the local default folder of this
    // home, which takes entry 0. The second one stays, and OK writes the pair back in that form.
    EXPECT_EQ(dialog->lbFolders->item(0)->text(), m_folders.DefaultWorkingFolder());
    EXPECT_EQ(dialog->lbFolders->currentRow(), 0);
    EXPECT_EQ(dialog->txtCurrentFolder->text(), m_folders.DefaultWorkingFolder());
    EXPECT_TRUE(dialog->cbZip->isChecked());
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.List(SettingKeys::WorkingFolders), QStringList({m_folders.DefaultWorkingFolder(), other}));
    EXPECT_TRUE(m_settings.Bool(SettingKeys::ZipFolder));
    // Filling sets the current folder's field too, which must not count as a change by the user.
    EXPECT_FALSE(dialog->ChangedWorkingFolder);
}

TEST_F(TfrmSettingsTest, TokenExpiryIsShownOrNotAvailable)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->lblTokenExpiration->text(), QStringLiteral("Facebook's access token expiration date: N/A"));
    // The date is shown as the text that was stored. Before this line the key is absent, which
    // gives N/A.
    m_settings.SetString(SettingKeys::AccessTokenExpiration, QStringLiteral("12/31/2027"));
    dialog = Open();
    EXPECT_EQ(dialog->lblTokenExpiration->text(), QStringLiteral("Facebook's access token expiration date: 12/31/2027"));
}

// file holds the translation lines of a language file; shell, startup and taskbar are the captions
// then expected on cbShell, cbStartup and cbTaskbarEntry.
struct RewordedCase {
    const char* name;
    const char* file;
    const char* shell;
    const char* startup;
    const char* taskbar;
};

TEST_F(TfrmSettingsTest, LanguageFilesOfTheFormerAndTheNewWordingBothTranslate)
{
    // A caption is looked up by its present wording, and by the former one if that has no entry.
    // In the third case both Shell changes and File changes are translated and Dateien is shown;
    // the other two captions have an entry under neither wording and keep their English text.
    const RewordedCase cases[] = {
        {"former wording", "Shell changes=Schale\r\nI want the application to start with Windows=Anfang\r\n"
                           "Show Taskbar entry=Leiste\r\n",
         "Schale", "Anfang", "Leiste"},
        {"new wording", "File changes=Dateien\r\nStart Tuck.in when I log in=Beim Anmelden\r\n"
                        "Show in the taskbar=In der Leiste\r\n",
         "Dateien", "Beim Anmelden", "In der Leiste"},
        {"both, the new wins", "Shell changes=Schale\r\nFile changes=Dateien\r\n", "Dateien",
         "Start Tuck.in when I log in", "Show in the taskbar"},
    };
    Translator translator(m_settings, [this] { return m_folders.dataFolder; });
    SetTranslator(&translator);
    int file = 0;
    for (const RewordedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a language of its own, Sprache1 to Sprache3, so a table loaded for an
        // earlier case cannot answer for this one.
        const QString language = QStringLiteral("Sprache%1").arg(++file);
        Write(m_folders.dataFolder + language + ".clf", QByteArray("[Strings]\r\n") + c.file);
        m_settings.SetString(SettingKeys::Language, language);
        auto dialog = Open();
        EXPECT_EQ(dialog->cbShell->text(), QString::fromUtf8(c.shell));
        EXPECT_EQ(dialog->cbStartup->text(), QString::fromUtf8(c.startup));
        EXPECT_EQ(dialog->cbTaskbarEntry->text(), QString::fromUtf8(c.taskbar));
    }
    // The translator is a local of this test, so the pointer must be taken back before it goes out
    // of scope.
    SetTranslator(nullptr);
}

TEST_F(TfrmSettingsTest, WindowHasItsPagesAndNavigation)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    EXPECT_GE(dialog->width(), 609);
    EXPECT_GE(dialog->height(), 295);
    // Equal smallest and largest sizes mean that the user cannot resize the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const QStringList categories = {"Personalization", "Clipboard",   "Data Folders", "Translations",
                                    "Email/Facebook",  "Application", "Sources",      "Integrity"};
    // Asserted before the loop, as item(i) returns null beyond the end of the list.
    ASSERT_EQ(dialog->dxNavBar1->count(), categories.size());
    for (int i = 0; i < categories.size(); ++i)
        EXPECT_EQ(dialog->dxNavBar1->item(i)->text(), categories[i]);
    EXPECT_EQ(dialog->pcSettings->count(), 8);
    EXPECT_EQ(dialog->pcSettings->currentIndex(), 0);
    EXPECT_EQ(dialog->findChild<QGroupBox*>(QStringLiteral("dxNavBar1Group1"))->title(), QStringLiteral("Categories"));

    // Row n of the navigation list brings up page n, so row 4, Email/Facebook, has to show
    // tsEmail. Moving a page without its row would break this.
    dialog->dxNavBar1->setCurrentRow(4);
    EXPECT_EQ(dialog->pcSettings->currentWidget()->objectName(), QStringLiteral("tsEmail"));
    EXPECT_EQ(dialog->pcSettings->widget(3), dialog->TranslationsPageHost());
    // The dialog alone leaves this page with an empty layout. SettingsDialogRunner puts the
    // TranslationsPage into it, as the runner's own test checks.
    ASSERT_NE(dialog->TranslationsPageHost()->layout(), nullptr);
    EXPECT_EQ(dialog->TranslationsPageHost()->layout()->count(), 0);

    // Controls carry the names and captions the rest of the program knows.
    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption captions[] = {
        {"cbPlaySound", "When an action occurs, please play the following sound file:"},
        {"cbAero", "Aero effect"},
        {"cbFiles", "Files"},
        {"cbZip", "Zip items (local data only, will make things slower)"},
        {"cbSSL", "SSL"},
        {"btnDownloadSSL", "Download SSL support (This will download 2 files)"},
        {"cbStartup", "Start Tuck.in when I log in"},
        {"cbTaskbarEntry", "Show in the taskbar"},
        {"cbShowSideBar", "I want the sidebar to be available"},
        {"cbMinimizeX", "When I press X, I want the application to minimize"},
        {"cxLabel12", "Create Desktop shortcut"},
        {"cbClipboard", "Clipboard"},
        {"cbShell", "File changes"},
        {"btnAllExtensions", "All"},
        {"btnNoneFolders", "None"},
        {"btnAddFolder", "Add"},
        {"btnCheckVersion", "Check Version"},
        {"btnCheckData", "Check Data"},
        {"cbCheckVersion", "When the application starts, I want it to check if there is a newer version"},
        {"btnImportData", "Import Data"},
        {"btnOK", "OK"},
        {"btnCancel", "Cancel"},
    };
    for (const Caption& c : captions) {
        // Each name must belong to a kind of button, cxLabel12 included, or the search gives null.
        auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), QLatin1String(c.text));
    }
    // btnDownloadSSL is disabled when TLS works with the stored CA setting, as the last test
    // shows, so this check needs a system whose own certificate store can be used.
    for (const char* name : {"btnCheckVersion", "btnDownloadSSL"})
        EXPECT_FALSE(dialog->findChild<QWidget*>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"btnAddWorkingFolder", "btnDeleteWorkingFolder", "btnImportData", "btnCheckData", "cbZip"})
        EXPECT_TRUE(dialog->findChild<QWidget*>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"lbFolders", "txtCurrentFolder", "txtImportFrom", "txtName", "txtEmail", "txtPassword",
                             "txtServer", "sePort", "cbHK1", "cbHK2", "cbHK3", "clbExtensions", "clbFolders",
                             "beNewExtension", "mLog", "lblProblems", "lblWait", "cbDateFormat", "cbTimeFormat"})
        EXPECT_NE(dialog->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(dialog->txtPassword->echoMode(), QLineEdit::Password);
}

// Texts that named another system's mechanisms, and controls that have no effect here.
TEST_F(TfrmSettingsTest, PagesSpeakOfThisDesktopAndHideWhatDoesNothingHere)
{
    auto dialog = Open();
    dialog->show();
    // isVisible is false for a control whose window is not shown, so the checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The search minds upper and lower case, so Taskbar is refused while the caption Show in the
    // taskbar passes.
    const QStringList foreign = {"Windows", "registry", "administrator", "Taskbar", "Shell changes", "Aero",
                                 "SSL support"};
    for (int page = 0; page < dialog->pcSettings->count(); ++page) {
        // A stacked widget shows one page at a time, so each page has to be brought up before its
        // controls can count as visible.
        dialog->dxNavBar1->setCurrentRow(page);
        QWidget* shown = dialog->pcSettings->currentWidget();
        ASSERT_TRUE(shown->isVisible());
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            // Hidden controls may keep such words: the captions of cbAero and btnDownloadSSL still
            // contain two of them.
            if (!widget->isVisible())
                continue;
            // Stays empty for widgets of other kinds, and an empty text contains none of the
            // words.
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                text = group->title();
            for (const QString& word : foreign)
                EXPECT_FALSE(text.contains(word))
                    << shown->objectName().toStdString() << ": " << text.toStdString();
        }
    }

    struct Hidden {
        int page;
        const char* name;
        const char* neighbour; // shown on the same page
    };
    // The neighbour proves that the right page is up. Without it a control could pass as hidden
    // just because its page is not the current one.
    const Hidden hidden[] = {{0, "cbAero", "txtYourName"}, {4, "btnDownloadSSL", "lblSslNote"}};
    for (const Hidden& h : hidden) {
        dialog->dxNavBar1->setCurrentRow(h.page);
        EXPECT_TRUE(dialog->findChild<QWidget*>(QLatin1String(h.neighbour))->isVisible()) << h.neighbour;
        EXPECT_FALSE(dialog->findChild<QWidget*>(QLatin1String(h.name))->isVisible()) << h.name;
    }
}

TEST_F(TfrmSettingsTest, CaFileIsChosenWithTheBrowseButton)
{
    m_settings.SetString(SettingKeys::EmailCAFile, QStringLiteral("/etc/ssl/old.pem"));
    auto dialog = Open();
    EXPECT_EQ(dialog->txtCAFile->text(), QStringLiteral("/etc/ssl/old.pem"));
    QString answer; // cancelled first
    int asked = 0;
    // Holds answer by reference, so the change further down decides what the second click
    // receives.
    dialog->chooseCAFile = [&] {
        ++asked;
        return answer;
    };
    // An empty answer leaves the stored path in the field; the count shows that the button did
    // ask.
    QTest::mouseClick(dialog->btnChooseCAFile, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog->txtCAFile->text(), QStringLiteral("/etc/ssl/old.pem"));
    answer = QStringLiteral("/home/ann/company-ca.pem");
    QTest::mouseClick(dialog->btnChooseCAFile, Qt::LeftButton);
    EXPECT_EQ(dialog->txtCAFile->text(), answer);
    dialog->btnOKClick();
    EXPECT_EQ(m_settings.String(SettingKeys::EmailCAFile), answer);
}

TEST_F(TfrmSettingsTest, WizardSeesOnlyTheSourcesPage)
{
    m_settings.SetBool(SettingKeys::ClipboardAsSource, false);
    auto dialog = Open();
    // With the navigation hidden the list can no longer be used to change the page, so the right
    // one is chosen as well.
    dialog->ShowPage(TfrmSettings::Sources);
    dialog->HideNavigation();
    dialog->show();
    EXPECT_FALSE(dialog->pnlNavigation->isVisible());
    EXPECT_EQ(dialog->pcSettings->currentWidget()->objectName(), QStringLiteral("tsSources"));
    EXPECT_TRUE(dialog->cbShell->isVisible());
    // The hotkey boxes are on another page, which the wizard must not show.
    EXPECT_FALSE(dialog->cbHK1->isVisible());
    EXPECT_FALSE(dialog->cbClipboardChecked());
    dialog->cbClipboard->setChecked(true);
    dialog->cbShell->setChecked(true);
    dialog->btnOKClick();
    // Both getters still answer after OK, so a caller can read the choices from the closed dialog.
    EXPECT_TRUE(dialog->cbClipboardChecked());
    EXPECT_TRUE(dialog->cbShellChecked());
}

TEST_F(TfrmSettingsTest, DesktopShortcutLinkRunsTheCallback)
{
    int made = 0;
    // This callback is part of the context and not a member of the dialog like the choose hooks,
    // so it is set before Open.
    m_context.createDesktopShortcut = [&made] {
        ++made;
        return true;
    };
    auto dialog = Open();
    QTest::mouseClick(dialog->cxLabel12, Qt::LeftButton);
    EXPECT_EQ(made, 1);
}

// The Data Folders page: a list of working folders whose first entry is always the local one.
class DataFoldersPageTest : public TfrmSettingsTest {
protected:
    // A dialog listing the local folder and these, each created unless it is to be missing.
    std::unique_ptr<TfrmSettings> OpenWith(const QStringList& names, const QStringList& missing = {})
    {
        // The local folder takes row 0, so the names given by a test begin at row 1.
        QStringList folders = {m_folders.DefaultWorkingFolder()};
        for (const QString& name : names) {
            const QString folder = m_home.path() + u'/' + name + u'/';
            if (!missing.contains(name)) {
                // One call makes the folder and the data subfolder in it; that subfolder is what
                // sets a store apart from a plain folder in the import test.
                EXPECT_TRUE(QDir().mkpath(folder + QLatin1String(kDataSubfolder)));
            }
            folders << folder;
        }
        m_settings.SetList(SettingKeys::WorkingFolders, folders);
        return Open();
    }
    // Gives the same path that OpenWith lists, closing slash included, so it can be compared with
    // the list's texts.
    QString Folder(const QString& name) const { return m_home.path() + u'/' + name + u'/'; }
};

TEST_F(DataFoldersPageTest, AddAppendsEachChosenFolderOnce)
{
    auto dialog = OpenWith({});
    EXPECT_TRUE(dialog->btnAddWorkingFolder->isEnabled());
    // One answer for each click: a cancelled choice, one without its slash, one again with it,
    // two, and the local folder. Only one and two are new, so the list ends with three entries.
    QStringList answers = {QString(), Folder(QStringLiteral("one")).chopped(1), Folder(QStringLiteral("one")),
                           Folder(QStringLiteral("two")), m_folders.DefaultWorkingFolder()};
    // takeFirst also ends the loop below: each click has to ask exactly once, since a click that
    // did not ask would leave the loop running.
    dialog->chooseFolder = [&answers] { return answers.takeFirst(); };
    while (!answers.isEmpty())
        QTest::mouseClick(dialog->btnAddWorkingFolder, Qt::LeftButton);
    EXPECT_EQ(ListTexts(dialog->lbFolders), QStringList({m_folders.DefaultWorkingFolder(), Folder(QStringLiteral("one")),
                                                         Folder(QStringLiteral("two"))}));
}

TEST_F(DataFoldersPageTest, DeleteRemovesTheSelectedEntriesButNeverTheLocalOne)
{
    struct Case {
        const char* name;
        // Row numbers, where 0 is the local folder. In left, the word local is replaced by that
        // folder's path further down.
        std::vector<int> selected;
        QStringList left;
    };
    const std::vector<Case> cases = {
        {"all", {0, 1, 2}, {QStringLiteral("local")}},
        {"only the local one", {0}, {QStringLiteral("local"), QStringLiteral("a"), QStringLiteral("b")}},
        {"one other", {2}, {QStringLiteral("local"), QStringLiteral("a")}},
        {"nothing", {}, {QStringLiteral("local"), QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case& c : cases) {
        auto dialog = OpenWith({QStringLiteral("a"), QStringLiteral("b")});
        // The dialog opens with row 0 as the current one, so the selection is emptied first to
        // hold just the rows of the case.
        dialog->lbFolders->clearSelection();
        for (int row : c.selected)
            dialog->lbFolders->item(row)->setSelected(true);
        QTest::mouseClick(dialog->btnDeleteWorkingFolder, Qt::LeftButton);
        QStringList expected;
        for (const QString& name : c.left)
            expected << (name == QLatin1String("local") ? m_folders.DefaultWorkingFolder() : Folder(name));
        EXPECT_EQ(ListTexts(dialog->lbFolders), expected) << c.name;
    }
}

TEST_F(DataFoldersPageTest, RightClickSelectsTheEntryAndTheListHintNamesIt)
{
    auto dialog = OpenWith({QStringLiteral("a"), QStringLiteral("b")});
    dialog->ShowPage(TfrmSettings::DataFolders);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QListWidget* list = dialog->lbFolders;
    // Two entries are selected beforehand to show that a right click on a third one drops them
    // instead of adding to them.
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself.
    const QPoint onLast = list->visualItemRect(list->item(2)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, onLast);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, onLast);
    EXPECT_EQ(list->currentRow(), 2);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first(), list->item(2));

    // Over an entry the hint is that entry's text. The second point lies two pixels above the
    // lower edge, below the last entry, and there the hint is emptied so that the old one does not
    // linger.
    dialog->lbFoldersMouseMove(list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(list->toolTip(), Folder(QStringLiteral("a")));
    dialog->lbFoldersMouseMove(QPoint(2, list->viewport()->height() - 2));
    EXPECT_EQ(list->toolTip(), QString());
}

TEST_F(DataFoldersPageTest, PopupOpensOnlyWithACurrentEntry)
{
    auto dialog = OpenWith({QStringLiteral("a")});
    dialog->ShowPage(TfrmSettings::DataFolders);
    dialog->show();
    EXPECT_TRUE(dialog->SetAsCurrentWorkingFolder1->isEnabled());
    EXPECT_TRUE(dialog->SetAsImportFromFolder1->isEnabled());
    // Row -1 means that there is no current entry; the popup then reports false and stays closed.
    dialog->lbFolders->setCurrentRow(-1);
    EXPECT_FALSE(dialog->pmFoldersPopup(QPoint(2, 2)));
    EXPECT_FALSE(dialog->pmFolders->isVisible());
    dialog->lbFolders->setCurrentRow(1);
    // The call returns while the menu is still open, so the test can look at it and has to close
    // it itself.
    EXPECT_TRUE(dialog->pmFoldersPopup(QPoint(2, 2)));
    EXPECT_TRUE(dialog->pmFolders->isVisible());
    dialog->pmFolders->close();
}

TEST_F(DataFoldersPageTest, SetAsCurrentTakesOnlyAnExistingFolder)
{
    struct Case {
        const char* name;
        int row;
        bool doubleClick;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"existing, from the menu", 1, false, true},
        {"existing, by a double click", 1, true, true},
        {"missing", 2, false, false},
        {"no current entry", -1, false, false},
    };
    for (const Case& c : cases) {
        // gone is listed without being created, so row 2 is an entry whose folder does not exist.
        auto dialog = OpenWith({QStringLiteral("a"), QStringLiteral("gone")}, {QStringLiteral("gone")});
        dialog->ShowPage(TfrmSettings::DataFolders);
        dialog->show();
        // The double click needs the entry's place on screen, which is settled once the window is
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->lbFolders->setCurrentRow(c.row);
        if (c.doubleClick) {
            const QPoint at = dialog->lbFolders->visualItemRect(dialog->lbFolders->item(c.row)).center();
            // A double click follows the press and release of its first click.
            QTest::mouseClick(dialog->lbFolders->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(dialog->lbFolders->viewport(), Qt::LeftButton, {}, at);
        } else {
            // Runs the menu's action without opening the menu.
            dialog->SetAsCurrentWorkingFolder1->trigger();
        }
        // A refused choice leaves the local folder as the current one, and ChangedWorkingFolder
        // stays false.
        const QString expected = c.taken ? Folder(QStringLiteral("a")) : m_folders.DefaultWorkingFolder();
        EXPECT_EQ(dialog->txtCurrentFolder->text(), expected) << c.name;
        EXPECT_EQ(dialog->txtCurrentFolder->toolTip(), expected) << c.name;
        EXPECT_EQ(dialog->ChangedWorkingFolder, c.taken) << c.name;
    }
}

TEST_F(DataFoldersPageTest, SetAsImportFromTakesTheCurrentEntry)
{
    auto dialog = OpenWith({QStringLiteral("a")});
    EXPECT_TRUE(dialog->txtImportFrom->text().isEmpty());
    dialog->lbFolders->setCurrentRow(1);
    dialog->SetAsImportFromFolder1->trigger();
    EXPECT_EQ(dialog->txtImportFrom->text(), Folder(QStringLiteral("a")));
    EXPECT_EQ(dialog->txtImportFrom->toolTip(), Folder(QStringLiteral("a")));
    // Choosing where to import from is no change of the working folder, though both come from the
    // same list.
    EXPECT_FALSE(dialog->ChangedWorkingFolder);
}

TEST_F(DataFoldersPageTest, ImportAsksAndImportsOnlyFromAnotherStore)
{
    const QString question = QStringLiteral("WARNING: Make sure that both data folders ARE NOT zipped, continue?");
    struct Case {
        const char* name;
        QString from;
        Dialogs::Answer answer;
        bool asked;
        bool imported;
    };
    ASSERT_TRUE(QDir().mkpath(Folder(QStringLiteral("plain"))));
    ASSERT_TRUE(QDir().mkpath(Folder(QStringLiteral("store")) + QLatin1String(kDataSubfolder)));
    // The first four cases end before the question, so they expect neither a question nor an
    // import even with a Yes at hand. A folder counts as a store when it holds the data subfolder,
    // which plain lacks. Blanks around the path are removed before it reaches the hook.
    const std::vector<Case> cases = {
        {"nothing chosen", QString(), Dialogs::Answer::Yes, false, false},
        {"the current folder", m_folders.DefaultWorkingFolder(), Dialogs::Answer::Yes, false, false},
        {"a missing folder", Folder(QStringLiteral("missing")), Dialogs::Answer::Yes, false, false},
        {"a folder without a store", Folder(QStringLiteral("plain")), Dialogs::Answer::Yes, false, false},
        {"another store, answered No", Folder(QStringLiteral("store")), Dialogs::Answer::No, true, false},
        {"another store, with blanks around", u' ' + Folder(QStringLiteral("store")) + u' ', Dialogs::Answer::Yes, true,
         true},
    };
    for (const Case& c : cases) {
        m_dialogs.questions.clear();
        m_dialogs.informations.clear();
        // Set anew for each case, since a case that does not ask leaves its answer unused.
        m_dialogs.answers = {c.answer};
        auto dialog = Open();
        QStringList importedFrom;
        // Notes the folder it is given and returns a count with an error text, so no files are
        // copied and the message can be checked.
        dialog->importData = [&importedFrom](const QString& from, const std::function<void()>&,
                                             const std::function<void(qint64, qint64)>&) {
            importedFrom << from;
            return ImportOutcome{3, QStringLiteral("Cannot copy report.txt")};
        };
        dialog->txtImportFrom->setText(c.from);
        QTest::mouseClick(dialog->btnImportData, Qt::LeftButton);
        EXPECT_EQ(m_dialogs.questions, c.asked ? QStringList{question} : QStringList{}) << c.name;
        EXPECT_EQ(importedFrom, c.imported ? QStringList{Folder(QStringLiteral("store"))} : QStringList{}) << c.name;
        // An import that stopped says why.
        EXPECT_EQ(m_dialogs.informations,
                  c.imported ? QStringList{QStringLiteral("Cannot copy report.txt")} : QStringList{})
            << c.name;
    }
}

TEST_F(DataFoldersPageTest, OkRecordsTheChoiceAndReplacesAMissingOne)
{
    struct Case {
        const char* name;
        bool runFromOther;
        QString chosen;  // a folder name, or empty for the local folder
        bool missing;
    };
    // runFromOther moves the working folder before the dialog is built, as if the program were
    // already using another folder.
    const std::vector<Case> cases = {
        {"local run, other folder", false, QStringLiteral("a"), false},
        {"local run, folder gone meanwhile", false, QStringLiteral("a"), true},
        {"run from another folder, back to the local one", true, QString(), false},
    };
    for (const Case& c : cases) {
        // Each case writes settings files and may remove folders, so it gets a home of its own.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // The context's folders callback returns m_folders at the time of the call, so assigning
        // here is enough to point the next dialog at the new home.
        m_folders = AppFolders::ForHome(home.path());
        ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder));
        const QString other = home.path() + QStringLiteral("/other/");
        ASSERT_TRUE(QDir().mkpath(other + QLatin1String(kDataSubfolder)));
        const QString chosenFolder = c.chosen.isEmpty() ? m_folders.DefaultWorkingFolder()
                                                        : home.path() + u'/' + c.chosen + u'/';
        ASSERT_TRUE(QDir().mkpath(chosenFolder));
        if (c.runFromOther)
            m_folders.SetWorkingFolder(other);
        // Drops what the case before stored, above all CurrentWorkingFolder, whose absence is
        // checked below.
        m_settings.SetFromLines({});
        m_settings.SetList(SettingKeys::WorkingFolders, {m_folders.DefaultWorkingFolder(), chosenFolder, other});
        auto dialog = Open();
        dialog->lbFolders->setCurrentRow(1);
        dialog->SetAsCurrentWorkingFolder1Click();
        ASSERT_EQ(dialog->txtCurrentFolder->text(), chosenFolder) << c.name;
        // The folder goes after it was accepted as the current one, so it is OK that has to
        // notice.
        if (c.missing) {
            ASSERT_TRUE(QDir(chosenFolder).removeRecursively());
        }
        dialog->btnOKClick();

        // A folder that is gone is replaced by the working folder in use, without a message;
        // otherwise the choice stands.
        const QString expected = c.missing ? m_folders.workingFolder : chosenFolder;
        EXPECT_EQ(dialog->txtCurrentFolder->text(), expected) << c.name;
        // In each case the choice goes to the bootstrap file. m_settings takes the key only when
        // the run uses the local folder, and a run from another folder leaves it absent there.
        SettingsStore bootstrap;
        bootstrap.SetFromFileLines(LoadSettingsText(m_folders.BootstrapSettingsFile()));
        EXPECT_EQ(Stored(bootstrap, SettingKeys::CurrentWorkingFolder), expected) << c.name;
        EXPECT_EQ(Stored(m_settings, SettingKeys::CurrentWorkingFolder), c.runFromOther ? kAbsent : expected)
            << c.name;
        EXPECT_TRUE(m_dialogs.informations.isEmpty()) << c.name;
    }
}

// The controls that start long work or leave the dialog, enabled as a user finds them.
QList<QWidget*> LongWorkControls(TfrmSettings& dialog)
{
    // Used both inside the work and after it. The checks compare the states with a list of five,
    // so a control added here changes that number too.
    return {dialog.btnCheckData, dialog.btnImportData, dialog.cbZip, dialog.btnOK, dialog.btnCancel};
}

TEST_F(DataFoldersPageTest, LongWorkDisablesItsActionsShowsProgressAndRestoresThem)
{
    const QString from = Folder(QStringLiteral("store"));
    auto dialog = OpenWith({QStringLiteral("store")});
    dialog->txtImportFrom->setText(from);
    // What the hook sees while the work runs, and the bar after a step.
    struct Seen {
        QList<bool> enabled;
        // These start values fail the checks below, so work that never ran cannot pass.
        bool barShown = false;
        int barValue = -1;
        int barMaximum = -1;
    };
    // The states are read before the first progress call, so the controls must be disabled when
    // the work starts, not at its first step. progress(3, 8) then has to show the bar at 3 of 8.
    const auto look = [&dialog](Seen& seen, const std::function<void(qint64, qint64)>& progress) {
        for (QWidget* control : LongWorkControls(*dialog))
            seen.enabled << control->isEnabled();
        progress(3, 8);
        seen.barShown = dialog->pbWork->isVisible();
        seen.barValue = dialog->pbWork->value();
        seen.barMaximum = dialog->pbWork->maximum();
    };
    Seen checkSeen;
    dialog->checkData = [&](DataCheckLog& log, const std::function<void()>& keepResponsive,
                            const std::function<void(qint64, qint64)>& progress) {
        keepResponsive();
        look(checkSeen, progress);
        // Clearing is what removes the text of the earlier run from mLog; the two calls after it
        // build one line, Item a Deleted.
        log.Clear();
        log.AddLine(QStringLiteral("Item a"));
        log.AppendToLastLine(QStringLiteral(" Deleted"));
        return DataCheckResult{1, QStringLiteral("Cannot delete b"), QStringLiteral("1 Problems were found and fixed")};
    };
    Seen importSeen;
    dialog->importData = [&](const QString&, const std::function<void()>&,
                             const std::function<void(qint64, qint64)>& progress) {
        look(importSeen, progress);
        // Has no error text, so the check's message is the only one expected in the end.
        return ImportOutcome{2, QString()};
    };
    // pbWork cannot be visible in a dialog that is not shown.
    dialog->show();
    dialog->mLog->setPlainText(QStringLiteral("an earlier run"));
    QTest::mouseClick(dialog->btnCheckData, Qt::LeftButton);
    QTest::mouseClick(dialog->btnImportData, Qt::LeftButton);

    for (const Seen* seen : {&checkSeen, &importSeen}) {
        EXPECT_EQ(seen->enabled, QList<bool>(5, false));
        EXPECT_TRUE(seen->barShown);
        EXPECT_EQ(seen->barValue, 3);
        EXPECT_EQ(seen->barMaximum, 8);
    }
    for (QWidget* control : LongWorkControls(*dialog))
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(dialog->pbWork->isVisible());
    // The check's lines replace the earlier ones; its count and its error are shown.
    EXPECT_EQ(dialog->mLog->toPlainText(), QStringLiteral("Item a Deleted"));
    EXPECT_EQ(dialog->lblProblems->text(), QStringLiteral("1 Problems were found and fixed"));
    EXPECT_EQ(m_dialogs.informations, QStringList{QStringLiteral("Cannot delete b")});
}

TEST_F(DataFoldersPageTest, ZipBoxSwitchesTheFilesAtOkAndStoresTheModeOnlyAfterwards)
{
    const QString question = QStringLiteral("This process may take awhile, continue?");
    struct Case {
        const char* name;
        Dialogs::Answer answer;
        bool zippedAfter;
    };
    const std::vector<Case> cases = {
        {"answered Yes", Dialogs::Answer::Yes, true},
        {"answered No", Dialogs::Answer::No, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        m_folders = AppFolders::ForHome(home.path());
        ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder));
        // Gives the switch a file to work on: once zipped, report.txt is gone and
        // report.txt-File.zip lies in its place.
        const QString report = m_folders.workingFolder + QStringLiteral("report.txt");
        Write(report, "quarterly figures");
        m_settings.SetFromLines({});
        m_dialogs.questions.clear();
        m_dialogs.answers = {c.answer};
        auto dialog = Open();
        int holds = 0;
        // Starts as true, so the check fails unless the hook has read false from the saved file.
        bool storedZippedBeforeSwitch = true;
        // The switch is handed over as a function, so no file changes until the hook calls work.
        // That leaves room to read the saved settings just before it.
        dialog->whileCapturesWait = [&](const std::function<void()>& work) {
            ++holds;
            // A crash from here on must find the settings naming the form the files are in.
            SettingsStore saved;
            saved.SetFromFileLines(LoadSettingsText(SettingsFile()));
            storedZippedBeforeSwitch = saved.Bool(SettingKeys::ZipFolder);
            work();
        };
        dialog->cbZip->setChecked(true);
        dialog->btnOKClick();

        EXPECT_EQ(m_dialogs.questions, QStringList{question}) << c.name;
        // One in both cases, so the hold is taken even when the answer is No.
        EXPECT_EQ(holds, 1) << c.name;
        EXPECT_EQ(QFileInfo::exists(report), !c.zippedAfter) << c.name;
        EXPECT_EQ(QFileInfo::exists(report + QStringLiteral("-File.zip")), c.zippedAfter) << c.name;
        SettingsStore saved;
        saved.SetFromFileLines(LoadSettingsText(SettingsFile()));
        EXPECT_EQ(saved.Bool(SettingKeys::ZipFolder), c.zippedAfter) << c.name;
        EXPECT_FALSE(storedZippedBeforeSwitch) << c.name;
        // After No the box is unticked again and shows the form the files are really in.
        EXPECT_EQ(dialog->cbZip->isChecked(), c.zippedAfter) << c.name;
    }
}

} // namespace

TEST_F(TfrmSettingsTest, TheSslButtonNeverDownloadsAndNamesWhatToInstallWhenTlsIsMissing)
{
    // Taken before the first dialog and compared at the end, so a file fetched by the button would
    // show up.
    const QStringList before = QDir(m_folders.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    struct Case {
        const char* what;
        QString caFile;
        bool tlsWorks;
    };
    // A CA file that does not exist is a way to have TLS fail on a system where it otherwise
    // works.
    const Case cases[] = {
        {"the system's store", QString(), true},
        {"a CA file that is not there", m_home.filePath(QStringLiteral("no-such-ca.pem")), false},
    };
    for (const Case& c : cases) {
        m_settings.SetString(SettingKeys::EmailCAFile, c.caFile);
        m_dialogs.informations.clear();
        // Whether TLS works is settled while the dialog is built, so the CA file must be in the
        // store beforehand.
        auto dialog = Open();
        EXPECT_EQ(dialog->btnDownloadSSL->isEnabled(), !c.tlsWorks) << c.what;
        EXPECT_EQ(dialog->lblSslNote->text().contains(QStringLiteral("ca-certificates")), !c.tlsWorks) << c.what;
        // The button is enabled only in this state; pressing it gives one message naming the
        // package and fetches nothing.
        if (!c.tlsWorks) {
            QTest::mouseClick(dialog->btnDownloadSSL, Qt::LeftButton);
            ASSERT_EQ(m_dialogs.informations.size(), 1) << c.what;
            EXPECT_TRUE(m_dialogs.informations[0].contains(QStringLiteral("install the package ca-certificates")));
        }
    }
    EXPECT_EQ(QDir(m_folders.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}
