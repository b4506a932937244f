#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class ItemStore;
class ItemTable;
class SettingsStore;
struct AppFolders;
struct ClipboardItem;

// Puts a group name at the front of the Groups setting (moved there when known in any letter
// case) and saves the settings; an empty name only saves the list.
void RememberGroupName(SettingsStore& settings, const QString& newestName);

// The commands the user applies to the selected items: delete, protect, favourite, groups,
// saving an edited text, and saving an item to a file. Each user action saves the store once,
// however many rows it changes. Rows are item table rows.
class ItemCommands {
public:
    ItemCommands(ItemTable& table, ItemStore* store, SettingsStore& settings, const AppFolders& folders,
                 Dialogs* dialogs);

    // Deletes the selected rows after the ConfirmDelete question, skipping protected ones, each
    // with its stored copy (versions stay). Returns the rows that were skipped (still to be shown
    // deselected); nothing is deleted when the user says No. A stored copy that cannot be
    // deleted stops the command with std::runtime_error; rows deleted before it stay deleted.
    struct DeleteResult {
        bool asked = false;
        bool confirmed = true;
        int deleted = 0;
        QList<int> skipped;
    };
    DeleteResult DeleteSelected(const QList<int>& rows);

    void SetProtected(const QList<int>& rows, bool value);
    void SetFavorite(const QList<int>& rows, bool value);
    // Sets Group on the rows ("" clears it), puts a non-empty name at the front of the group
    // list (an existing one, in any letter case, moves there) and saves the list.
    void SetGroup(const QList<int>& rows, const QString& group);
    // The known group names, as the Groups setting holds them.
    QStringList GroupNames() const;
    // Puts a name at the front of the list (moved when known in any case) and writes Groups.
    void SaveGroupList(const QString& newestName = QString());

    // An edited text or rich text back into its item: a text item stores the trimmed text,
    // lines ended by CR LF, its first line as caption; unchanged or blank text writes nothing.
    // True when the item changed.
    bool SaveEditedContent(int row, const QString& editedText);

private:
    void EditRows(const QList<int>& rows, const std::function<void(ClipboardItem&)>& change);

    ItemTable& m_table;
    ItemStore* m_store;
    SettingsStore& m_settings;
    const AppFolders& m_folders;
    Dialogs* m_dialogs;
};

// Saving an item to a file of the user's choice.
namespace SaveItemAs {

// The name the save dialog suggests, and its default extension ("" for none).
QString SuggestedName(const ClipboardItem& item);
QString DefaultExtension(const ClipboardItem& item);

// The target with the item's default extension appended when the typed name has none (not for
// folders and links).
QString WithDefaultExtension(const ClipboardItem& item, const QString& target);

// Writes the item to target (a file path; for a folder item the folder that receives it); a
// name without an extension gets the default one. The stored copy is taken from the working
// folder, or unpacked from its archive with ZipFolder on. Text items are written as UTF-8 without
// a byte-order mark, each line ended by LF; HTML items as their HTML document alone (UTF-16 with a byte-order mark), links and
// addresses as ".desktop" link files (".desktop" appended), rich text as RTF. An existing target
// is replaced only after the overwrite question says Yes (without dialogs it is kept). A target
// that is the stored copy itself or lies inside it is refused. Throws std::runtime_error with the reason when writing fails;
// returns false when the user said No.
bool Write(const ClipboardItem& item, const QString& target, const AppFolders& folders, bool zipFolder,
           Dialogs* dialogs);

} // namespace SaveItemAs
