#pragma once

#include "app/Updater.h"
#include "online/UpdateCheck.h"

#include <QString>

#include <functional>

class Connectivity;
class Dialogs;
class QWidget;

// The update check and the hand-off to the updater, as the main window, its "Update" command
// and the settings dialog's "Check Version" run them. Texts go through Translate; short results
// to the main window's status line, the rest to message boxes.
class UpdateCommands {
public:
    struct Setup {
        Connectivity* connectivity = nullptr;
        Dialogs* dialogs = nullptr;
        QWidget* owner = nullptr; // of the message boxes; may be null
        UpdateSource source;
        // The running executable; its folder is the program folder the update replaces it in.
        QString executablePath;
        // Passed to the updater and the new program as --home.
        QString appHome;
        // The main window's status line; and what closes the main window without the exit
        // question (fCloseForUpdate) once the updater runs.
        std::function<void(const QString& text)> setStatus;
        std::function<void()> closeForUpdate;
        // Brings the minimised window back before a download (may stay empty).
        std::function<void()> restoreWindow;
        // How the updater is started; QProcess::startDetached when empty. Tests also give the
        // process the updater waits for (this process by default).
        StartDetached startDetached;
        qint64 processToReplace = 0;
    };

    enum class Outcome {
        Unreachable,  // the version file did not arrive with status 200
        UpToDate,     // no newer build
        Newer,        // a newer build (check only)
        NotWritable,  // newer, but the program folder cannot take it (a packaged install)
        Rejected,     // the download failed or was refused
        Failed,       // a file of the hand-off could not be written or started
        Started,      // the updater runs; the program is to close
    };

    explicit UpdateCommands(Setup setup);

    QString ProgramFolder() const;

    // True when a newer version exists and checkOnly is set, or when the updater was started.
    // Without checkOnly the results that need saying are shown in a message box.
    bool CheckForUpdate(const QString& folder, bool checkOnly);
    // The same with its outcome; LastError() says why for Unreachable, Rejected and Failed.
    Outcome Check(const QString& folder, bool checkOnly);
    const QString& LastError() const { return m_lastError; }

    // The first activation's check (the caller keeps VersionChecked): only when connected and
    // wanted; silent unless a newer version is there.
    void CheckAtStartup(bool checkVersionStartup);
    // The main menu's "Update".
    void Update1Click();
    // The settings dialog's "Check Version" after its own connection test: checks and, when a
    // newer version exists, downloads without asking. True when the updater was started; the
    // main window then closes as soon as the dialog has.
    bool CheckFromSettingsDialog();

    // Whether the program folder can take the new version (a packaged install cannot).
    static bool FolderWritable(const QString& folder);

private:
    // The question, the download and the close; for the start-up check and "Update".
    void OfferNewerVersion(bool restoreFirst);
    void Status(const QString& text) const;
    void Tell(const QString& text) const;
    Outcome StartUpdater(const QString& folder);

    Setup m_setup;
    QString m_lastError;
};
