#pragma once

#include <QString>

// The page written beside the settings for a media file, "playable.html": three lines, each
// ended by CR LF, embedding the file. A ".swf" file (that very spelling) gets the plain embed,
// any other file the player embed. The path goes in as an encoded file:// URL, escaped for an
// attribute.
QString PlayablePageHtml(const QString& mediaPath);
// Writes PlayablePageHtml as UTF-8 to dataFolder + "playable.html"; the path, or "" on failure.
QString WritePlayablePage(const QString& dataFolder, const QString& mediaPath);
