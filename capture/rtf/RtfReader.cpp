/*
 * Checks that the bytes open like RTF, runs the document builder over them, and derives plain text
 * and a caption from the result. RtfCaption() goes through RtfToPlainText(), which calls ReadRtf()
 * with a throwaway document, so all three share one way of parsing.
 */
#include "capture/rtf/RtfReader.h"

#include "capture/rtf/RtfDocumentBuilder.h"

#include <QTextDocument>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the document's opening brace is, or -1 when the bytes are not RTF.
qsizetype RtfStart(const QByteArray& rtf)
{
    qsizetype start = 0;
    while (start < rtf.size() && IsBlank(rtf[start]))
        ++start;
    return QByteArrayView(rtf).sliced(start).startsWith("{\\rtf") ? start : -1;
}

} // namespace

bool ReadRtf(const QByteArray& rtf, QTextDocument* document, QString* error)
{
    if (!document) {
        if (error)
            *error = QStringLiteral("no document to read the RTF into");
        return false;
    }
    // Clearing comes before the check, so input that is not RTF leaves an empty document and not
    // the old content.
    document->clear();
    const qsizetype start = RtfStart(rtf);
    if (start < 0) {
        if (error)
            *error = QStringLiteral("not RTF: the data does not start with {\\rtf");
        return false;
    }
    // Loading is not an edit the user could undo.
    const bool undoRedo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    RtfDocumentBuilder(document).Read(rtf, start);
    document->setUndoRedoEnabled(undoRedo);
    if (error)
        error->clear();
    return true;
}

QString RtfToPlainText(const QByteArray& rtf)
{
    QTextDocument document;
    return ReadRtf(rtf, &document) ? document.toPlainText() : QString();
}

QString RtfCaption(const QByteArray& rtf)
{
    // The views below point into this string, so it must live through the loop. toPlainText()
    // turns paragraph and line separators into \n, so one split covers both.
    const QString text = RtfToPlainText(rtf);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed.toString();
    }
    return {};
}
