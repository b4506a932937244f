#include "app/ItemJson.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {

void AppendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[byte >> 4];
                out += "0123456789abcdef"[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendKey(QByteArray& out, const char* key, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void AppendNumber(QByteArray& out, double value)
{
    // JSON has no NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += QByteArray::number(value, 'g', 17);
}

} // namespace

QString ItemTimeToIso(ItemTime time)
{
    return QDateTime::fromMSecsSinceEpoch(time, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

void AppendItemJson(QByteArray& out, const ClipboardItem& item)
{
    out += '{';
    AppendKey(out, "ID", true);
    out += QByteArray::number(item.ID);
    AppendKey(out, "Caption");
    AppendJsonString(out, item.Caption);
    AppendKey(out, "TheContent");
    AppendJsonString(out, item.TheContent);
    AppendKey(out, "LastUsed");
    AppendJsonString(out, ItemTimeToIso(item.LastUsed));
    AppendKey(out, "CopiedFrom");
    AppendJsonString(out, item.CopiedFrom);
    AppendKey(out, "Group");
    AppendJsonString(out, item.Group);
    AppendKey(out, "ContentType");
    out += QByteArray::number(item.ContentType);
    AppendKey(out, "Protected");
    out += item.Protected ? "true" : "false";
    AppendKey(out, "Favorite");
    out += item.Favorite ? "true" : "false";
    AppendKey(out, "TimesUsed");
    out += QByteArray::number(item.TimesUsed);
    AppendKey(out, "ApplicationName");
    AppendJsonString(out, item.ApplicationName);
    AppendKey(out, "ReminderDate");
    AppendJsonString(out, ItemTimeToIso(item.ReminderDate));
    AppendKey(out, "ItemSize");
    AppendNumber(out, item.ItemSize);
    AppendKey(out, "WithReminder");
    out += QByteArray::number(item.WithReminder);
    AppendKey(out, "EventType");
    out += QByteArray::number(item.EventType);
    AppendKey(out, "Notes");
    AppendJsonString(out, item.Notes);
    out += '}';
}

JsonArrayWriter::JsonArrayWriter(std::FILE* out)
    : m_out(out)
{
    Put("[");
}

bool JsonArrayWriter::Add(const ClipboardItem& item)
{
    m_buffer.clear(); // keeps its capacity: one allocation serves every row
    m_buffer += m_empty ? "\n" : ",\n";
    m_empty = false;
    AppendItemJson(m_buffer, item);
    Put(m_buffer);
    return m_ok;
}

bool JsonArrayWriter::Finish()
{
    Put(m_empty ? "]\n" : "\n]\n");
    return m_ok;
}

void JsonArrayWriter::Put(const QByteArray& bytes)
{
    if (m_ok && std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_out)
                    != static_cast<std::size_t>(bytes.size()))
        m_ok = false;
}
