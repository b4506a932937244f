#pragma once

#include "platform/Clipboard.h"
#include "platform/x11/SelectionSnapshotter.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// The CLIPBOARD selection (never the PRIMARY selection). Each change is read at once, by a reader
// of its own, into a snapshot of the few targets each format needs, never everything the owner
// offers: a copy in an office program offers twenty targets and hundreds of kilobytes. Snapshots
// wait in order until the one at hand is handled. Writes go through QClipboard.
class X11Clipboard : public Clipboard {
    Q_OBJECT

public:
    // maxCopyBytes: the largest target read; larger copies are refused (IsTooLarge).
    explicit X11Clipboard(QObject* parent = nullptr, qint64 maxCopyBytes = kMaxCopyBytes);
    ~X11Clipboard() override;

    bool HasText() const override;
    bool HasHtml() const override;
    bool HasRtf() const override;
    bool HasPicture() const override;
    bool HasFileList() const override;
    bool IsSecret() const override;
    bool IsEmpty() const override;

    QString ReadText() const override;
    QByteArray ReadHtmlBlock() const override;
    QByteArray ReadRtf() const override;
    QImage ReadPicture() const override;
    QStringList ReadFileList() const override;
    // The owner of the selection, found through the X-Resource extension; when that fails, the
    // process of the active window; empty when neither is known or the program is not on X11.
    QString OwnerExecutableName() const override;
    bool OwnsContent() const override;
    bool HasNoOwnerNow() const override;

    void WriteText(const QString& text) override;
    void WriteHtml(const QByteArray& htmlBlock, const QString& text) override;
    void WriteRtf(const QByteArray& rtf, const QString& text) override;
    void WritePicture(const QImage& picture) override;
    void WriteFileList(const QStringList& paths) override;
    void WritePictureAndFileList(const QImage& picture, const QStringList& paths) override;

    void ContentHandled() override;
    bool IsTooLarge() const override;
    bool IsSuperseded() const override;
    bool LostToNextCopy(Format format) const override;
    void KeepContentForRestore() override;
    bool RestoreKeptContent() override;

    // At most this many copies wait; then the oldest waiting one is dropped.
    static constexpr std::size_t kMaxWaiting = 256;
    // How often a write of ours is tried when the server leaves the clipboard without an owner.
    int ownWriteTries = 4;

private:
    const QMimeData* Content() const;
    bool Offers(const QString& target) const;
    QByteArray Read(const QString& target) const;
    void TakeSnapshot(const SelectionSnapshot& snapshot);
    // The next waiting snapshot becomes the content at hand once the one at hand was handled.
    void Advance();
    QByteArray PictureBytes() const;
    // Takes the clipboard with the data that fill writes, trying again while nobody owns it.
    void PublishOwn(std::function<void(QMimeData&)> fill);
    void TryOwnWrite();
    // Remembers the data as what the clipboard holds once our write arrives.
    void RememberOwnWrite(const QMimeData* data);
    // Targets of the content at hand that a format is read from.
    QStringList TargetsOf(Format format) const;

    // Changes are read by a reader of their own the moment they happen; without one (no X
    // server to connect to) Qt's clipboard is asked instead.
    std::unique_ptr<SelectionSnapshotter> m_snapshotter;
    SelectionSnapshot m_snapshot; // the content at hand
    bool m_handled = false;       // ContentHandled() came for the content at hand
    bool m_advanceScheduled = false;
    bool m_warnedFull = false;
    std::deque<SelectionSnapshot> m_waiting;
    SelectionSnapshot m_ownWrite;
    std::optional<SelectionSnapshot> m_kept;
    std::function<void(QMimeData&)> m_ownWriteFill; // of the newest write
    int m_ownWriteTries = 0;
    QTimer m_writeRetry;
};
