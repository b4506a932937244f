#pragma once

#include <QImage>
#include <QString>

// The desktop's icons for files: what a file manager would show beside a file.
class ShellIcons {
public:
    virtual ~ShellIcons() = default;
    // The icon of an existing file (by its content's type, or its own icon for a program);
    // a null image when there is none.
    virtual QImage IconForFile(const QString& path) = 0;
    // The icon of a file type known only by its extension (".pdf", "" for none); a null image
    // when there is none.
    virtual QImage IconForExtension(const QString& extension) = 0;
};
