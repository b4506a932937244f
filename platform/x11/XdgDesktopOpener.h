#pragma once

#include "platform/DesktopOpener.h"

#include <QStringList>

// The freedesktop.org way: MIME types from the shared MIME database, applications from
// mimeapps.list and the desktop entries' MimeType lists (mimeinfo.cache).
class XdgDesktopOpener : public DesktopOpener {
public:
    bool HasOpenCommand(const QString& path) const override;
    void Open(const QUrl& url) override;
    void OpenAsText(const QString& path) override;

    // The desktop entry (file name, e.g. "org.gnome.TextEditor.desktop") that opens a MIME type;
    // empty when none is named.
    static QString DefaultApplication(const QString& mimeType);
    // The program and arguments of a desktop entry's Exec line for one file; empty when the
    // entry cannot be found or has no Exec line.
    static QStringList CommandFor(const QString& desktopEntry, const QString& path);
    // Splits an Exec value into arguments and puts the file in for its field codes.
    static QStringList ExecArguments(const QString& exec, const QString& path);
};
