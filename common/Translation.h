#pragma once

#include "common/SettingsStore.h"

#include <QHash>
#include <QString>

#include <cstdint>

// Turns the program's English texts into the user's language. The setting Language names the
// language file data folder + Language + ".clf" (INI text, section "Strings", English text =
// translation); "English" means no translation and no file is touched.
//
// A few texts were reworded to this desktop's terms ("Start Tuck.in when I log in"); a file that
// has no entry for the new wording is looked up by the former one.
//
// The parsed file is kept, but each lookup checks the file's path, size, times and identity and
// reads it again when any of them changed, so a new or downloaded file counts at once.
class Translator {
public:
    Translator(const SettingsStore& settings, FolderSource dataFolder);

    QString Translate(const QString& text);

    // Longest text a lookup returns.
    static constexpr qsizetype kMaxTextLength = 2047;

private:
    struct FileStamp {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    static FileStamp StampOf(const QString& path);
    void Refresh(const QString& path);

    const SettingsStore& m_settings;
    FolderSource m_dataFolder;
    QString m_loadedPath;
    FileStamp m_loadedStamp;
    bool m_fileInUse = false;              // the language file was read
    QHash<QString, QString> m_translations; // lower-cased English text -> translation
};

// The installed translator; not owned. Without one texts stay English.
void SetTranslator(Translator* translator);
Translator* CurrentTranslator();

// Translate through the installed translator.
QString Translate(const QString& text);
