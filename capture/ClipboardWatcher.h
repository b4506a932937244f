#pragma once

#include "capture/FileCapture.h"
#include "capture/ItemCapture.h"
#include "capture/PictureCapture.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class Clipboard;
class DesktopQueries;
class Dialogs;
class SettingsStore;
class SoundPlayer;
class ShellIcons;
class ItemTable;
class TypeImageList;
struct AppFolders;

// Examines every change of the clipboard and keeps what the settings ask for: HTML, text, links
// and addresses, pictures, files and folders, rich text, in that order. A copy that fails is
// examined again up to three times, 500 ms apart, before the user is told.
class ClipboardWatcher : public QObject {
    Q_OBJECT

public:
    struct Services {
        Clipboard* clipboard = nullptr;
        DesktopQueries* desktop = nullptr;
        Dialogs* dialogs = nullptr;
        SoundPlayer* sound = nullptr;
        ShellIcons* icons = nullptr;
    };

    ClipboardWatcher(ItemTable& table, SettingsStore& settings, const AppFolders& folders,
                     TypeImageList& typeImages, const Services& services, const QString& ownExecutableName, const QString& seedAddress,
                     QObject* parent = nullptr);

    // The activity switch: while it says no, nothing is examined.
    void SetActivitySwitch(std::function<bool()> isActive) { m_isActive = std::move(isActive); }
    // Starts and stops watching; starting examines what the clipboard holds now.
    void Join();
    void Leave();
    // Long maintenance work (the data check, an import, the zip switch) changes the rows and the
    // files under the captures: while it holds the watcher, copies wait in the clipboard's queue
    // and are taken, in order, once the last hold is released.
    void Hold();
    void Release();

    // Handles one change of the clipboard.
    void WMDrawClipboard();
    // Marks the current row as used now; with show, it becomes the "Last copied:" item.
    void TouchCurrentItem(bool show);
    // After the first capture into an empty store, the vendor's FAQ page follows as a link.
    void AddSeedItem();
    // Stores a text as if it had been copied as plain text (the command line's "add"); false
    // when the settings keep nothing of it. While a copy is examined (a long file list lets
    // events run) the text waits and is stored right after it.
    bool AddCopiedText(const QString& text);

    // True while a copy is examined.
    bool Examining() const { return m_examining; }
    // The program is closing: a file list being stored ends at its next entry, no copy is
    // examined after it, and then runs once the examination has unwound, so what it stored is
    // saved with the rest. False (then is dropped, nothing stops) when no copy is examined, or
    // when the examination waits for the user's answer to a question, which closing must not
    // wait for.
    bool StopForClose(std::function<void()> then);

    ItemCapture& Capture() { return m_capture; }
    PictureCapture& Pictures() { return m_pictures; }
    FileCapture& Files() { return m_files; }

    // The program itself writes the clipboard: the next change keeps no HTML, rich text or
    // picture (text is found again by the duplicate test).
    bool CopyFromWithin = false;
    // Pause between tries of a failing examination; tests make it short.
    int retryDelayMs = 500;

    // The capture sound of the data folder, when the settings ask for it.
    void PlaySoundIfWanted();
    // Copies not stored because the next copy replaced them before what they needed arrived.
    int SupersededCopies() const { return m_supersededCopies; }

signals:
    // The "Last copied:" entry: the item's caption and kind, or nothing.
    void lastCopiedChanged(const QString& caption, int contentType);
    void lastCopiedCleared();
    // A change with a known format was handled: views focus the newest item, menus rebuild.
    void captureFinished();
    // A copied picture, for the preview while it is stored.
    void pictureCopied(const QImage& picture);
    // A copied file list is being stored: done of its total entries were looked at.
    void fileListProgress(int done, int total);

private:
    struct Examination {
        bool nothingKept = false;
        bool noKnownFormat = false;
        // An item was added or found again by one of the steps.
        bool keptSomething = false;
        // The content examined is the program's own write.
        bool ownWrite = false;
        // It is a copy back of HTML, rich text, a picture or a file list (CopyFromWithin).
        bool copiedBack = false;
    };

    void HandleChange();
    // Lets the clipboard move on to the next waiting copy unless this one is still examined.
    void DoneWithContent();
    void Examine(Examination& state);
    void ExamineAndFinish();
    void Finish(const Examination& state);
    // Finish, with a failure reported instead of leaving the watcher half done.
    void FinishSafely(const Examination& state);
    void RefuseTooLarge();
    // A copy replaced too soon to be read whole: counted and told on the error output.
    void TellSuperseded();
    // The clipboard could not be taken for a write of ours: told once.
    void OwnWriteFailed();
    // Examines a change that arrived while another was examined.
    void LookAtWaitingChange();
    // The stored form of an HTML block: CR LF line ends, nothing after the document, offsets
    // counted on exactly these bytes.
    static QString StoredHtmlBlock(const QByteArray& block);
    bool AddUnlessKnown(const QString& content, int contentType, const QString& caption);
    void RestoreLastItem();
    void RestoreStoredCopy(const ClipboardItem& item);
    // The text step of an examination; true when an item was added.
    bool KeepText(const QString& copied, bool hasHtml, Examination& state);
    void ShowCaptureFailure(const QString& message);
    // Stores every file and folder of the list; true when any of them was stored.
    bool CaptureFileList(bool fromWithin);
    // Whether the settings keep a text like this one when it is added (AddCopiedText).
    bool KeepsAddedText(const QString& text) const;
    // Runs the work once no copy is examined: at once when none is, else right after the one
    // under way, in the order asked.
    void AfterExamination(std::function<void()> work);
    // Runs the work that waited for the end of an examination, from the event loop.
    void RunWorkAfterExamination();

    ItemTable& m_table;
    SettingsStore& m_settings;
    const AppFolders& m_folders;
    Services m_services;
    QString m_seedAddress;
    ItemCapture m_capture;
    PictureCapture m_pictures;
    FileCapture m_files;
    std::function<bool()> m_isActive;
    bool m_joined = false;
    int m_failures = 0;
    QTimer m_retry;
    // The item last kept or recaptured, put back when the clipboard's owner goes away.
    std::int32_t m_lastCapturedId = 0;
    bool m_restoring = false;
    // Long copies let events run; a change arriving meanwhile is examined afterwards.
    bool m_examining = false;
    bool m_changeWaiting = false;
    int m_holds = 0;
    bool m_heldChange = false; // a copy came while held
    int m_supersededCopies = 0;
    // IDs from this one on were added by the examination under way.
    std::int32_t m_firstNewId = 0;
    std::vector<std::function<void()>> m_afterExamination;
    bool m_closing = false;
};
