#pragma once

#include "platform/ShellIcons.h"

#include <QHash>
#include <QStringList>

// Test double: answers the icons the test set, by path and by extension, and records every
// question in order.
class FakeShellIcons : public ShellIcons {
public:
    QHash<QString, QImage> fileIcons;
    QHash<QString, QImage> extensionIcons;
    QStringList askedFiles;
    QStringList askedExtensions;

    QImage IconForFile(const QString& path) override
    {
        askedFiles << path;
        return fileIcons.value(path);
    }
    QImage IconForExtension(const QString& extension) override
    {
        askedExtensions << extension;
        return extensionIcons.value(extension);
    }
};
