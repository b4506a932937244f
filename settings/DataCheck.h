#pragma once

#include "common/AppFolders.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

class ItemStore;
class ItemTable;
class SettingsStore;
class ShellIcons;
class TypeImageList;

// Where the data check writes what it examines: one line per item, file, folder or picture, and
// the result word ("OK" or "Deleted") appended to the last line once that object is settled.
class DataCheckLog {
public:
    virtual ~DataCheckLog() = default;
    virtual void Clear() = 0;
    virtual void AddLine(const QString& line) = 0;
    virtual void AppendToLastLine(const QString& text) = 0;
};

// A log kept as lines in memory (the command line prints them; tests read them).
class DataCheckLines : public DataCheckLog {
public:
    void Clear() override { m_lines.clear(); }
    void AddLine(const QString& line) override { m_lines.append(line); }
    void AppendToLastLine(const QString& text) override;
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

struct DataCheckInputs {
    // Required: without it the check reports an error and does nothing.
    ItemTable* table = nullptr;
    // The table's store file: saved at the end. May be null (nothing is saved then).
    ItemStore* store = nullptr;
    // Unused appended pictures leave it; its file is rewritten when they did.
    TypeImageList* images = nullptr;
    // The desktop's icons, for pictures made again of items whose code points past the list.
    // May be null: those items then get their kind's fallback picture, or a thumbnail.
    ShellIcons* icons = nullptr;
    AppFolders folders;
    // ZipFolder and FileVersionsToKeep; their defaults when null.
    const SettingsStore* settings = nullptr;
    // May be null when nobody reads the lines.
    DataCheckLog* log = nullptr;
    // Called before each row, file, folder and picture, so the window keeps painting. An
    // exception it throws ends the check like any other error.
    std::function<void()> keepResponsive;
    // Objects examined so far of all the check will examine.
    std::function<void(qint64 done, qint64 total)> progress;
};

struct DataCheckResult {
    // Every "Deleted" of the log.
    int repairs = 0;
    // Why the check stopped early; empty when it ran to the end.
    QString error;
    // The count, a blank and the translated "Problems were found and fixed".
    QString resultText;
};

// Brings the store back into a consistent state: deletes items whose stored copy is gone,
// files and folders of the working folder that no item owns, version files beyond the number
// to keep, and appended type pictures that no item uses (renumbering the items' ContentType to
// match). An error ends the check where it happened; what was repaired until then is still
// saved and counted, and the current item is kept (or the first one when it went).
DataCheckResult RunDataCheck(const DataCheckInputs& inputs);

// After the picture of that index left the type image list: every row whose ContentType is
// above it moves down by one and is posted.
void ShiftContentTypesDown(ItemTable& table, int removedIndex);

// The same for several pictures removed at once (indices as they were before any removal, in
// any order), in one pass over the rows, each row posted at most once.
void ShiftContentTypesDown(ItemTable& table, std::vector<int> removedIndices);
