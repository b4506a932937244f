#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// What the fake clipboard holds. Empty members are formats it does not offer.
struct FakeClipboardContent {
    QString text;
    QByteArray htmlBlock;
    QByteArray rtf;
    QImage picture;
    // Offers a picture whose bytes cannot be decoded.
    bool undecodablePicture = false;
    QStringList fileList;
    bool secret = false;
    // Formats the program does not know (a spreadsheet's private format, say).
    bool otherFormats = false;
    // The executable name OwnerExecutableName reports.
    QString ownerName;
    // Formats the copy offered whose bytes the next copy cut off (their members stay empty).
    QList<Clipboard::Format> lost;
    // The next copy replaced this one before anything of it was read.
    bool superseded = false;
    // Runs at every read of the text (a test throws from it to fail the read).
    std::function<void()> beforeRead;
};

// One write of the program to the clipboard, as the fake recorded it.
struct FakeClipboardWrite {
    enum class Kind { Text, Html, Rtf, Picture, FileList, PictureAndFileList };
    Kind kind = Kind::Text;
    QString text;
    // The HTML block or the RTF bytes.
    QByteArray bytes;
    QImage picture;
    QStringList paths;
};

// Test double of the system clipboard. A test puts content on it as another program would
// (SetContent, Clear), which signals changed(); the program's writes are recorded in writes()
// and replace the content, with the program itself (ownName) as the owner, and signal changed()
// too, as a real clipboard does.
class FakeClipboard : public Clipboard {
public:
    using Clipboard::Clipboard;

    // Another program copied: the content is replaced and changed() is signalled. With
    // queueCopies, a copy made while the one at hand is not handled yet waits for
    // ContentHandled(), as the real clipboard's copies do.
    void SetContent(const FakeClipboardContent& newContent) { Arrive(newContent, false); }
    // The owner went away.
    void Clear() { SetContent({}); }

    const QList<FakeClipboardWrite>& writes() const { return m_writes; }
    void ClearWrites() { m_writes.clear(); }

    bool HasText() const override { return !content.text.isEmpty(); }
    bool HasHtml() const override { return !content.htmlBlock.isEmpty(); }
    bool HasRtf() const override { return !content.rtf.isEmpty(); }
    bool HasPicture() const override { return !content.picture.isNull() || content.undecodablePicture; }
    bool HasFileList() const override { return !content.fileList.isEmpty(); }
    bool IsSecret() const override { return content.secret; }
    bool IsEmpty() const override
    {
        return !HasText() && !HasHtml() && !HasRtf() && !HasPicture() && !HasFileList()
            && !content.otherFormats && content.lost.isEmpty() && !content.superseded;
    }
    bool IsSuperseded() const override { return content.superseded; }
    bool LostToNextCopy(Format format) const override { return content.lost.contains(format); }
    bool OwnsContent() const override { return m_ownsContent; }
    bool HasNoOwnerNow() const override { return IsEmpty(); }

    QString ReadText() const override
    {
        if (content.beforeRead)
            content.beforeRead();
        return content.text;
    }
    QByteArray ReadHtmlBlock() const override { return content.htmlBlock; }
    QByteArray ReadRtf() const override { return content.rtf; }
    QImage ReadPicture() const override { return content.picture; }
    QStringList ReadFileList() const override { return content.fileList; }
    QString OwnerExecutableName() const override { return content.ownerName; }
    bool IsTooLarge() const override { return tooLarge; }

    void ContentHandled() override
    {
        ++handledCount;
        m_busy = false;
        if (m_waiting.isEmpty())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_busy || m_waiting.isEmpty())
                    return;
                const auto [next, own] = m_waiting.takeFirst();
                Show(next, own);
            },
            Qt::QueuedConnection);
    }

    void WriteText(const QString& text) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::Text, text, {}, {}, {}};
        FakeClipboardContent written;
        written.text = text;
        Record(write, written);
    }
    void WriteHtml(const QByteArray& htmlBlock, const QString& text) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::Html, text, htmlBlock, {}, {}};
        FakeClipboardContent written;
        written.text = text;
        written.htmlBlock = htmlBlock;
        Record(write, written);
    }
    void WriteRtf(const QByteArray& rtf, const QString& text) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::Rtf, text, rtf, {}, {}};
        FakeClipboardContent written;
        written.text = text;
        written.rtf = rtf;
        Record(write, written);
    }
    void WritePicture(const QImage& picture) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::Picture, {}, {}, picture, {}};
        FakeClipboardContent written;
        written.picture = picture;
        Record(write, written);
    }
    void WriteFileList(const QStringList& paths) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::FileList, {}, {}, {}, paths};
        // Like the real one, the paths go out as text too.
        FakeClipboardContent written;
        written.text = paths.join(QLatin1Char('\n'));
        written.fileList = paths;
        Record(write, written);
    }
    void WritePictureAndFileList(const QImage& picture, const QStringList& paths) override
    {
        FakeClipboardWrite write{FakeClipboardWrite::Kind::PictureAndFileList, {}, {}, picture, paths};
        FakeClipboardContent written;
        written.picture = picture;
        written.fileList = paths;
        Record(write, written);
    }

    // What the clipboard holds now; a test may also change it without a signal.
    FakeClipboardContent content;
    // The owner name after the program's own writes.
    QString ownName = QStringLiteral("tuckin");
    // Copies wait while one is at hand (see SetContent).
    bool queueCopies = false;
    // The copy at hand was refused for its size.
    bool tooLarge = false;
    // The program's writes do not take the clipboard: each is recorded, the content stays, and
    // ownWriteFailed() follows from the event loop, as the real one tells it after its tries.
    bool refuseWrites = false;
    int handledCount = 0;
    int WaitingCount() const { return int(m_waiting.size()); }

private:
    void Record(const FakeClipboardWrite& write, FakeClipboardContent written)
    {
        m_writes.append(write);
        if (refuseWrites) {
            QMetaObject::invokeMethod(this, [this] { emit ownWriteFailed(); }, Qt::QueuedConnection);
            return;
        }
        written.ownerName = ownName;
        Arrive(written, true);
    }

    void Arrive(const FakeClipboardContent& newContent, bool own)
    {
        if (queueCopies && m_busy) {
            m_waiting.append({newContent, own});
            return;
        }
        Show(newContent, own);
    }

    void Show(const FakeClipboardContent& newContent, bool own)
    {
        content = newContent;
        m_ownsContent = own;
        m_busy = queueCopies;
        emit changed();
    }

    QList<FakeClipboardWrite> m_writes;
    bool m_ownsContent = false;
    bool m_busy = false;
    QList<std::pair<FakeClipboardContent, bool>> m_waiting;
};
