#include "windows/DesktopEntry.h"

#include "common/FileUtils.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

bool IsReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

bool EscapedInQuotes(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

// "%%" is a literal "%"; any other field code stays as written.
QString UndoPercent(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%')
            ++i;
    }
    return result;
}

} // namespace

QString QuoteExecArgument(const QString& argument)
{
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    bool quote = text.isEmpty();
    for (const QChar c : text)
        quote = quote || IsReserved(c);
    if (!quote)
        return text;
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (EscapedInQuotes(c))
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

QString BuildExecLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(QuoteExecArgument(argument));
    return quoted.join(u' ');
}

std::optional<QStringList> ParseExecLine(const QString& line)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\') {
                if (i + 1 >= line.size() || !EscapedInQuotes(line[i + 1]))
                    return std::nullopt;
                current += line[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(UndoPercent(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"')
            inQuotes = true;
        else
            current += c;
    }
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        arguments.append(UndoPercent(current));
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

QString EscapeDesktopValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            result += QStringLiteral("\\\\");
        else if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == u'\t')
            result += QStringLiteral("\\t");
        else if (c == u'\r')
            result += QStringLiteral("\\r");
        else if (c == u' ' && i == 0) // a leading blank would be trimmed away when read
            result += QStringLiteral("\\s");
        else
            result += c;
    }
    return result;
}

QString UnescapeDesktopValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 >= value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else // not a string escape: left for the next layer
            result += QString{c} + next;
    }
    return result;
}

QStringList ProgramArguments(const QString& executablePath, const QString& appHomeArgument)
{
    QStringList arguments{executablePath};
    if (!appHomeArgument.isEmpty())
        arguments << QStringLiteral("--home") << appHomeArgument;
    return arguments;
}

QString HomeArgumentOf(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--home"), 1);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

QByteArray FormatDesktopEntry(const DesktopEntryKeys& keys)
{
    QString text = kGroup + u'\n';
    for (const auto& [key, value] : keys)
        text += key + u'=' + EscapeDesktopValue(value) + u'\n';
    return text.toUtf8();
}

std::optional<DesktopEntryKeys> ReadDesktopEntry(const QString& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes))
        return std::nullopt;
    DesktopEntryKeys keys;
    bool inGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!DesktopEntryValue(keys, key))
            keys.append({key, UnescapeDesktopValue(line.mid(equals + 1).trimmed())});
    }
    return keys;
}

std::optional<QString> DesktopEntryValue(const DesktopEntryKeys& keys, const QString& key)
{
    for (const auto& [name, value] : keys) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

bool WriteDesktopEntry(const QString& path, const DesktopEntryKeys& keys, DesktopEntryWrite how, int mode,
                       QString* error)
{
    // Complete and with its mode under a scratch name first, so the name never shows a part of it
    // nor a moment with the wrong mode.
    const QString scratch = FreeScratchPath(QFileInfo(path).absolutePath(), QStringLiteral(".desktop"));
    if (!WriteFileAtomically(scratch, FormatDesktopEntry(keys), error))
        return false;
    const QByteArray scratchName = QFile::encodeName(scratch);
    bool written = ::chmod(scratchName.constData(), static_cast<mode_t>(mode)) == 0;
    if (!written && error)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (written && how == DesktopEntryWrite::KeepExisting) {
        written = RenameNoReplace(scratch, path, error);
    } else if (written) {
        written = ::rename(scratchName.constData(), QFile::encodeName(path).constData()) == 0;
        if (!written && error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!written)
        QFile::remove(scratch);
    return written;
}
