#pragma once

#include "settings/SettingsDialogContext.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TfrmSettings;

// What the opener reads once the settings dialog has closed.
struct SettingsDialogOutcome {
    bool accepted = false;
    // The two flags count only after OK.
    bool changedWorkingFolder = false;
    bool changeHotKey = false;
    // Date format + " " + time format, in their stored English form.
    QString displayFormat;
    // The Sources page's two boxes, for the wizard.
    bool clipboardSource = false;
    bool shellSource = false;
};

// Where the dialog opens and how.
struct SettingsDialogOpening {
    int firstPage = 0; // TfrmSettings::Page
    bool hideNavigation = false;
};

// Opens the settings dialog modally with its Translations page, runs it and returns what the
// opener needs; the dialog is gone when it returns. While it is open, OpenSettingsDialog() names
// it, so a second request raises it instead of opening another, and changes from outside can be
// refused (OK would overwrite them).
class SettingsDialogRunner {
public:
    explicit SettingsDialogRunner(SettingsDialogContext context);

    SettingsDialogOutcome Run(QWidget* parent, const SettingsDialogOpening& opening = {});
    // The dialog now open, or nullptr.
    TfrmSettings* OpenSettingsDialog() const;
    // Brings the open dialog to the front; false when none is open.
    bool RaiseOpenDialog() const;

    // Puts a window's fixed texts into the current language (TranslateForm); run over the
    // dialog after a language change (the dialog's texts are translated as they are made).
    std::function<void(QWidget*)> translateForm;
    // Gives each new dialog what only the opener has (the import and the data check on the
    // running store, the hold of captures); called before the dialog shows.
    std::function<void(TfrmSettings&)> prepare;
    // Tests drive the dialog here instead of a user: called once it is shown, before its loop.
    std::function<void(TfrmSettings&)> whenShown;

private:
    SettingsDialogContext m_context;
    QPointer<TfrmSettings> m_open;
};

// What the main window redoes after the dialog closed, in this order. Missing actions are
// skipped.
struct SettingsReapplyActions {
    // After OK: the LastUsed column's display format in both views.
    std::function<void(const QString& displayFormat)> setDisplayFormat;
    // After OK: the window's fixed texts and the grid's own texts again.
    std::function<void()> translateMainWindow;
    // After OK: the taskbar button as ShowTaskbarEntry says, and the panes as Layout says.
    std::function<void()> applyTaskbarEntry;
    std::function<void()> arrangePanes;
    // After OK when another working folder was chosen: settings read again, the store reopened
    // only when the folder really changed, groups collapsed and the first record focused.
    std::function<void()> reloadSettingsAndStore;
    // After OK when a hotkey box changed.
    std::function<void()> registerHotKey;
    // Whatever the result: the sidebar made anew (shown when wanted), file tracking stopped and
    // started again when wanted, the preview's font size.
    std::function<void()> rebuildSidebar;
    std::function<void()> restartTracking;
    std::function<void()> applyPreviewFont;
};

void ApplyAfterSettingsDialog(const SettingsDialogOutcome& outcome, const SettingsReapplyActions& actions);
