#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// What the gallery lists and how it reads a picture, apart from any window.

// True when the file name ends in one of the gallery's picture extensions, compared with case:
// "a.png" is one, "a.PNG" is not.
bool IsGalleryPicture(const QString& fileName);

// Full paths of the pictures lying directly in the folder, sorted by name. Only plain files
// count: sub-folders, links (wherever they lead) and special files are left out.
QStringList ListGalleryPictures(const QString& folder);

// Reads the picture at path. With a valid bound, a larger picture is scaled down to fit it,
// keeping its proportions, without keeping the full-size picture longer than the read needs.
// A null image when the file is not a plain file or cannot be decoded. Safe on any thread.
QImage ReadGalleryPicture(const QString& path, const QSize& bound = QSize());
