#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What an export writes: the shown view's visible columns as captions and its rows as the texts
// the grid shows, column by column. A row may hold fewer cells than there are captions; the
// missing ones are empty.
struct ExportTable {
    // The first sheet's name; further sheets of a long table add " (2)", " (3)", ...
    QString sheetName;
    // The first row of every sheet.
    QStringList captions;
    QList<QStringList> rows;
};

// One sheet as it is written: its name and its rows, the captions first.
struct ExportSheet {
    QString name;
    QList<QStringList> rows;
};

// Cuts a cell's text to at most limit UTF-16 units without splitting a surrogate pair. True when
// it cut.
inline bool CutToLength(QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    qsizetype keep = limit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return true;
}
