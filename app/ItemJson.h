#pragma once

#include "store/ItemTable.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

// A time of the item table as ISO 8601 in UTC, with milliseconds ("2026-12-15T03:04:05.000Z").
QString ItemTimeToIso(ItemTime time);

// One row as a JSON object, keys named as the fields, appended to out.
void AppendItemJson(QByteArray& out, const ClipboardItem& item);

// Writes rows to a stream as a JSON array, one object per line, each row as it comes: however
// long the table, only one row's text is held at a time.
class JsonArrayWriter {
public:
    explicit JsonArrayWriter(std::FILE* out);
    JsonArrayWriter(const JsonArrayWriter&) = delete;
    JsonArrayWriter& operator=(const JsonArrayWriter&) = delete;

    // False once a write to the stream has failed.
    bool Add(const ClipboardItem& item);
    // Closes the array; false when any write failed.
    bool Finish();

private:
    void Put(const QByteArray& bytes);

    std::FILE* m_out;
    QByteArray m_buffer;
    bool m_empty = true;
    bool m_ok = true;
};
