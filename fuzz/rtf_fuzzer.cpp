#include "FuzzSupport.h"

#include "capture/rtf/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>

// Reads bytes as clipboard RTF into a document, as plain text and as a caption; with and
// without the "{\rtf" start, so the body of almost every input is read.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Documents measure text with fonts, which need a GUI application; no screen is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    for (const QByteArray& rtf : {bytes, QByteArrayLiteral("{\\rtf1 ") + bytes}) {
        QTextDocument document;
        QString error;
        const bool read = ReadRtf(rtf, &document, &error);
        FUZZ_CHECK(read || !error.isEmpty());
        const QString plain = RtfToPlainText(rtf);
        const QString caption = RtfCaption(rtf);
        if (!read)
            FUZZ_CHECK(plain.isEmpty() && caption.isEmpty());
    }
    return 0;
}
