#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class Clipboard;
class DesktopQueries;
class Dialogs;
class ItemTable;
class SettingsStore;
struct AppFolders;
struct ClipboardItem;

// Puts one stored item back on the clipboard in the form other programs paste: text for text,
// links and addresses; the HTML block with its text for HTML; RTF with its text for rich text;
// a picture, its file or both in one copy for pictures; a one-entry file list for files and
// folders. The item is then marked as used, unless the copy was cancelled.
class CopyBack {
public:
    struct Services {
        Clipboard* clipboard = nullptr;
        Dialogs* dialogs = nullptr;
        DesktopQueries* desktop = nullptr;
    };
    enum class Result {
        Copied,
        // The stored copy of a file or folder is gone: the clipboard is left as it was, the item
        // is still marked as used.
        Missing,
        // Nothing was copied and the item is not marked (no copy asks the user today; callers
        // still tell it apart).
        Cancelled,
    };

    // copyFromWithin is the watcher's flag, raised before every write of HTML, rich text, a
    // picture or a file list; touchCurrentItem marks the table's current row as used.
    CopyBack(ItemTable& table, const SettingsStore& settings, const AppFolders& folders, const Services& services,
             bool& copyFromWithin, std::function<void()> touchCurrentItem);

    // How a picture item goes: by the rule (recall flag, GraphicsStore), or as a picture or as
    // its file whatever the rule says.
    enum class PictureChoice { ByRule, Picture, File };

    // Copies the item at that table row (which becomes current). recall: the quick menu or the
    // sidebar asks, so a picture goes as a file only when a file manager is in front. Throws
    // std::runtime_error when the stored copy cannot be unpacked or read.
    Result dxNavBar1CopyClipboardClick(int row, bool recall, PictureChoice pictures = PictureChoice::ByRule);
    // The plain text the last copy of a text or link item put on the clipboard (the preview
    // shows it afterwards); null after any other copy.
    const QString& CopiedText() const { return m_copiedText; }

    // Places the item's file or folder on the clipboard as a one-entry file list; asFile forces
    // the file reading. False when the stored copy is missing.
    bool CopyItemAsFileList(const ClipboardItem& item, bool asFile);
    // The HTML block and the text, between one take of the clipboard.
    void PutHtmlOnClipboard(const QString& plainText, const QString& html);

private:
    Result CopyPicture(const ClipboardItem& item, bool recall, PictureChoice choice);
    // The item's picture, read without touching the copy-back folder; a null picture when the
    // file cannot be decoded. Throws std::runtime_error when the stored copy is missing or its
    // archive cannot be unpacked.
    QImage ReadStoredPicture(const ClipboardItem& item) const;
    QString StoredPath(const ClipboardItem& item, bool folder);

    ItemTable& m_table;
    const SettingsStore& m_settings;
    const AppFolders& m_folders;
    Services m_services;
    bool& m_copyFromWithin;
    std::function<void()> m_touchCurrentItem;
    QString m_copiedText;
};

// The "HTML Format" block of a fragment: the five header lines with eight-digit byte offsets
// (StartHTML and StartFragment 97, EndHTML and EndFragment the block's length), the UTF-8
// fragment and CR LF. The NUL that ends it on the clipboard is not part of it.
QByteArray BuildHtmlClipboardBlock(const QByteArray& htmlUtf8);

// The inner HTML of the body of an HTML item's stored document, trimmed, without the fragment
// comments; empty when it has no body.
QString ItemBodyHtml(const QString& storedBlock);

// A picture item: a file item whose caption ends in a picture extension (any letter case).
bool IsPictureItem(const ClipboardItem& item);

// True when the executable name is a file manager's: pasting there wants the file.
bool IsFileManager(const QString& executableName);
