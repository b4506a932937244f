#include "common/Translation.h"

#include "common/FileUtils.h"
#include "common/SettingsFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

Translator* g_translator = nullptr;

// Texts reworded to name what this desktop has instead of another system's mechanism; language
// files written for the former wording still translate them.
struct RenamedText {
    const char* now;
    const char* before;
};
constexpr RenamedText kRenamedTexts[] = {
    {"Start Tuck.in when I log in", "I want the application to start with Windows"},
    {"File changes", "Shell changes"},
    {"Show in the taskbar", "Show Taskbar entry"},
};

QString FormerWording(const QString& key)
{
    for (const RenamedText& renamed : kRenamedTexts) {
        if (key == QString::fromUtf8(renamed.now).toLower())
            return QString::fromUtf8(renamed.before).toLower();
    }
    return {};
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

QString WithoutQuotes(const QString& value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == u'"' || value.front() == u'\''))
        return value.sliced(1, value.size() - 2);
    return value;
}

std::int64_t Nanoseconds(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Only the first section "Strings" counts, as for every INI lookup here; the first entry of a
// key wins.
QHash<QString, QString> ParseLanguageFile(const QString& text)
{
    QHash<QString, QString> translations;
    enum class Place { BeforeStrings, InStrings, AfterStrings } place = Place::BeforeStrings;
    for (const QString& raw : SplitTextLines(text)) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const bool isStrings =
                TrimBlanks(line.sliced(1, line.size() - 2)).compare(u"Strings", Qt::CaseInsensitive) == 0;
            if (place == Place::InStrings)
                place = Place::AfterStrings;
            else if (place == Place::BeforeStrings && isStrings)
                place = Place::InStrings;
            continue;
        }
        if (place != Place::InStrings)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = TrimBlanks(line.left(equals)).toLower();
        if (translations.contains(key))
            continue;
        translations.insert(key, WithoutQuotes(TrimBlanks(line.sliced(equals + 1)))
                                     .left(Translator::kMaxTextLength));
    }
    return translations;
}

} // namespace

Translator::Translator(const SettingsStore& settings, FolderSource dataFolder)
    : m_settings(settings), m_dataFolder(std::move(dataFolder))
{
    Q_ASSERT(m_dataFolder);
}

Translator::FileStamp Translator::StampOf(const QString& path)
{
    struct stat info {};
    // Anything but a regular file (a folder of that name, say) is no language file.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    return stamp;
}

void Translator::Refresh(const QString& path)
{
    const FileStamp stamp = StampOf(path);
    if (path == m_loadedPath && stamp == m_loadedStamp)
        return;
    m_loadedPath = path;
    m_loadedStamp = stamp;
    m_translations.clear();
    m_fileInUse = false;

    QByteArray bytes;
    if (!stamp.exists || !ReadWholeFile(path, &bytes))
        return;
    m_fileInUse = true;
    m_translations = ParseLanguageFile(DecodeByByteOrderMark(bytes));
}

QString Translator::Translate(const QString& text)
{
    const QString language = m_settings.String(SettingKeys::Language);
    if (language == QLatin1String("English"))
        return text;
    // The name comes from a downloaded list; only a plain file name may pick the file.
    if (language.isEmpty() || language.contains(u'/') || language == QLatin1String("..")
        || language == QLatin1String("."))
        return text;
    // Such a text cannot be a key of an INI file.
    if (text.contains(u'=') || text.contains(u'\r') || text.contains(u'\n'))
        return text;

    Refresh(m_dataFolder() + language + QLatin1String(".clf"));
    if (!m_fileInUse)
        return text;
    const QString key = TrimBlanks(text).toLower();
    auto found = m_translations.constFind(key);
    if (found == m_translations.constEnd()) {
        if (const QString former = FormerWording(key); !former.isEmpty())
            found = m_translations.constFind(former);
    }
    if (found != m_translations.constEnd())
        return *found;
    return text.left(kMaxTextLength);
}

void SetTranslator(Translator* translator)
{
    g_translator = translator;
}

Translator* CurrentTranslator()
{
    return g_translator;
}

QString Translate(const QString& text)
{
    return g_translator ? g_translator->Translate(text) : text;
}
