#pragma once

#include <QString>
#include <QUrl>

// Opening files, folders and addresses with the applications the desktop assigns to them.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the desktop names an application for the file's type.
    virtual bool HasOpenCommand(const QString& path) const = 0;
    // Opens the file, folder or address with its application; failures are not reported.
    virtual void Open(const QUrl& url) = 0;
    // Opens the file in the desktop's text editor, whatever its own type says.
    virtual void OpenAsText(const QString& path) = 0;
};
