#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

// The system clipboard as the program uses it. Reads return what the clipboard holds now in the
// program's own terms: the HTML clipboard block, RTF bytes, a picture, a list of full paths.
// Every change of the content (the program's own writes included) is signalled once, on the
// user-interface thread.
class Clipboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Clipboard() override = default;

    // The kinds of content the program keeps, as the Has...() functions ask for them.
    enum class Format { Text, Html, Rtf, Picture, FileList };

    virtual bool HasText() const = 0;
    virtual bool HasHtml() const = 0;
    virtual bool HasRtf() const = 0;
    virtual bool HasPicture() const = 0;
    virtual bool HasFileList() const = 0;
    // True when the content is marked secret by a password manager.
    virtual bool IsSecret() const = 0;
    // True when nobody offers any content (the owner went away, or it was cleared).
    virtual bool IsEmpty() const = 0;

    virtual QString ReadText() const = 0;
    // The HTML clipboard block: "Version:0.9" header with byte offsets and SourceURL when known,
    // then the HTML part; UTF-8 bytes. Empty when there is no HTML.
    virtual QByteArray ReadHtmlBlock() const = 0;
    // RTF bytes up to the first zero byte. Empty when there is no rich text.
    virtual QByteArray ReadRtf() const = 0;
    virtual QImage ReadPicture() const = 0;
    // Full local paths, in order.
    virtual QStringList ReadFileList() const = 0;
    // True when nobody owns the clipboard at this very moment (asked anew, not from the content
    // at hand): a copy made since must never be overwritten.
    virtual bool HasNoOwnerNow() const = 0;
    // True when the content read now is this program's own write.
    virtual bool OwnsContent() const = 0;
    // The executable file name of the process that owns the clipboard; empty when unknown.
    virtual QString OwnerExecutableName() const = 0;

    // The writes take the clipboard; one that the X server refuses while nobody else owns it is
    // tried again a few times, briefly, and then told (ownWriteFailed).
    virtual void WriteText(const QString& text) = 0;
    // htmlBlock is an HTML clipboard block; the fragment goes out as text/html, the block as
    // "HTML Format", and the text with them.
    virtual void WriteHtml(const QByteArray& htmlBlock, const QString& text) = 0;
    virtual void WriteRtf(const QByteArray& rtf, const QString& text) = 0;
    virtual void WritePicture(const QImage& picture) = 0;
    virtual void WriteFileList(const QStringList& paths) = 0;
    // The picture and its file list in one copy: the pasting program takes what it understands
    // (an editor the picture, a file manager the file). No text goes with them, so a program that
    // prefers text does not paste the path instead of the picture.
    virtual void WritePictureAndFileList(const QImage& picture, const QStringList& paths) = 0;

    // Copies wait in order while one is examined: after changed(), the content at hand stays
    // the same until ContentHandled(); then the next waiting copy, if any, becomes the content at
    // hand and changed() follows. A clipboard without a queue ignores it.
    virtual void ContentHandled() {}
    // True when the copy at hand was refused for its size (larger than kMaxCopyBytes): nothing of
    // it was read.
    virtual bool IsTooLarge() const { return false; }
    // True when the copy at hand was replaced by the next copy before anything of it could be
    // read: a copy the user made, of which nothing is known.
    virtual bool IsSuperseded() const { return false; }
    // True when the copy at hand offered the format, but the next copy took the clipboard before
    // its bytes arrived: Has...() says no for it, yet the copy is not one without it.
    virtual bool LostToNextCopy(Format format) const
    {
        Q_UNUSED(format);
        return false;
    }
    // The copy at hand is the one to put back, with every format it offered, when its owner goes
    // away (RestoreKeptContent). Never the program's own write or secret content.
    virtual void KeepContentForRestore() {}
    // Offers again every format of the kept copy as the program's own write; false when there is
    // none (the caller then puts back the item it stored).
    virtual bool RestoreKeptContent() { return false; }

    // The largest copy the program keeps, per target.
    static constexpr qint64 kMaxCopyBytes = 128LL * 1024 * 1024;

signals:
    void changed();
    // A write of the program's did not take the clipboard, even when tried again, while nobody
    // else took it either: the clipboard is empty. Once per write.
    void ownWriteFailed();
};
