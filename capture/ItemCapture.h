#pragma once

#include "store/ItemTable.h"

#include <QString>

#include <functional>
#include <stdexcept>

class Clipboard;
class DesktopQueries;
class SettingsStore;
struct AppFolders;

// A capture that cannot be done now; the watcher tries again and finally tells the user.
class CaptureError : public std::runtime_error {
public:
    explicit CaptureError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// Appends clipboard items to the item table, filling caption, source, application and size by
// the kind of item.
class ItemCapture {
public:
    ItemCapture(ItemTable& table, const SettingsStore& settings, const AppFolders& folders,
                Clipboard* clipboard, DesktopQueries* desktop, QString ownExecutableName);

    // Appends one item (the new row becomes current); false when nothing was added (excluded
    // application, no first line, no caption). Throws CaptureError when AppsNotToStore holds an
    // entry that is not a regular expression.
    bool AddItem(const QString& content, int contentType, const QString& captionOrPath, bool refresh);

    QString GetForegroundWindowTitle() const;
    // The clipboard owner's executable file name; the program's own name when unknown.
    QString GetClipboardOwnerApp() const;
    // False when the application matches an entry of AppsNotToStore (case-insensitive regular
    // expressions). Throws CaptureError for an entry that is not a regular expression.
    bool IsAppAllowed(const QString& application) const;

    // Run before every append (the retention limits).
    void SetBeforeAppend(std::function<void()> hook) { m_beforeAppend = std::move(hook); }
    // Run after an append asked to refresh (the preview of the focused item).
    void SetAfterRefresh(std::function<void()> hook) { m_afterRefresh = std::move(hook); }

private:
    ItemTable& m_table;
    const SettingsStore& m_settings;
    const AppFolders& m_folders;
    Clipboard* m_clipboard;
    DesktopQueries* m_desktop;
    QString m_ownExecutableName;
    std::function<void()> m_beforeAppend;
    std::function<void()> m_afterRefresh;
};
