#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

// What a key holds; the text form in the settings file follows from it.
enum class SettingType {
    String,
    Integer,   // decimal text
    Bool,      // "1" or "0"
    CommaList, // common/CommaList.h
    CheckList, // common/CheckListValue.h
    Folder,    // a folder path ending in "/"
};

// Where a key's default comes from.
enum class SettingDefault {
    Text,                    // defaultText below, in stored form
    BuiltInExtensions,       // the built-in extensions as a comma list
    AllBuiltInExtensionsTicked, // every built-in extension ticked, as a check-list value
    Computed,                // known only at run time: the caller passes it
};

struct SettingKey {
    std::string_view section;
    std::string_view name;
    SettingType type;
    std::string_view defaultText;
    SettingDefault defaultSource = SettingDefault::Text;
    // Kept in plain form in memory but written to the file only through DataProtection.
    bool isProtected = false;

    QString Section() const { return QString::fromLatin1(section.data(), qsizetype(section.size())); }
    QString Name() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    bool IsComputed() const { return defaultSource == SettingDefault::Computed; }
};

namespace SettingKeys {

inline constexpr std::string_view kGeneral = "General Settings";
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kPosition = "Application Position";

inline constexpr std::string_view kTrue = "1";
inline constexpr std::string_view kFalse = "0";

// Every key of the settings file with its default: the one place where defaults are decided.
inline constexpr SettingKey kAll[] = {
    {kGeneral, "CurrentWorkingFolder", SettingType::Folder, "", SettingDefault::Computed},
    {kGeneral, "WorkingFolders", SettingType::CommaList, "", SettingDefault::Computed},
    {kGeneral, "Language", SettingType::String, "English"},
    {kGeneral, "ClipboardAsSource", SettingType::Bool, kTrue},
    {kGeneral, "ShellAsSource", SettingType::Bool, kFalse},
    {kGeneral, "ExtensionsList", SettingType::CommaList, "", SettingDefault::BuiltInExtensions},
    {kGeneral, "SelectedExtensions", SettingType::CheckList, "",
     SettingDefault::AllBuiltInExtensionsTicked},
    {kGeneral, "FoldersList", SettingType::CommaList, ""},
    {kGeneral, "SelectedFolders", SettingType::CheckList, ""},
    {kGeneral, "HotKey", SettingType::String, "++"},
    {kGeneral, "DateFormat", SettingType::String, "dd/mm/yyyy"},
    {kGeneral, "TimeFormat", SettingType::String, "hh:nn"},
    {kGeneral, "LastUsed", SettingType::Bool, kTrue},
    {kGeneral, "MostUsed", SettingType::Bool, kTrue},
    {kGeneral, "Favorites", SettingType::Bool, kTrue},
    {kGeneral, "LastUsedCount", SettingType::Integer, "10"},
    {kGeneral, "MostUsedCount", SettingType::Integer, "10"},
    {kGeneral, "WarnLimit", SettingType::Integer, "10"},
    {kGeneral, "ZipFolder", SettingType::Bool, kFalse},
    {kGeneral, "CopyText", SettingType::Bool, kTrue},
    {kGeneral, "CopyEmails", SettingType::Bool, kTrue},
    {kGeneral, "CopyURLs", SettingType::Bool, kTrue},
    {kGeneral, "CopyHTML", SettingType::Bool, kTrue},
    {kGeneral, "CopyRTF", SettingType::Bool, kTrue},
    {kGeneral, "CopyGraphics", SettingType::Bool, kTrue},
    {kGeneral, "CopyFiles", SettingType::Bool, kTrue},
    {kGeneral, "CopyFolders", SettingType::Bool, kTrue},
    {kGeneral, "FileSize", SettingType::Integer, "0"},
    {kGeneral, "FolderSize", SettingType::Integer, "0"},
    {kGeneral, "HTMLStore", SettingType::Integer, "0"},
    {kGeneral, "GraphicsStore", SettingType::Integer, "0"},
    {kGeneral, "CheckVersionStartup", SettingType::Bool, kFalse},
    {kGeneral, "PlaySound", SettingType::Bool, kFalse},
    {kGeneral, "SoundFile", SettingType::String, ""},
    {kGeneral, "DoubleClickOption", SettingType::Integer, "0"},
    {kGeneral, "Layout", SettingType::Integer, "0"},
    {kGeneral, "LimitItems", SettingType::Integer, "0"},
    {kGeneral, "LimitKB", SettingType::Integer, "0"},
    {kGeneral, "OlderThanDays", SettingType::Integer, "0"},
    {kGeneral, "FileVersionsToKeep", SettingType::Integer, "1"},
    {kGeneral, "Aero", SettingType::Bool, kTrue},
    {kGeneral, "StartMinimize", SettingType::Bool, kFalse},
    {kGeneral, "StartWizard", SettingType::Bool, kTrue},
    {kGeneral, "ShowTaskbarEntry", SettingType::Bool, kFalse},
    {kGeneral, "ShowProgressPopup", SettingType::Bool, kTrue},
    {kGeneral, "ConfirmDelete", SettingType::Bool, kTrue},
    {kGeneral, "ConfirmExit", SettingType::Bool, kFalse},
    {kGeneral, "MinimizeX", SettingType::Bool, kTrue},
    {kGeneral, "TrayNoticeShown", SettingType::Bool, kFalse},
    {kGeneral, "ShowSidebar", SettingType::Bool, kFalse},
    {kGeneral, "SidebarTransparency", SettingType::Integer, "200"},
    {kGeneral, "SidebarShowIcons", SettingType::Bool, kTrue},
    {kGeneral, "SidebarLocation", SettingType::Integer, "", SettingDefault::Computed},
    {kGeneral, "UserName", SettingType::String, ""},
    {kGeneral, "ClippedTextSize", SettingType::Integer, "10"},
    // Off: a link item's page is fetched only when the user asks, since visiting an address can
    // use up a one-time link.
    {kGeneral, "LoadWebPages", SettingType::Bool, kFalse},
    {kGeneral, "AppsNotToStore", SettingType::CommaList, ""},
    {kGeneral, "Groups", SettingType::CommaList, ""},
    {kGeneral, "ActiveLevel", SettingType::Integer, "2"},
    {kGeneral, "VellumkeepActive", SettingType::Bool, kTrue},
    {kGeneral, "Main Splitter Vertical", SettingType::Integer, "450"},
    {kGeneral, "Main Splitter Horizontal", SettingType::Integer, "450"},
    {kGeneral, "AccessToken", SettingType::String, "", SettingDefault::Text, true},
    {kGeneral, "AccessTokenExpiration", SettingType::String, ""},

    {kEmail, "Name", SettingType::String, ""},
    {kEmail, "Email", SettingType::String, ""},
    {kEmail, "Pass", SettingType::String, "", SettingDefault::Text, true},
    {kEmail, "SSL", SettingType::Bool, kFalse},
    {kEmail, "Server", SettingType::String, ""},
    {kEmail, "Port", SettingType::Integer, "25"},
    // A CA bundle to trust for the mail server instead of the system's; empty: the system's.
    {kEmail, "CAFile", SettingType::String, ""},

    {kPosition, "Left", SettingType::Integer, "", SettingDefault::Computed},
    {kPosition, "Top", SettingType::Integer, "", SettingDefault::Computed},
    {kPosition, "Height", SettingType::Integer, "720"},
    {kPosition, "Width", SettingType::Integer, "1000"},
    {kPosition, "Maximized", SettingType::Bool, kFalse},
};

// Looks a key up in the table while compiling: a name that is not in it does not compile.
consteval const SettingKey& Find(std::string_view section, std::string_view name)
{
    for (const SettingKey& key : kAll) {
        if (key.section == section && key.name == name)
            return key;
    }
    throw "no such key in SettingKeys::kAll";
}

// Program folder + "data/".
inline constexpr const SettingKey& CurrentWorkingFolder = Find(kGeneral, "CurrentWorkingFolder");
// One entry: program folder + "data/".
inline constexpr const SettingKey& WorkingFolders = Find(kGeneral, "WorkingFolders");
inline constexpr const SettingKey& Language = Find(kGeneral, "Language");
inline constexpr const SettingKey& ClipboardAsSource = Find(kGeneral, "ClipboardAsSource");
inline constexpr const SettingKey& ShellAsSource = Find(kGeneral, "ShellAsSource");
inline constexpr const SettingKey& ExtensionsList = Find(kGeneral, "ExtensionsList");
inline constexpr const SettingKey& SelectedExtensions = Find(kGeneral, "SelectedExtensions");
inline constexpr const SettingKey& FoldersList = Find(kGeneral, "FoldersList");
inline constexpr const SettingKey& SelectedFolders = Find(kGeneral, "SelectedFolders");
inline constexpr const SettingKey& HotKey = Find(kGeneral, "HotKey");
inline constexpr const SettingKey& DateFormat = Find(kGeneral, "DateFormat");
inline constexpr const SettingKey& TimeFormat = Find(kGeneral, "TimeFormat");
inline constexpr const SettingKey& LastUsed = Find(kGeneral, "LastUsed");
inline constexpr const SettingKey& MostUsed = Find(kGeneral, "MostUsed");
inline constexpr const SettingKey& Favorites = Find(kGeneral, "Favorites");
inline constexpr const SettingKey& LastUsedCount = Find(kGeneral, "LastUsedCount");
inline constexpr const SettingKey& MostUsedCount = Find(kGeneral, "MostUsedCount");
inline constexpr const SettingKey& WarnLimit = Find(kGeneral, "WarnLimit");
inline constexpr const SettingKey& ZipFolder = Find(kGeneral, "ZipFolder");
inline constexpr const SettingKey& CopyText = Find(kGeneral, "CopyText");
inline constexpr const SettingKey& CopyEmails = Find(kGeneral, "CopyEmails");
inline constexpr const SettingKey& CopyURLs = Find(kGeneral, "CopyURLs");
inline constexpr const SettingKey& CopyHTML = Find(kGeneral, "CopyHTML");
inline constexpr const SettingKey& CopyRTF = Find(kGeneral, "CopyRTF");
inline constexpr const SettingKey& CopyGraphics = Find(kGeneral, "CopyGraphics");
inline constexpr const SettingKey& CopyFiles = Find(kGeneral, "CopyFiles");
inline constexpr const SettingKey& CopyFolders = Find(kGeneral, "CopyFolders");
inline constexpr const SettingKey& FileSize = Find(kGeneral, "FileSize");
inline constexpr const SettingKey& FolderSize = Find(kGeneral, "FolderSize");
inline constexpr const SettingKey& HTMLStore = Find(kGeneral, "HTMLStore");
inline constexpr const SettingKey& GraphicsStore = Find(kGeneral, "GraphicsStore");
inline constexpr const SettingKey& CheckVersionStartup = Find(kGeneral, "CheckVersionStartup");
inline constexpr const SettingKey& PlaySound = Find(kGeneral, "PlaySound");
inline constexpr const SettingKey& SoundFile = Find(kGeneral, "SoundFile");
inline constexpr const SettingKey& DoubleClickOption = Find(kGeneral, "DoubleClickOption");
inline constexpr const SettingKey& Layout = Find(kGeneral, "Layout");
inline constexpr const SettingKey& LimitItems = Find(kGeneral, "LimitItems");
inline constexpr const SettingKey& LimitKB = Find(kGeneral, "LimitKB");
inline constexpr const SettingKey& OlderThanDays = Find(kGeneral, "OlderThanDays");
inline constexpr const SettingKey& FileVersionsToKeep = Find(kGeneral, "FileVersionsToKeep");
inline constexpr const SettingKey& Aero = Find(kGeneral, "Aero");
inline constexpr const SettingKey& StartMinimize = Find(kGeneral, "StartMinimize");
inline constexpr const SettingKey& StartWizard = Find(kGeneral, "StartWizard");
inline constexpr const SettingKey& ShowTaskbarEntry = Find(kGeneral, "ShowTaskbarEntry");
inline constexpr const SettingKey& ShowProgressPopup = Find(kGeneral, "ShowProgressPopup");
inline constexpr const SettingKey& ConfirmDelete = Find(kGeneral, "ConfirmDelete");
inline constexpr const SettingKey& ConfirmExit = Find(kGeneral, "ConfirmExit");
inline constexpr const SettingKey& MinimizeX = Find(kGeneral, "MinimizeX");
// Set once the user was told that the close box leaves the program running in the tray.
inline constexpr const SettingKey& TrayNoticeShown = Find(kGeneral, "TrayNoticeShown");
inline constexpr const SettingKey& ShowSidebar = Find(kGeneral, "ShowSidebar");
inline constexpr const SettingKey& SidebarTransparency = Find(kGeneral, "SidebarTransparency");
inline constexpr const SettingKey& SidebarShowIcons = Find(kGeneral, "SidebarShowIcons");
// Screen width minus sidebar width minus 100.
inline constexpr const SettingKey& SidebarLocation = Find(kGeneral, "SidebarLocation");
inline constexpr const SettingKey& UserName = Find(kGeneral, "UserName");
inline constexpr const SettingKey& ClippedTextSize = Find(kGeneral, "ClippedTextSize");
inline constexpr const SettingKey& LoadWebPages = Find(kGeneral, "LoadWebPages");
inline constexpr const SettingKey& AppsNotToStore = Find(kGeneral, "AppsNotToStore");
inline constexpr const SettingKey& Groups = Find(kGeneral, "Groups");
inline constexpr const SettingKey& ActiveLevel = Find(kGeneral, "ActiveLevel");
inline constexpr const SettingKey& VellumkeepActive = Find(kGeneral, "VellumkeepActive");
inline constexpr const SettingKey& MainSplitterVertical = Find(kGeneral, "Main Splitter Vertical");
inline constexpr const SettingKey& MainSplitterHorizontal =
    Find(kGeneral, "Main Splitter Horizontal");
inline constexpr const SettingKey& AccessToken = Find(kGeneral, "AccessToken");
inline constexpr const SettingKey& AccessTokenExpiration = Find(kGeneral, "AccessTokenExpiration");

inline constexpr const SettingKey& EmailName = Find(kEmail, "Name");
inline constexpr const SettingKey& EmailAddress = Find(kEmail, "Email");
inline constexpr const SettingKey& EmailPass = Find(kEmail, "Pass");
inline constexpr const SettingKey& EmailSSL = Find(kEmail, "SSL");
inline constexpr const SettingKey& EmailServer = Find(kEmail, "Server");
inline constexpr const SettingKey& EmailPort = Find(kEmail, "Port");
inline constexpr const SettingKey& EmailCAFile = Find(kEmail, "CAFile");

// Centred on the screen.
inline constexpr const SettingKey& Left = Find(kPosition, "Left");
inline constexpr const SettingKey& Top = Find(kPosition, "Top");
inline constexpr const SettingKey& Height = Find(kPosition, "Height");
inline constexpr const SettingKey& Width = Find(kPosition, "Width");
inline constexpr const SettingKey& Maximized = Find(kPosition, "Maximized");

} // namespace SettingKeys

// The extensions offered on the Sources page before the user changes the list.
const QStringList& BuiltInExtensions();

// The default of a key in stored form. Not for computed keys: their callers pass the default.
QString SettingDefaultText(const SettingKey& key);

// The table entry of a protected key, matching section and name without regard to letter case.
const SettingKey* FindProtectedKey(const QString& section, const QString& name);
