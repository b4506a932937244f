/*
 * Checks the two steps around the settings dialog: SettingsDialogRunner opens it and returns an
 * outcome, and ApplyAfterSettingsDialog turns an outcome into calls on a set of callbacks. The
 * first test works a real dialog from inside the whenShown hook, so its clicks happen while Run is
 * still busy. The second builds its outcomes by hand and compares the order in which the callbacks
 * ran, with no dialog involved.
 */
#include "settings/SettingsDialogRunner.h"

#include "common/AppFolders.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeConnectivity.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "settings/TfrmSettings.h"
#include "settings/TranslationsPage.h"
#include "settings/SettingsDialogFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>

namespace {

class SettingsDialogRunnerTest : public SettingsDialogFixture {
protected:
    void SetUp() override
    {
        // The base fills m_context, to which the connectivity fake is then added.
        SettingsDialogFixture::SetUp();
        m_context.connectivity = &m_connectivity;
    }

    FakeConnectivity m_connectivity;
};

} // namespace

TEST_F(SettingsDialogRunnerTest, OkReportsTheChoicesAndCancelOnlyTheBoxes)
{
    struct Case {
        const char* name;
        bool ok;
        bool expectAccepted;
        bool expectShell;
    };
    const Case cases[] = {{"OK", true, true, true}, {"Cancel", false, false, true}};
    for (const Case& c : cases) {
        // Both cases share one store, so without this reset the OK of the first would leave the
        // value true for the Cancel case.
        m_settings.SetBool(SettingKeys::ShellAsSource, false);
        SettingsDialogRunner runner(m_context);
        bool sawTranslationsPage = false;
        // Starts as true so that the check below fails if the nested Run never takes place.
        bool secondRunAccepted = true;
        // The hook itself presses OK or Cancel, which closes the dialog, so it has to be set
        // before Run is called.
        runner.whenShown = [&](TfrmSettings& dialog) {
            EXPECT_EQ(runner.OpenSettingsDialog(), &dialog) << c.name;
            sawTranslationsPage = dialog.TranslationsPageHost()->findChild<TranslationsPage*>() != nullptr;
            // A second request while it is open raises it instead of opening another.
            secondRunAccepted = runner.Run(nullptr).accepted;
            dialog.findChild<QCheckBox*>(QStringLiteral("cbShell"))->setChecked(true);
            if (c.ok)
                dialog.btnOKClick();
            else
                dialog.btnCancelClick();
        };
        SettingsDialogOpening opening;
        opening.firstPage = TfrmSettings::Sources;
        opening.hideNavigation = true;
        const SettingsDialogOutcome outcome = runner.Run(nullptr, opening);
        EXPECT_EQ(outcome.accepted, c.expectAccepted) << c.name;
        // The hook ticked cbShell, and the outcome reports the box as it stood even after Cancel,
        // while the store keeps false.
        EXPECT_EQ(outcome.shellSource, c.expectShell) << c.name;
        EXPECT_TRUE(sawTranslationsPage) << c.name;
        EXPECT_FALSE(secondRunAccepted) << c.name;
        EXPECT_EQ(runner.OpenSettingsDialog(), nullptr) << c.name;
        EXPECT_EQ(m_settings.Bool(SettingKeys::ShellAsSource), c.ok) << c.name << ": only OK writes";
    }
}

SettingsDialogOutcome Outcome(bool accepted, bool changedWorkingFolder, bool changeHotKey)
{
    SettingsDialogOutcome outcome;
    outcome.accepted = accepted;
    outcome.changedWorkingFolder = changedWorkingFolder;
    outcome.changeHotKey = changeHotKey;
    outcome.displayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
    return outcome;
}

TEST(ApplyAfterSettingsDialog, RedoesWhatTheChoicesAskInOrder)
{
    struct Case {
        const char* name;
        SettingsDialogOutcome outcome;
        QStringList expected;
    };
    const QStringList always{"sidebar", "tracking", "font"};
    const QStringList afterOk{"format dd/mm/yyyy hh:nn", "translate", "taskbar", "panes"};
    // The cancel case has both flags set and still expects just the common steps: an outcome that
    // was not accepted must neither reload nor register a hotkey. After OK the common steps come
    // last, behind the optional one.
    const Case cases[] = {
        {"cancel", Outcome(false, true, true), always},
        {"plain OK", Outcome(true, false, false), afterOk + always},
        {"another working folder", Outcome(true, true, false), afterOk + QStringList{"reload"} + always},
        {"a new hotkey", Outcome(true, false, true), afterOk + QStringList{"hotkey"} + always},
    };
    for (const Case& c : cases) {
        QStringList done;
        // Makes a callback that appends its label to done. It holds done by reference, so it must
        // not outlive the loop's round.
        const auto note = [&done](const char* what) { return [&done, what] { done << QString::fromLatin1(what); }; };
        SettingsReapplyActions actions;
        actions.setDisplayFormat = [&done](const QString& format) { done << QStringLiteral("format ") + format; };
        actions.translateMainWindow = note("translate");
        actions.applyTaskbarEntry = note("taskbar");
        actions.arrangePanes = note("panes");
        actions.reloadSettingsAndStore = note("reload");
        actions.registerHotKey = note("hotkey");
        actions.rebuildSidebar = note("sidebar");
        actions.restartTracking = note("tracking");
        actions.applyPreviewFont = note("font");
        ApplyAfterSettingsDialog(c.outcome, actions);
        EXPECT_EQ(done, c.expected) << c.name;
    }
    // Missing actions are skipped.
    ApplyAfterSettingsDialog(Outcome(true, true, true), {});
}
