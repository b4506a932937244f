/*
 * Runs the main window with a fake hotkey and a fake file watcher and checks what the settings
 * dialog and the start wizard change while the program runs. Settings are saved into a home of its
 * own before the window is created, so the window starts from them. The dialog is then opened from
 * the main menu or the wizard, and a callback works its controls and closes it with OK or Cancel.
 * Afterwards the tests compare the fakes' flags and call counts, the window's widgets, its
 * settings and its item table with what they expect.
 */
#include "app/SettingsWiring.h"
#include "app/fMain.h"
#include "browse/ItemModel.h"
#include "browse/ItemView.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeFileWatcher.h"
#include "platform/fake/FakeGlobalHotKey.h"
#include "settings/TfrmSettings.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>

namespace {

// A main window on a home with these settings, with a hotkey and file-change fakes.
struct SettingsWindowHarness {
    // Members are destroyed in reverse order, so the window, declared last, goes before the two
    // fakes it was given pointers to and before the home it runs on.
    AppTestHome test;
    FakeGlobalHotKey hotKey;
    FakeFileWatcher fileWatcher;
    std::unique_ptr<TfrmMain> window;

    // Everything the window reads at its start must be in place before FormCreate. The checks are
    // EXPECT, not ASSERT, because a fatal assertion returns from its function and does not compile
    // in a constructor; after a failure the construction therefore goes on.
    explicit SettingsWindowHarness(const std::function<void(SettingsStore&)>& fill)
    {
        const QString dataFolder = test.DataFolder();
        QDir().mkpath(dataFolder);
        SettingsStore settings;
        // The store starts out fresh, so a key that fill leaves alone keeps its default. That is
        // why tests that do not want the wizard turn StartWizard off themselves.
        fill(settings);
        EXPECT_TRUE(SaveSettings(dataFolder, settings));
        PlatformServices services = test.Services();
        services.hotKey = &hotKey;
        services.fileWatcher = &fileWatcher;
        window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), services);
        EXPECT_TRUE(window->FormCreate());
    }

    // The main menu's "Settings", with the dialog driven by `drive` once it is shown.
    void OpenSettings(const std::function<void(TfrmSettings&)>& drive)
    {
        // The callback has to be set before the menu entry is triggered, because the dialog is
        // shown and closed within trigger(). Callers rely on that: they read results, and locals
        // captured by reference, right after this returns.
        window->SettingsDialogs()->Runner().whenShown = drive;
        window->Ui().Settings1->trigger();
    }
};

// Selects by the entry's data, which holds the English word, and not by the text shown, so it
// works under a translation too. A missing box ends only this helper, and the test goes on. A word
// the box does not hold gives index -1, which clears the selection.
void Choose(TfrmSettings& dialog, const char* box, const QString& english)
{
    auto* combo = dialog.findChild<QComboBox*>(QString::fromLatin1(box));
    ASSERT_NE(combo, nullptr) << box;
    combo->setCurrentIndex(combo->findData(english));
}

} // namespace

TEST(SettingsWindow, OkTakesEffectWithoutARestart)
{
    SettingsWindowHarness h([](SettingsStore& settings) {
        settings.SetBool(SettingKeys::StartWizard, false);
        settings.SetBool(SettingKeys::ShellAsSource, false);
    });
    // Nothing is registered or watched yet, so when both flags are true at the end, the dialog's
    // OK must have set them.
    ASSERT_FALSE(h.hotKey.registered);
    ASSERT_FALSE(h.fileWatcher.watching);

    h.OpenSettings([](TfrmSettings& dialog) {
        Choose(dialog, "cbHK1", QStringLiteral("CTRL"));
        Choose(dialog, "cbHK2", QStringLiteral("ALT"));
        Choose(dialog, "cbHK3", QStringLiteral("K"));
        dialog.findChild<QCheckBox*>(QStringLiteral("cbShell"))->setChecked(true);
        dialog.findChild<QSpinBox*>(QStringLiteral("seClippedTextSize"))->setValue(23);
        Choose(dialog, "cbDateFormat", QStringLiteral("yyyy-mm-dd"));
        dialog.btnOKClick();
    });

    // The hotkey is registered anew.
    EXPECT_TRUE(h.hotKey.registered);
    EXPECT_EQ(h.hotKey.combination.keyCode, int('K'));
    EXPECT_EQ(h.hotKey.combination.modifiers, 3) << "CTRL and ALT";
    // File tracking started.
    EXPECT_TRUE(h.fileWatcher.watching);
    // The preview's text and the LastUsed column follow.
    auto* text = h.window->findChild<QWidget*>(QStringLiteral("mClipboardItemContent"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().pointSize(), 23);
    // The dialog's format writes the month as mm, but in a Qt pattern mm means minutes and MM the
    // month, hence the different case here. Only the start is compared, so whatever follows the
    // date is left open.
    EXPECT_TRUE(h.window->Browser().Model().DateTimePattern().startsWith(QStringLiteral("yyyy-MM-dd")))
        << h.window->Browser().Model().DateTimePattern().toStdString();
}

// OK in the settings dialog leaves the grid and the preview as the user placed them, in either
// arrangement, also after the window was resized since.
TEST(SettingsWindow, OkLeavesTheSplitterWhereTheUserPutIt)
{
    for (const int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        SettingsWindowHarness h([layout](SettingsStore& settings) {
            settings.SetBool(SettingKeys::StartWizard, false);
            settings.SetInteger(SettingKeys::Layout, layout);
        });
        TfrmMain& window = *h.window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QSplitter* splitter = window.Ui().cxSplitter1;
        // Each arrangement has its own stored position: layout 0 reads the horizontal key, layout
        // 1 the vertical one. The wait below accepts a difference of up to one handle width.
        const int stored = static_cast<int>(
            window.Settings().Integer(layout ? SettingKeys::MainSplitterVertical : SettingKeys::MainSplitterHorizontal));
        // The panes are placed once the window has its size.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(splitter->sizes().value(0) - stored) <= splitter->handleWidth(); }, 20000))
            << splitter->sizes().value(0);

        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Taking the second size as the remainder keeps the sum exact despite the integer
        // division: a total of 1000 gives 333 and 667.
        splitter->setSizes({total / 3, total - total / 3});
        // QSplitter emits splitterMoved for a drag but not for setSizes, so the signal is sent by
        // hand to make this count as a move by the user. Handle 1 is the one between the two
        // panes.
        emit splitter->splitterMoved(total / 3, 1);
        // Read back instead of reusing the requested numbers, since the splitter may adjust them,
        // for instance to a pane's minimum size.
        const QList<int> placed = splitter->sizes();
        h.OpenSettings([](TfrmSettings& dialog) { dialog.btnOKClick(); });
        EXPECT_EQ(splitter->sizes(), placed);

        // Both dimensions grow, so the panes change whichever way the splitter lies. The resize
        // may take effect only later, and without the wait the next comparison could use the sizes
        // from before it.
        window.resize(window.size() + QSize(120, 90));
        ASSERT_TRUE(QTest::qWaitFor([&] { return splitter->sizes() != placed; }, 20000));
        const QList<int> resized = splitter->sizes();
        h.OpenSettings([](TfrmSettings& dialog) { dialog.btnOKClick(); });
        EXPECT_EQ(splitter->sizes(), resized);
    }
}

TEST(SettingsWindow, CancelStillRestartsTrackingAndLeavesTheHotkey)
{
    SettingsWindowHarness h([](SettingsStore& settings) {
        settings.SetBool(SettingKeys::StartWizard, false);
        settings.SetBool(SettingKeys::ShellAsSource, true);
        settings.SetString(SettingKeys::HotKey, QStringLiteral("CTRL+SHIFT+J"));
    });
    // Tracking and the hotkey are already set up at the start, so the flags alone could not show
    // what the dialog did. The call counts can: one must stay equal, the other must rise.
    const int watchesBefore = h.fileWatcher.watchCalls;
    const int registersBefore = h.hotKey.registerCalls;
    h.OpenSettings([](TfrmSettings& dialog) {
        Choose(dialog, "cbHK3", QStringLiteral("Q"));
        dialog.btnCancelClick();
    });
    EXPECT_EQ(h.hotKey.registerCalls, registersBefore) << "a hotkey box changed, but Cancel";
    EXPECT_GT(h.fileWatcher.watchCalls, watchesBefore) << "tracking is restarted whatever the result";
    EXPECT_TRUE(h.fileWatcher.watching);
}

TEST(SettingsWindow, TheWizardOpensAtStartAndItsSearchShowsTheGridFiltered)
{
    SettingsWindowHarness h([](SettingsStore& settings) { settings.SetString(SettingKeys::UserName, QStringLiteral("Ann")); });
    // This pointer is valid only until the wizard is freed by a change of view, so it is fetched
    // again after the Wizard entry is triggered.
    TfrmWizard* wizard = h.window->SettingsDialogs()->Wizard().Wizard();
    ASSERT_NE(wizard, nullptr) << "StartWizard is on by default";
    EXPECT_TRUE(h.window->Ui().dxNavBar1Wizard->isEnabled());

    // Another view frees it; the Wizard entry brings a new one.
    h.window->Ui().dxNavBar1Default->trigger();
    EXPECT_EQ(h.window->SettingsDialogs()->Wizard().Wizard(), nullptr);
    h.window->Ui().dxNavBar1Wizard->trigger();
    wizard = h.window->SettingsDialogs()->Wizard().Wizard();
    ASSERT_NE(wizard, nullptr);

    // Only the first caption contains the search word, so a working filter leaves exactly one of
    // the two rows.
    for (const char* caption : {"invoice 42", "holiday plans"}) {
        ClipboardItem item;
        item.Caption = QString::fromLatin1(caption);
        item.TheContent = item.Caption;
        h.window->ItemTableRef().Append(item);
    }
    wizard->txtSearchItem()->setText(QStringLiteral("invoice"));
    // Return starts the search, which also closes the wizard; the local pointer must not be used
    // after this line.
    QTest::keyClick(wizard->txtSearchItem(), Qt::Key_Return);
    EXPECT_EQ(h.window->SettingsDialogs()->Wizard().Wizard(), nullptr);
    EXPECT_EQ(h.window->Ui().beFilter->text(), QStringLiteral("invoice"));
    ItemView& view = h.window->Browser().ShownView();
    ASSERT_EQ(view.RecordCount(), 1) << "the grid is filtered by the word";
    // Index 0 counts the rows the view shows, while FocusedTableRow gives the row in the item
    // table, which is the number Row() takes.
    view.FocusIndex(0);
    EXPECT_EQ(h.window->ItemTableRef().Row(view.FocusedTableRow()).Caption, QStringLiteral("invoice 42"));
}

TEST(SettingsWindow, UnderATranslationTheHotkeyIsStoredInEnglishAndStillWorks)
{
    SettingsWindowHarness h([](SettingsStore& settings) {
        settings.SetBool(SettingKeys::StartWizard, false);
        settings.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
    });
    // Written after the settings: the language file sits beside them.
    QFile language(h.test.DataFolder() + QStringLiteral("Deutsch.clf"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    // Both modifiers get a translated word that differs from the English one. A hotkey stored from
    // the shown texts would read STRG+ALTGR+K and fail the comparison with CTRL+ALT+K below.
    language.write("[Strings]\nCTRL=STRG\nALT=ALTGR\nSettings=Einstellungen\n");
    language.close();

    QString shownModifier;
    QString title;
    h.OpenSettings([&](TfrmSettings& dialog) {
        title = dialog.windowTitle();
        Choose(dialog, "cbHK1", QStringLiteral("CTRL"));
        Choose(dialog, "cbHK2", QStringLiteral("ALT"));
        Choose(dialog, "cbHK3", QStringLiteral("K"));
        shownModifier = dialog.findChild<QComboBox*>(QStringLiteral("cbHK1"))->currentText();
        dialog.btnOKClick();
    });
    EXPECT_EQ(title, QStringLiteral("Einstellungen"));
    EXPECT_EQ(shownModifier, QStringLiteral("STRG"));
    EXPECT_EQ(h.window->Settings().String(SettingKeys::HotKey), QStringLiteral("CTRL+ALT+K"));
    EXPECT_TRUE(h.hotKey.registered);
    EXPECT_EQ(h.hotKey.combination.modifiers, 3) << "CTRL and ALT, not a plain key";
    EXPECT_EQ(h.hotKey.combination.keyCode, int('K'));
}

TEST(SettingsWindow, MoreOptionsFromTheWizardShowsOnlyTheSourcesAndStartsTracking)
{
    SettingsWindowHarness h([](SettingsStore& settings) { settings.SetBool(SettingKeys::ShellAsSource, false); });
    TfrmWizard* wizard = h.window->SettingsDialogs()->Wizard().Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_FALSE(h.fileWatcher.watching);
    bool onlySources = false;
    // The callback is set directly on the runner because the wizard's button opens the dialog
    // here, not the main menu.
    h.window->SettingsDialogs()->Runner().whenShown = [&onlySources](TfrmSettings& dialog) {
        auto* pages = dialog.findChild<QStackedWidget*>(QStringLiteral("pcSettings"));
        onlySources = pages && pages->currentIndex() == TfrmSettings::Sources;
        dialog.findChild<QCheckBox*>(QStringLiteral("cbShell"))->setChecked(true);
        dialog.btnOKClick();
    };
    wizard->btnMoreOptions()->click();
    EXPECT_TRUE(onlySources);
    // The wizard has to outlive the dialog, and its own box must follow the choice made there.
    EXPECT_TRUE(wizard->cbShell()->isChecked());
    EXPECT_TRUE(h.fileWatcher.watching) << "tracking started";
}

TEST(SettingsWindow, CheckDataRunsOnTheRunningStoreWhileRequestsThatTouchItWait)
{
    SettingsWindowHarness h([](SettingsStore&) {});
    // The text travels as Base64 after the verb, so its spaces cannot be mistaken for separators
    // in the request.
    const auto add = [&h](const char* text) {
        return h.window->HandleRequest(QStringLiteral("add ") + QString::fromLatin1(QByteArray(text).toBase64()));
    };
    ClipboardItem kept;
    kept.Caption = QStringLiteral("kept before the check");
    kept.TheContent = kept.Caption;
    h.window->ItemTableRef().Append(kept);
    QStringList answersDuringWork;
    QString log;
    QString result;
    h.OpenSettings([&](TfrmSettings& dialog) {
        // The three requests are sent from inside the work, while captures wait, and each must be
        // answered with busy instead of touching the store. The real check is started by its
        // button only after this work has ended.
        dialog.whileCapturesWait([&] {
            answersDuringWork << add("sent during the work") << h.window->HandleRequest(QStringLiteral("check"))
                              << h.window->HandleRequest(QStringLiteral("export ") + QString::fromLatin1(
                                                              QByteArray("/tmp/never.xlsx").toBase64()));
        });
        dialog.btnCheckData->click();
        // Log and result are copied while the dialog is still open, before Cancel closes it.
        log = dialog.mLog->toPlainText();
        result = dialog.lblProblems->text();
        dialog.btnCancelClick();
    });
    ASSERT_EQ(answersDuringWork.size(), 3);
    for (const QString& answer : answersDuringWork)
        EXPECT_TRUE(answer.startsWith(QStringLiteral("busy"))) << answer.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Checking kept before the check"))) << log.toStdString();
    EXPECT_FALSE(result.isEmpty());
    // Once the work is done the requests are answered again.
    EXPECT_TRUE(h.window->HandleRequest(QStringLiteral("check")).startsWith(QStringLiteral("ok ")));
    QStringList captions;
    for (int row = 0; row < h.window->ItemTableRef().RowCount(); ++row)
        captions << h.window->ItemTableRef().Row(row).Caption;
    // The refused add must not be carried out later either, so the table holds just the item put
    // there at the beginning.
    EXPECT_EQ(captions, QStringList{kept.Caption});
}
