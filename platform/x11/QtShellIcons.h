#pragma once

#include "platform/ShellIcons.h"

// Icons from the desktop's icon theme, found by the file's MIME type and drawn at 24 × 24. They
// need a QGuiApplication: without one every answer is a null image.
class QtShellIcons : public ShellIcons {
public:
    QImage IconForFile(const QString& path) override;
    QImage IconForExtension(const QString& extension) override;
};
