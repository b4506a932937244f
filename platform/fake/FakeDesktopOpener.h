#pragma once

#include "platform/DesktopOpener.h"

#include <QList>
#include <QSet>
#include <QStringList>

// Test double: knows an open command for the listed paths and records what it was asked to open.
class FakeDesktopOpener : public DesktopOpener {
public:
    QSet<QString> pathsWithOpenCommand;
    QList<QUrl> opened;
    QStringList openedAsText;

    bool HasOpenCommand(const QString& path) const override { return pathsWithOpenCommand.contains(path); }
    void Open(const QUrl& url) override { opened << url; }
    void OpenAsText(const QString& path) override { openedAsText << path; }
};
