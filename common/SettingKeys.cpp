#include "common/SettingKeys.h"

#include "common/CheckListValue.h"
#include "common/CommaList.h"

#include <QtGlobal>

const QStringList& BuiltInExtensions()
{
    static const QStringList extensions = {
        ".3ds",  ".asm", ".asp",  ".aspx", ".bas", ".bmp",  ".c",    ".cls", ".cpp",
        ".css",  ".dfm", ".doc",  ".docx", ".dwf", ".dwg",  ".dwt",  ".dxf", ".frm",
        ".gif",  ".htm", ".html", ".ini",  ".jpeg", ".jpg", ".js",   ".jsp", ".pas",
        ".php",  ".pl",  ".png",  ".ppt",  ".pptx", ".py",  ".rb",   ".shtm", ".shtml",
        ".txt",  ".wmf", ".xls",  ".xlsx", ".xml",
    };
    return extensions;
}

QString SettingDefaultText(const SettingKey& key)
{
    switch (key.defaultSource) {
    case SettingDefault::Text:
        return QString::fromLatin1(key.defaultText.data(), qsizetype(key.defaultText.size()));
    case SettingDefault::BuiltInExtensions:
        return CommaListToText(BuiltInExtensions());
    case SettingDefault::AllBuiltInExtensionsTicked: {
        QList<CheckListEntry> entries;
        for (const QString& extension : BuiltInExtensions())
            entries.append({extension, CheckListState::Checked});
        return EncodeCheckListValue(entries);
    }
    case SettingDefault::Computed:
        break;
    }
    Q_ASSERT_X(false, "SettingDefaultText", "a computed default is the caller's to pass");
    return {};
}

const SettingKey* FindProtectedKey(const QString& section, const QString& name)
{
    for (const SettingKey& key : SettingKeys::kAll) {
        if (key.isProtected && section.compare(key.Section(), Qt::CaseInsensitive) == 0
            && name.compare(key.Name(), Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}
