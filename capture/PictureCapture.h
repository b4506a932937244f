#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class ItemCapture;
class ItemTable;
class SettingsStore;
class ShellIcons;
class TypeImageList;
struct AppFolders;

// Keeps copied pictures as PNG files "image" + N + ".png" in the working folder (or their
// "-File.zip" archives with ZipFolder on). A picture equal byte for byte to one stored before,
// even a PNG file kept as a file item, is not stored again: that item becomes current instead.
class PictureCapture {
public:
    PictureCapture(ItemTable& table, const SettingsStore& settings, const AppFolders& folders, ItemCapture& capture,
                   TypeImageList& typeImages, ShellIcons* icons);

    // Stores the picture unless an equal one is stored already; true when an item was added or
    // the equal one found (it is then current). Throws CaptureError when the
    // picture cannot be converted or written, or a stored archive cannot be read.
    bool AddPictureItem(const QImage& picture);

    // Looks for a stored picture with exactly these PNG bytes; when one is found and an item
    // names it, that item becomes the table's current row and the answer is true.
    bool FindSamePicture(const QByteArray& png);

private:
    QString WriteCandidate(const QByteArray& png);

    ItemTable& m_table;
    const SettingsStore& m_settings;
    const AppFolders& m_folders;
    ItemCapture& m_capture;
    TypeImageList& m_typeImages;
    ShellIcons* m_icons;
};

// The picture as PNG. Equal pixels give equal bytes, whatever form the source kept them in: no
// time stamps or text are written, and an alpha channel that is opaque everywhere is left out.
QByteArray EncodePng(const QImage& picture);
