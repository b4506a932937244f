#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Dialogs;
class ItemCapture;
class ItemTable;
class SettingsStore;
class ShellIcons;
class TypeImageList;
struct AppFolders;

// Keeps a copy of a copied file or folder in the working folder as a file or folder item. The
// switches and size limits decide what is kept; a large one is kept only when the user agrees.
// A file captured again from the same folder replaces its stored copy, the earlier copies
// becoming numbered versions; one of equal name from another folder is stored under a numbered
// name (report1.docx). Names are compared exactly, as the file system does: two names that
// differ in letter case are two files, and whether a new stored name is free is decided by what
// the working folder holds (on a case-insensitive one, such as a USB stick, Report.txt beside
// report.txt gets a number). Copies run on a worker while the window keeps painting.
class FileCapture {
public:
    FileCapture(ItemTable& table, SettingsStore& settings, const AppFolders& folders, ItemCapture& capture,
                TypeImageList& typeImages, ShellIcons* icons, Dialogs* dialogs);
    ~FileCapture();
    FileCapture(const FileCapture&) = delete;
    FileCapture& operator=(const FileCapture&) = delete;

    // Restores the main window and brings it to the front before a question.
    void SetBringToFront(std::function<void()> bringToFront) { m_bringToFront = std::move(bringToFront); }

    // Stores the file or folder at the full path. True when an item was stored or an existing
    // one refreshed (it is then the table's current row); false when refused or cancelled, and
    // for a path that is missing or neither a file, a folder nor a link (a pipe, a device),
    // which is never opened. With copyFromWithin (the program put this file on the clipboard
    // itself, from the working folder too) a known name is left as it is and its item becomes
    // current. Throws CaptureError when a copy or an archive fails; nothing of the failed copy
    // is left in the working folder, and a failed re-capture leaves the stored copy and its
    // versions as they were.
    bool CaptureFileOrFolder(const QString& path, bool copyFromWithin);

    // What a file list left behind.
    struct ListResult {
        int stored = 0;          // entries stored or refreshed
        bool lastStored = false; // the last entry looked at was stored: its item is current
        bool stopped = false;    // the list was ended early; the entries after it were not looked at
        QStringList refused;     // paths refused because a name in them holds a line break
    };
    struct ListControl {
        // Asked before each entry: true ends the list there.
        std::function<bool()> stop;
        // After each entry: how many of the list's entries were looked at so far.
        std::function<void(int done, int total)> progress;
    };
    // Stores every entry of a file list in turn (each as CaptureFileOrFolder does); an entry
    // that is refused leaves the others kept. The work grows with the list's length and the
    // table's, never with their product. The result is filled as the entries go, so it holds
    // what was done also when a failed copy throws CaptureError out of it.
    void CaptureFileList(const QStringList& paths, bool copyFromWithin, const ListControl& control,
                         ListResult* result);

    // True when the path holds a line break: the store keeps an item's path as the first line
    // of its content, so such a name can never become a sound item.
    static bool HasLineBreak(const QString& path);
    // One notice naming the paths refused for a line break, each shown on one line.
    static QString LineBreakNotice(const QStringList& paths);

    // True while a question about a large file or folder waits for the user's answer.
    bool Asking() const { return m_asking; }

private:
    class CaptionIndex;

    enum class Kind { File, Folder };

    bool IsProgramFolder(const QString& path, Kind kind) const;
    bool ConfirmSize(const QString& name, Kind kind, const QString& path);
    // The first item of exactly that caption, from that folder and of that kind when given.
    int FindCaption(const QString& caption, const QString* copiedFrom, const Kind* kind) const;
    // The item whose stored copy the program itself put on the clipboard under that name.
    int FindOwnCopy(const QString& name) const;
    // True when a file or folder item's stored copy holds or may hold that name.
    bool IsHeld(const QString& storedName) const;
    // True when a new stored copy may take the name: no form of it is held by an item or stands
    // in the working folder (asked of the file system, whatever its rules on letter case).
    bool NameIsFree(const QString& name) const;
    bool StoreNew(const QString& source, const QString& storedName, Kind kind, const QString& parent,
                  bool numbered);
    bool Refresh(const QString& source, int row, Kind kind);
    QString NumberedName(const QString& name, int number, Kind kind) const;

    ItemTable& m_table;
    SettingsStore& m_settings;
    const AppFolders& m_folders;
    ItemCapture& m_capture;
    TypeImageList& m_typeImages;
    ShellIcons* m_icons;
    Dialogs* m_dialogs;
    std::function<void()> m_bringToFront;
    // The rows by caption, so a long file list does not walk the table for every entry.
    std::unique_ptr<CaptionIndex> m_captions;
    bool m_asking = false;
    // A stored item is shown at once (the preview follows it).
    bool m_showEach = true;
};
