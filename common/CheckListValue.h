#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The settings value of SelectedExtensions and SelectedFolders: which entries of a check list
// are ticked. Each text is written as its length in UTF-16 code units, ":" and the text. Grayed
// entries come first; then, only when something is ticked, ";" and the ticked entries in list
// order. Ticking ".c" and ".txt" gives ";2:.c4:.txt"; nothing ticked gives "".

enum class CheckListState { Unchecked, Checked, Grayed };

struct CheckListEntry {
    QString text;
    CheckListState state = CheckListState::Unchecked;
};

struct CheckListSelection {
    QStringList checked;
    QStringList grayed;
};

QString EncodeCheckListValue(const QList<CheckListEntry>& entries);

// Reads as much of the value as is well formed; a damaged tail is ignored.
CheckListSelection DecodeCheckListValue(const QString& value);

// The membership test of the file-activity tracker: the value contains ":" + text.
bool CheckListValueContains(const QString& value, const QString& text);
