#pragma once

#include <QString>

#include <functional>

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
// name (report1.docx). Copies run on a worker while the window keeps painting.
class FileCapture {
public:
    FileCapture(ItemTable& table, SettingsStore& settings, const AppFolders& folders, ItemCapture& capture,
                TypeImageList& typeImages, ShellIcons* icons, Dialogs* dialogs);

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

private:
    enum class Kind { File, Folder };

    bool IsProgramFolder(const QString& path, Kind kind) const;
    bool ConfirmSize(const QString& name, Kind kind, const QString& path);
    // The first item of that caption (case aside), from that folder and of that kind when given.
    int FindCaption(const QString& caption, const QString* copiedFrom, const Kind* kind) const;
    // The item whose stored copy the program itself put on the clipboard under that name.
    int FindOwnCopy(const QString& name) const;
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
};
