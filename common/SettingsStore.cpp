#include "common/SettingsStore.h"

#include "common/CommaList.h"
#include "common/SettingsFile.h"
#include "platform/DataProtection.h"

#include <limits>

namespace {

constexpr QChar kEquals = u'=';

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key of a line is its text before the first "="; a line without "=" has none.
bool LineHasKey(const QString& line, const QString& key)
{
    const qsizetype equals = line.indexOf(kEquals);
    return equals >= 0 && SameName(QStringView(line).left(equals), key);
}

std::optional<int> HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return std::nullopt;
}

std::optional<quint64> ParseHexDigits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const std::optional<int> digit = HexDigit(c);
        if (!digit || (value >> 60) != 0)
            return std::nullopt; // not hexadecimal, or more than 64 bits
        value = (value << 4) | quint64(*digit);
    }
    return value;
}

std::optional<quint64> ParseDecimalDigits(QStringView digits, quint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QString HeaderLine(const QString& sectionName)
{
    return QLatin1Char('[') + sectionName + QLatin1Char(']');
}

} // namespace

std::optional<qint64> ParseSettingInteger(const QString& text)
{
    QStringView rest(text);
    if (rest.size() > 2 && (rest.startsWith(u"0x") || rest.startsWith(u"0X"))) {
        const std::optional<quint64> value = ParseHexDigits(rest.sliced(2));
        return value ? std::optional<qint64>(qint64(*value)) : std::nullopt;
    }

    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    std::optional<quint64> magnitude;
    if (!rest.isEmpty() && rest.front() == u'$') {
        magnitude = ParseHexDigits(rest.sliced(1));
    } else {
        const quint64 largest = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                         : quint64(std::numeric_limits<qint64>::max());
        magnitude = ParseDecimalDigits(rest, largest);
    }
    if (!magnitude)
        return std::nullopt;
    // Unsigned negation, then two's complement: exact for every decimal in range, and the
    // expected wrap for 64-bit hexadecimal.
    return qint64(negative ? quint64(0) - *magnitude : *magnitude);
}

const SettingsStore::Section* SettingsStore::FindSection(const QString& name) const
{
    for (const Section& section : m_sections) {
        if (SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

SettingsStore::Section* SettingsStore::FindSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::optional<QString> SettingsStore::FindValue(const QString& section, const QString& key) const
{
    const Section* found = FindSection(section);
    if (!found)
        return std::nullopt;
    for (const QString& line : found->lines) {
        if (LineHasKey(line, key))
            return line.sliced(line.indexOf(kEquals) + 1);
    }
    return std::nullopt;
}

QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& defaultValue) const
{
    return FindValue(section, key).value_or(defaultValue);
}

qint64 SettingsStore::ReadInteger(const QString& section, const QString& key,
                                  qint64 defaultValue) const
{
    const std::optional<QString> text = FindValue(section, key);
    if (!text)
        return defaultValue;
    return ParseSettingInteger(*text).value_or(defaultValue);
}

bool SettingsStore::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool SettingsStore::ValueExists(const QString& section, const QString& key) const
{
    return FindValue(section, key).has_value();
}

void SettingsStore::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* target = FindSection(section);
    if (!target) {
        m_sections.push_back({section, {}, {}});
        target = &m_sections.back();
    }
    for (QString& line : target->lines) {
        if (LineHasKey(line, key)) {
            line = line.left(line.indexOf(kEquals) + 1) + value;
            return;
        }
    }
    target->lines.append(key + kEquals + value);
}

void SettingsStore::WriteInteger(const QString& section, const QString& key, qint64 value)
{
    WriteString(section, key, QString::number(value));
}

void SettingsStore::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::EraseKey(const QString& section, const QString& key)
{
    if (Section* target = FindSection(section))
        target->lines.removeIf([&](const QString& line) { return LineHasKey(line, key); });
}

QStringList SettingsStore::SectionNames() const
{
    QStringList names;
    for (const Section& section : m_sections)
        names.append(section.name);
    return names;
}

QStringList SettingsStore::ToLines() const
{
    QStringList lines;
    for (const Section& section : m_sections) {
        lines.append(HeaderLine(section.name));
        lines.append(section.lines);
        lines.append(QString());
    }
    return lines;
}

void SettingsStore::SetFromLines(const QStringList& lines)
{
    m_sections.clear();
    for (const QString& raw : lines) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            m_sections.push_back({TrimBlanks(QStringView(line).sliced(1, line.size() - 2)), {}, {}});
            continue;
        }
        if (m_sections.empty())
            continue;
        const qsizetype equals = line.indexOf(kEquals);
        if (equals < 0) {
            m_sections.back().lines.append(line);
            continue;
        }
        m_sections.back().lines.append(TrimBlanks(QStringView(line).left(equals)) + kEquals
                                       + TrimBlanks(QStringView(line).sliced(equals + 1)));
    }
}

QStringList SettingsStore::ToFileLines() const
{
    QStringList lines;
    for (const Section& section : m_sections) {
        lines.append(HeaderLine(section.name));
        for (const QString& line : section.lines) {
            const qsizetype equals = line.indexOf(kEquals);
            if (equals < 0 || !FindProtectedKey(section.name, line.left(equals))) {
                lines.append(line);
                continue;
            }
            const QString plain = line.sliced(equals + 1);
            QString stored;
            if (!plain.isEmpty() && m_dataProtection)
                stored = m_dataProtection->Protect(plain);
            const auto asRead = section.keptAsRead.constFind(line.left(equals).toLower());
            if (stored.isEmpty() && asRead != section.keptAsRead.cend() && *asRead == plain)
                stored = plain; // it was on disk in this form already
            lines.append(line.left(equals + 1) + stored);
        }
        lines.append(QString());
    }
    return lines;
}

void SettingsStore::SetFromFileLines(const QStringList& lines)
{
    SetFromLines(lines);
    for (Section& section : m_sections) {
        for (QString& line : section.lines) {
            const qsizetype equals = line.indexOf(kEquals);
            if (equals < 0 || equals + 1 == line.size()
                || !FindProtectedKey(section.name, line.left(equals)))
                continue;
            const QString stored = line.sliced(equals + 1);
            const std::optional<QString> plain =
                m_dataProtection ? m_dataProtection->Unprotect(stored) : std::nullopt;
            if (plain)
                line = line.left(equals + 1) + *plain;
            else
                section.keptAsRead.insert(line.left(equals).toLower(), stored);
        }
    }
}

bool SettingsStore::Save() const
{
    Q_ASSERT_X(m_dataFolderSource, "SettingsStore::Save", "no data folder source set");
    if (!m_dataFolderSource)
        return false;
    return SaveSettings(m_dataFolderSource(), *this);
}

QString SettingsStore::String(const SettingKey& key) const
{
    Q_ASSERT(!key.IsComputed());
    return ReadString(key.Section(), key.Name(), SettingDefaultText(key));
}

qint64 SettingsStore::Integer(const SettingKey& key) const
{
    Q_ASSERT(!key.IsComputed() && key.type == SettingType::Integer);
    return ReadInteger(key.Section(), key.Name(),
                       ParseSettingInteger(SettingDefaultText(key)).value_or(0));
}

bool SettingsStore::Bool(const SettingKey& key) const
{
    Q_ASSERT(!key.IsComputed() && key.type == SettingType::Bool);
    return ReadBool(key.Section(), key.Name(),
                    ParseSettingInteger(SettingDefaultText(key)).value_or(0) != 0);
}

QStringList SettingsStore::List(const SettingKey& key) const
{
    Q_ASSERT(key.type == SettingType::CommaList);
    return CommaListFromText(String(key));
}

QString SettingsStore::String(const SettingKey& key, const QString& computedDefault) const
{
    Q_ASSERT(key.IsComputed());
    return ReadString(key.Section(), key.Name(), computedDefault);
}

qint64 SettingsStore::Integer(const SettingKey& key, qint64 computedDefault) const
{
    Q_ASSERT(key.IsComputed() && key.type == SettingType::Integer);
    return ReadInteger(key.Section(), key.Name(), computedDefault);
}

QStringList SettingsStore::List(const SettingKey& key, const QStringList& computedDefault) const
{
    Q_ASSERT(key.IsComputed() && key.type == SettingType::CommaList);
    const std::optional<QString> text = FindValue(key.Section(), key.Name());
    return text ? CommaListFromText(*text) : computedDefault;
}

void SettingsStore::SetString(const SettingKey& key, const QString& value)
{
    WriteString(key.Section(), key.Name(), value);
}

void SettingsStore::SetInteger(const SettingKey& key, qint64 value)
{
    Q_ASSERT(key.type == SettingType::Integer);
    WriteInteger(key.Section(), key.Name(), value);
}

void SettingsStore::SetBool(const SettingKey& key, bool value)
{
    Q_ASSERT(key.type == SettingType::Bool);
    WriteBool(key.Section(), key.Name(), value);
}

void SettingsStore::SetList(const SettingKey& key, const QStringList& entries)
{
    Q_ASSERT(key.type == SettingType::CommaList);
    WriteString(key.Section(), key.Name(), CommaListToText(entries));
}
