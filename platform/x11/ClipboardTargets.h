#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The byte formats of the clipboard targets that X11 programs use for file lists and source
// addresses. Pure translation, no display needed.

// Local paths of the file:// URLs in a text/uri-list (lines ended by CR LF or LF, "#" comment
// lines, percent-encoded UTF-8). Other schemes and other hosts than localhost are left out.
QStringList LocalPathsFromUriList(const QByteArray& uriList);

// Local paths of an x-special/gnome-copied-files target: a first line "copy" or "cut", then one
// URL per line.
QStringList LocalPathsFromGnomeCopiedFiles(const QByteArray& copiedFiles);

// text/uri-list for the paths: percent-encoded file:// URLs, each line ended by CR LF.
QByteArray UriListFromPaths(const QStringList& paths);

// x-special/gnome-copied-files for the paths: "copy", then the URLs, separated by LF.
QByteArray GnomeCopiedFilesFromPaths(const QStringList& paths);

// The page address in text/x-moz-url-priv: UTF-16LE (a byte-order mark is tolerated), or UTF-8
// as some programs write it; first line, up to a NUL.
QString SourceUrlFromMozUrlPriv(const QByteArray& bytes);

// The page address in chromium/x-source-url: UTF-8, first line.
QString SourceUrlFromChromiumSourceUrl(const QByteArray& bytes);
