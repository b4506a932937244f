#include "settings/ConfigCommand.h"

#include "common/CommaList.h"
#include "common/DataProtection.h"
#include "common/PrivateFiles.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <QFileInfo>
#include <QSet>

#include <array>

namespace {

struct IntegerRange {
    const SettingKey& key;
    qint64 lowest;
    qint64 highest;
};

// The ranges of the settings dialog's number fields and list positions; an integer key that
// is not here takes any whole number.
const std::array<IntegerRange, 19>& IntegerRanges()
{
    constexpr qint64 kLargest = 999999999;
    static const std::array<IntegerRange, 19> ranges{{
        {SettingKeys::LastUsedCount, 1, 25},
        {SettingKeys::MostUsedCount, 1, 25},
        {SettingKeys::FileVersionsToKeep, 1, 50},
        {SettingKeys::ClippedTextSize, 6, 76},
        {SettingKeys::SidebarTransparency, 0, 255},
        {SettingKeys::LimitItems, 0, kLargest},
        {SettingKeys::LimitKB, 0, kLargest},
        {SettingKeys::OlderThanDays, 0, kLargest},
        {SettingKeys::FileSize, 0, kLargest},
        {SettingKeys::FolderSize, 0, kLargest},
        {SettingKeys::WarnLimit, 0, kLargest},
        {SettingKeys::HTMLStore, 0, 2},
        {SettingKeys::GraphicsStore, 0, 2},
        {SettingKeys::DoubleClickOption, 0, 1},
        {SettingKeys::Layout, 0, 1},
        {SettingKeys::ActiveLevel, 1, 2},
        {SettingKeys::EmailPort, 1, 65535},
        {SettingKeys::Width, 1, kLargest},
        {SettingKeys::Height, 1, kLargest},
    }};
    return ranges;
}

constexpr int kUserNameMaxLength = 25;

const QStringList& HotKeyModifiers()
{
    static const QStringList modifiers{QString(), QStringLiteral("CTRL"), QStringLiteral("ALT"),
                                       QStringLiteral("SHIFT")};
    return modifiers;
}

const QStringList& HotKeyKeys()
{
    static const QStringList keys = [] {
        QStringList list{QString()};
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            list << QString(QLatin1Char(letter));
        for (char digit = '0'; digit <= '9'; ++digit)
            list << QString(QLatin1Char(digit));
        for (int number = 1; number <= 12; ++number)
            list << QStringLiteral("F%1").arg(number);
        return list;
    }();
    return keys;
}

const QStringList& DateFormats()
{
    static const QStringList formats{QStringLiteral("dd/mm/yyyy"), QStringLiteral("mm/dd/yyyy"),
                                     QStringLiteral("yyyy-mm-dd")};
    return formats;
}

const QStringList& TimeFormats()
{
    static const QStringList formats{QStringLiteral("hh:nn"), QStringLiteral("h:nn ampm")};
    return formats;
}

// The entry of a fixed list that matches without regard to letter case, spelled as the list
// spells it.
std::optional<QString> FromList(const QStringList& list, const QString& value)
{
    for (const QString& entry : list) {
        if (entry.compare(value, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

QString Quoted(const QStringList& list)
{
    QStringList shown;
    for (const QString& entry : list)
        shown << (entry.isEmpty() ? QStringLiteral("\"\"") : entry);
    return shown.join(QStringLiteral(", "));
}

const SettingKey* FindKey(const QString& section, const QString& name)
{
    for (const SettingKey& key : SettingKeys::kAll) {
        if (section.compare(key.Section(), Qt::CaseInsensitive) == 0
            && name.compare(key.Name(), Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

bool SplitPath(const QString& path, QString* section, QString* name)
{
    const qsizetype slash = path.indexOf(u'/');
    if (slash <= 0 || slash == path.size() - 1 || path.indexOf(u'/', slash + 1) >= 0)
        return false;
    *section = path.left(slash).trimmed();
    *name = path.sliced(slash + 1).trimmed();
    return !section->isEmpty() && !name->isEmpty();
}

QString PathOf(const SettingKey& key)
{
    return key.Section() + u'/' + key.Name();
}

QString ShownValue(const SettingsStore& store, const AppFolders& folders, const SettingKey& key)
{
    if (key.isProtected)
        return QLatin1String(kProtectedValueText);
    if (store.ValueExists(key.Section(), key.Name()))
        return store.ReadString(key.Section(), key.Name(), QString());
    if (!key.IsComputed())
        return SettingDefaultText(key);
    if (&key == &SettingKeys::CurrentWorkingFolder)
        return folders.DefaultWorkingFolder();
    if (&key == &SettingKeys::WorkingFolders)
        return CommaListToText({folders.DefaultWorkingFolder()});
    // Known only to the running window (screen sizes): nothing stored yet.
    return QString();
}

// The keys of the first section of each name, as the store reads them: "key=value" lines of
// the file that the key table does not know.
QList<std::pair<QString, QString>> OtherKeys(const SettingsStore& store)
{
    QList<std::pair<QString, QString>> result;
    QSet<QString> seenSections;
    QSet<QString> seenKeys;
    QString section;
    bool reachable = false;
    for (const QString& line : store.ToLines()) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.sliced(1, line.size() - 2);
            // A repeated section is never read; neither is it listed.
            reachable = !seenSections.contains(section.toLower());
            seenSections.insert(section.toLower());
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!reachable || equals <= 0)
            continue;
        const QString name = line.left(equals);
        const QString id = section.toLower() + u'/' + name.toLower();
        if (FindKey(section, name) || seenKeys.contains(id))
            continue;
        seenKeys.insert(id);
        result.append({section + u'/' + name, line.sliced(equals + 1)});
    }
    return result;
}

std::optional<qint64> ParseWholeNumber(const QString& value)
{
    bool ok = false;
    const qint64 number = value.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

bool IsDialogOnlyKey(const SettingKey& key)
{
    return &key == &SettingKeys::ZipFolder || &key == &SettingKeys::CurrentWorkingFolder
        || &key == &SettingKeys::WorkingFolders || &key == &SettingKeys::SoundFile;
}

std::optional<QString> CheckConfigValue(const SettingKey& key, const QString& value, const AppFolders& folders,
                                        QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<QString> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QString path = PathOf(key);
    // The settings file keeps one line per key: the text after a break would come back as a
    // line of its own.
    if (value.contains(u'\n') || value.contains(u'\r'))
        return fail(QStringLiteral("%1 cannot hold a line break").arg(path));

    if (key.type == SettingType::Bool) {
        if (value.trimmed() == QLatin1String("0") || value.trimmed() == QLatin1String("1"))
            return value.trimmed();
        return fail(QStringLiteral("%1 takes 0 or 1, not \"%2\"").arg(path, value));
    }
    if (key.type == SettingType::Integer) {
        const std::optional<qint64> number = ParseWholeNumber(value);
        if (!number)
            return fail(QStringLiteral("%1 takes a whole number, not \"%2\"").arg(path, value));
        for (const IntegerRange& range : IntegerRanges()) {
            if (&range.key == &key && (*number < range.lowest || *number > range.highest))
                return fail(QStringLiteral("%1 takes a number from %2 to %3, not %4")
                                .arg(path)
                                .arg(range.lowest)
                                .arg(range.highest)
                                .arg(*number));
        }
        return QString::number(*number);
    }
    if (&key == &SettingKeys::HotKey) {
        const QStringList parts = value.split(u'+');
        const auto first = parts.size() == 3 ? FromList(HotKeyModifiers(), parts[0].trimmed()) : std::nullopt;
        const auto second = parts.size() == 3 ? FromList(HotKeyModifiers(), parts[1].trimmed()) : std::nullopt;
        const auto third = parts.size() == 3 ? FromList(HotKeyKeys(), parts[2].trimmed()) : std::nullopt;
        if (!first || !second || !third)
            return fail(QStringLiteral("%1 takes MODIFIER+MODIFIER+KEY with modifiers from %2 and a key from "
                                       "\"\", A-Z, 0-9, F1-F12, not \"%3\"")
                            .arg(path, Quoted(HotKeyModifiers()), value));
        return *first + u'+' + *second + u'+' + *third;
    }
    if (&key == &SettingKeys::DateFormat || &key == &SettingKeys::TimeFormat) {
        const QStringList& list = &key == &SettingKeys::DateFormat ? DateFormats() : TimeFormats();
        if (const auto entry = FromList(list, value.trimmed()))
            return *entry;
        return fail(QStringLiteral("%1 takes one of %2, not \"%3\"").arg(path, Quoted(list), value));
    }
    if (&key == &SettingKeys::UserName) {
        if (value.size() > kUserNameMaxLength)
            return fail(QStringLiteral("%1 takes at most %2 characters").arg(path).arg(kUserNameMaxLength));
        return value;
    }
    if (&key == &SettingKeys::Language) {
        const QString name = value.trimmed();
        if (name == QLatin1String("English"))
            return name;
        // The name picks a file of the data folder and nothing else.
        const bool plainName = !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".")
            && name != QLatin1String("..");
        if (!plainName || !QFileInfo(folders.dataFolder + name + QLatin1String(".clf")).isFile())
            return fail(QStringLiteral("%1: no language file %2.clf in %3").arg(path, name, folders.dataFolder));
        return name;
    }
    return value;
}

ConfigReply RunConfigRequest(SettingsStore& store, const AppFolders& folders, const ConfigRequest& request)
{
    if (request.verb == ConfigRequest::Verb::List)
        return {true, ConfigListLines(store, folders).join(u'\n')};

    QString section;
    QString name;
    if (!SplitPath(request.path, &section, &name))
        return {false, QStringLiteral("name the key as SECTION/KEY, e.g. \"General Settings/LastUsedCount\"")};
    const SettingKey* key = FindKey(section, name);

    // One key gives its value alone, for scripts; the listing names each key.
    if (request.verb == ConfigRequest::Verb::Get) {
        if (key)
            return {true, ShownValue(store, folders, *key)};
        for (const auto& [otherPath, value] : OtherKeys(store)) {
            if (otherPath.compare(request.path.trimmed(), Qt::CaseInsensitive) == 0)
                return {true, value};
        }
        return {false, QStringLiteral("unknown key %1").arg(request.path)};
    }

    if (!key)
        return {false, QStringLiteral("unknown key %1").arg(request.path)};
    if (IsDialogOnlyKey(*key))
        return {false, QStringLiteral("%1 can only be changed in the settings dialog (tuckin settings)").arg(PathOf(*key))};
    if (key->isProtected && !request.fromStdin)
        return {false, QStringLiteral("%1 is protected: give the value \"-\" and write it to standard input")
                           .arg(PathOf(*key))};
    QString error;
    const std::optional<QString> checked = CheckConfigValue(*key, request.value, folders, &error);
    if (!checked)
        return {false, error};
    store.WriteString(key->Section(), key->Name(), *checked);
    return {true, PathOf(*key) + u'=' + ShownValue(store, folders, *key)};
}

ConfigReply RunConfigOnFiles(const AppFolders& folders, const ConfigRequest& request)
{
    const QString path = folders.dataFolder + QLatin1String(kSettingsFileName);
    UserKeyDataProtection protection(UserKeyDataProtection::DefaultKeyFile());
    SettingsStore store;
    store.SetDataProtection(&protection);
    store.SetFromFileLines(LoadSettingsText(path));
    ConfigReply reply = RunConfigRequest(store, folders, request);
    if (!reply.ok || request.verb != ConfigRequest::Verb::Set)
        return reply;
    if (!MakePrivateFolder(folders.workingFolder) || !MakePrivateFolder(folders.dataFolder))
        return {false, QStringLiteral("cannot create the data folder %1").arg(folders.dataFolder)};
    // Without a usable user key a secret would be written empty: then nothing is written.
    bool holdsSecret = false;
    for (const SettingKey& key : SettingKeys::kAll)
        holdsSecret = holdsSecret || (key.isProtected && !store.String(key).isEmpty());
    if (holdsSecret) {
        MakePrivateFolder(QFileInfo(UserKeyDataProtection::DefaultKeyFile()).absolutePath());
        if (protection.Protect(QStringLiteral("probe")).isEmpty())
            return {false, QStringLiteral("protected values cannot be saved: %1").arg(protection.LastError())};
    }
    QString error;
    if (!SaveSettingsText(store.ToFileLines(), path, &error))
        return {false, QStringLiteral("cannot write %1: %2").arg(path, error)};
    return reply;
}

std::optional<QString> ReadValueLine(std::FILE* in)
{
    QByteArray line;
    int character = 0;
    while ((character = std::fgetc(in)) != EOF && character != '\n')
        line.append(static_cast<char>(character));
    if (character == EOF && (line.isEmpty() || std::ferror(in)))
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QStringList ConfigListLines(const SettingsStore& store, const AppFolders& folders)
{
    QStringList lines;
    for (const SettingKey& key : SettingKeys::kAll)
        lines << PathOf(key) + u'=' + ShownValue(store, folders, key);
    for (const auto& [path, value] : OtherKeys(store))
        lines << path + u'=' + value;
    return lines;
}

namespace {

QString ToBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> FromBase64(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

} // namespace

QString EncodeConfigRequest(const ConfigRequest& request)
{
    switch (request.verb) {
    case ConfigRequest::Verb::List:
        return QStringLiteral("list");
    case ConfigRequest::Verb::Get:
        return QStringLiteral("get ") + ToBase64(request.path);
    case ConfigRequest::Verb::Set:
        break;
    }
    return QStringLiteral("set %1 %2 %3")
        .arg(ToBase64(request.path), ToBase64(request.value),
             request.fromStdin ? QStringLiteral("stdin") : QStringLiteral("argument"));
}

std::optional<ConfigRequest> DecodeConfigRequest(const QString& line)
{
    // An empty value encodes as nothing: keep the empty part.
    const QStringList parts = line.split(u' ');
    ConfigRequest request;
    if (parts.size() == 1 && parts[0] == QLatin1String("list"))
        return request;
    if (parts.size() == 2 && parts[0] == QLatin1String("get")) {
        const auto path = FromBase64(parts[1]);
        if (!path)
            return std::nullopt;
        request.verb = ConfigRequest::Verb::Get;
        request.path = *path;
        return request;
    }
    if (parts.size() == 4 && parts[0] == QLatin1String("set")
        && (parts[3] == QLatin1String("stdin") || parts[3] == QLatin1String("argument"))) {
        const auto path = FromBase64(parts[1]);
        const auto value = FromBase64(parts[2]);
        if (!path || !value)
            return std::nullopt;
        request.verb = ConfigRequest::Verb::Set;
        request.path = *path;
        request.value = *value;
        request.fromStdin = parts[3] == QLatin1String("stdin");
        return request;
    }
    return std::nullopt;
}

QString EncodeConfigReply(const ConfigReply& reply)
{
    if (reply.ok)
        return QStringLiteral("ok ") + ToBase64(reply.text);
    // One line: the answer of the running program ends at the first break.
    return reply.text.simplified();
}

ConfigReply DecodeConfigReply(const QString& line)
{
    if (line == QLatin1String("ok"))
        return {true, QString()};
    if (line.startsWith(QLatin1String("ok "))) {
        if (const auto text = FromBase64(line.sliced(3)))
            return {true, *text};
        return {false, QStringLiteral("the running program's answer cannot be read")};
    }
    return {false, line};
}
