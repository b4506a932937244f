#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text of the office documents that are zip archives of XML parts, for the preview: there is no
// office component to embed, so the words are read straight from the parts.
//
// .docx: one line per paragraph of the body. .xlsx: one line per row, cells separated by tabs,
// a line with the sheet's name before each sheet when there is more than one. .pptx: one line
// per paragraph, slides in the presentation's order separated by an empty line.
//
// The kind is chosen by the file's extension (any letter case); nullopt for other extensions, a
// file that is no such archive, or a part that is missing, damaged or unreasonably large.
std::optional<QString> OfficeDocumentText(const QString& path);

// True when the file begins as a zip archive does (a local entry or an empty archive's end
// record); only its first bytes are read.
bool IsZipArchive(const QString& path);

// The names of a zip archive's entries in stored order; nullopt when the file is empty or is no
// archive libzip can open.
std::optional<QStringList> ZipEntryNames(const QString& path);
