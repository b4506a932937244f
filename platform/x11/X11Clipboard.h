#pragma once

#include "platform/Clipboard.h"
#include "platform/x11/SelectionSnapshotter.h"

#include <memory>

class QMimeData;

// The CLIPBOARD selection through QClipboard (never the PRIMARY selection). Reads ask the owner
// for the few targets each format needs, never for everything it offers: a copy in an office
// program offers twenty targets and hundreds of kilobytes.
class X11Clipboard : public Clipboard {
    Q_OBJECT

public:
    explicit X11Clipboard(QObject* parent = nullptr);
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

private:
    const QMimeData* Content() const;
    bool Offers(const QString& target) const;
    QByteArray Read(const QString& target) const;
    void TakeSnapshot(const SelectionSnapshot& snapshot);
    // Publishes the data and remembers it as what the clipboard holds once our write arrives.
    void PublishOwn(QMimeData* data);

    // Changes are read by a reader of their own the moment they happen; without one (no X
    // server to connect to) Qt's clipboard is asked instead.
    std::unique_ptr<SelectionSnapshotter> m_snapshotter;
    SelectionSnapshot m_snapshot;
    SelectionSnapshot m_ownWrite;
};
