#pragma once

#include <QStringView>

// The store keeps captions and paths as lines of text: a name with a line break would be cut
// there, leaving an item that names no file. Such a file or folder is refused at capture.
inline bool NameCanBeStored(QStringView path)
{
    return !path.contains(u'\n') && !path.contains(u'\r');
}
