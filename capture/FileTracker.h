#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ClipboardWatcher;
class FileWatcher;
class SettingsStore;
struct AppFolders;

// Keeps the files the user saves: every file written below the tracked folders that passes the
// folder and extension filters becomes a file item through the file capture (a file kept
// before gets a new version). With folders selected, the files directly in them are tracked;
// with none, every folder of the home folder except hidden ones.
class FileTracker : public QObject {
    Q_OBJECT

public:
    FileTracker(ClipboardWatcher& watcher, SettingsStore& settings, const AppFolders& folders,
                FileWatcher& fileWatcher, QObject* parent = nullptr);
    ~FileTracker() override;

    // The activity switch: while it says no, saved files are not kept (the watch goes on).
    void SetActivitySwitch(std::function<bool()> isActive) { m_isActive = std::move(isActive); }
    // The folder watched when none is selected; the user's home unless a test says otherwise.
    void SetHomeFolder(const QString& home);

    // Stops, then watches again when ShellAsSource is on: at start-up and whenever the settings
    // dialog closes. False when tracking is on but nothing could be watched.
    bool ApplySettings();
    void Stop();
    bool IsWatching() const;

    // Stores the file when every test passes; true when an item was stored or refreshed. Throws
    // CaptureError when the copy fails.
    bool TrackChangedFile(const QString& path);
    // The tests before the capture: switch, setting, program folders, regular file, recycle
    // bin, folder and extension filters, hidden files.
    bool PassesFilters(const QString& path) const;

    // What ApplySettings watches: the selected folders, or the home folder, each with its links
    // resolved.
    QStringList FoldersToWatch() const;
    bool WatchesRecursively() const;

signals:
    // A tracked file was stored and touched: the preview, the selection and the sidebar lists
    // follow the new current item.
    void fileStored();
    // A copy failed; the file was not kept.
    void captureFailed(const QString& message);
    // From the watcher: changes were lost or not every folder could be watched. Also a file
    // refused for a name the store cannot hold (once per file, or per folder for names that
    // are not UTF-8).
    void notice(const QString& message);

private:
    void OnFileWritten(const QString& path);
    void OnUndecodableName(const QString& shownPath);
    // PassesFilters, without the look at the file itself when fileTest is false.
    bool Passes(const QString& path, bool fileTest) const;
    bool IsOwnFile(const QString& path) const;
    bool IsInTrash(const QString& path) const;
    bool IsHidden(const QString& path) const;
    QStringList SelectedFolders() const;
    QStringList TrackedExtensions() const;

    ClipboardWatcher& m_watcher;
    SettingsStore& m_settings;
    const AppFolders& m_folders;
    FileWatcher& m_fileWatcher;
    std::function<bool()> m_isActive;
    QString m_home;
    // Refused names already told of, until tracking starts again.
    QSet<QString> m_toldPaths;
    QSet<QString> m_toldFolders;
};
