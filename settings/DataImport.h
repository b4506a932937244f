#pragma once

#include "store/ItemTable.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class ItemStore;
class ShellIcons;
class TypeImageList;

// What an import did: the rows it appended, and why it stopped early (empty when it did not).
struct ImportOutcome {
    int imported = 0;
    QString error;
};

// The store that takes the imported rows: its table and file, its type pictures, and where its
// attachments live and in which form.
struct ImportTarget {
    ItemTable* table = nullptr;
    ItemStore* store = nullptr;
    TypeImageList* typeImages = nullptr;
    ShellIcons* icons = nullptr; // may be null: the pictures then fall back to the built-in ones
    QString workingFolder;
    bool zipFolder = false;
};

// Appends a copy of the source row under a new ID with the kind given: when the caption
// changes, the first occurrence of the old caption in TheContent (found whatever its letter
// case) becomes the new one. Returns the new row.
int AppendImportedItem(ItemTable& table, const QString& newCaption, int contentType, const ClipboardItem& source);

// Appends every row of the working folder from's store to the target, in stored order, as one
// batch of the target's store. A file or folder item whose copy stands in from (plain or as its
// archive) gets its copy under a free name in the target, stored the target's way; an HTML item
// whose content is a whole HTML clipboard block and a rich-text item whose content is RTF keep
// their kind; any other row arrives as text (a link when its caption is one). The source is only read: it is never the
// target's working folder, inside it or holding it, and links in it are never followed. An
// error ends the import at that row; the rows before it stay.
ImportOutcome ImportWorkingFolder(const QString& from, const ImportTarget& target,
                                  const std::function<void()>& keepResponsive = {},
                                  const std::function<void(qint64 done, qint64 total)>& progress = {});
