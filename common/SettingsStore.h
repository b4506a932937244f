#pragma once

#include "common/SettingKeys.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class DataProtection;

// Gives a folder that may change while the program runs (the data folder moves with the
// working folder).
using FolderSource = std::function<QString()>;

// The program's settings: an INI text held in memory as ordered sections of ordered lines.
// Section names and keys match without regard to letter case. Lookups use the first section of
// a name; a repeated section is kept and written back but never read.
//
// Write operations change only the object; Save() (or SaveSettings in common/SettingsFile.h)
// writes the file.
class SettingsStore {
public:
    // Everything after the first "=" of the first matching line; default when the section or the
    // key is missing. A key with an empty value reads as "", not as the default.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // See ParseSettingInteger; text that is not a number reads as the default.
    qint64 ReadInteger(const QString& section, const QString& key, qint64 defaultValue) const;
    // Any non-zero integer is true; "true" is not a number and reads as the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // An existing key keeps its place and its spelling; a new key goes to the end of its
    // section, a new section after the last one.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint64 value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Removes every line of the key from the first section of that name.
    void EraseKey(const QString& section, const QString& key);

    // Every section in order, repeated ones included.
    QStringList SectionNames() const;

    // Whole content with values as held in memory: per section "[name]", its lines, "".
    QStringList ToLines() const;
    // Empties the object and reads the lines: trimmed, empty lines and ";" comments skipped,
    // lines before the first "[section]" dropped, blanks around "=" removed.
    void SetFromLines(const QStringList& lines);

    // As ToLines, but protected keys (Pass, AccessToken) pass through the data protection.
    // A value set in memory is never written in clear: without a protection object, or when
    // protecting fails, it is written empty while memory keeps it. A value read from the file
    // that could not be unprotected and is still unchanged is protected when that works now, and
    // otherwise written back exactly as it was read, so a key that cannot be read for a while
    // never costs the stored secret.
    QStringList ToFileLines() const;
    // As SetFromLines, then each protected value that the data protection can unprotect is
    // replaced by its plain form; any other value (no protection object, a key that cannot be
    // read, or text that is not protected) is kept as it is, for ToFileLines above.
    void SetFromFileLines(const QStringList& lines);

    // Not owned; must outlive the store or be reset to nullptr.
    void SetDataProtection(DataProtection* protection) { m_dataProtection = protection; }
    DataProtection* GetDataProtection() const { return m_dataProtection; }

    // Where Save() writes: the current data folder, asked at each save.
    void SetDataFolderSource(FolderSource source) { m_dataFolderSource = std::move(source); }
    // SaveSettings(current data folder, *this); a failure is shown to the user. Needs a folder
    // source.
    bool Save() const;

    // Typed access through the key table; the table's default applies.
    QString String(const SettingKey& key) const;
    qint64 Integer(const SettingKey& key) const;
    bool Bool(const SettingKey& key) const;
    QStringList List(const SettingKey& key) const; // comma-list keys
    // For keys whose default is computed at run time.
    QString String(const SettingKey& key, const QString& computedDefault) const;
    qint64 Integer(const SettingKey& key, qint64 computedDefault) const;
    QStringList List(const SettingKey& key, const QStringList& computedDefault) const;

    void SetString(const SettingKey& key, const QString& value);
    void SetInteger(const SettingKey& key, qint64 value);
    void SetBool(const SettingKey& key, bool value);
    void SetList(const SettingKey& key, const QStringList& entries);

private:
    struct Section {
        QString name;
        QStringList lines;
        // Protected values that could not be unprotected, as read, by lower-case key.
        QHash<QString, QString> keptAsRead;
    };

    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    std::optional<QString> FindValue(const QString& section, const QString& key) const;

    std::vector<Section> m_sections;
    DataProtection* m_dataProtection = nullptr;
    FolderSource m_dataFolderSource;
};

// A settings integer: "0x"/"0X" followed by hexadecimal digits (when longer than two
// characters), else an optional sign and either decimal digits or "$" and hexadecimal digits.
// Hexadecimal holds up to 64 bits, taken as two's complement. Nothing else is a number.
std::optional<qint64> ParseSettingInteger(const QString& text);
