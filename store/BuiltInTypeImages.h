#pragma once

#include <QImage>
#include <QList>

// An empty, fully transparent 24 × 24 picture with a fixed resolution: Qt would otherwise give it
// the screen's, which reaches the saved PNG and would make equal pictures differ in bytes.
QImage NewTypeImageCanvas();

// The seven built-in pictures in index order: text, file, folder, picture, link, HTML, rich text.
// Drawn with lines and shapes only (no fonts), so they come out the same on every machine and
// need no display.
QList<QImage> BuiltInTypeImages();
