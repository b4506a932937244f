#include "platform/x11/X11Clipboard.h"

#include "platform/HtmlClipboardBlock.h"
#include "platform/x11/ClipboardTargets.h"
#include "platform/x11/X11Support.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace {

// Pause between tries of taking the clipboard: time for Qt to handle the events that tell it
// the server's newer time.
constexpr int kOwnWriteRetryMs = 50;

const QString kTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kText = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");
const QString kHtmlBlock = QStringLiteral("HTML Format");
const QString kMozSourceUrl = QStringLiteral("text/x-moz-url-priv");
const QString kChromiumSourceUrl = QStringLiteral("chromium/x-source-url");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCutSelection = QStringLiteral("application/x-kde-cutselection");
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");
const QStringList kRtfTargets = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                 QStringLiteral("text/richtext")};
// Targets of the selection protocol itself, listed by Qt among the formats; none is content.
const QStringList kProtocolTargets = {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                      QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};

QClipboard* SystemClipboard()
{
    return QGuiApplication::clipboard();
}

QByteArray UpToNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

void SetText(QMimeData& data, const QString& text)
{
    if (text.isEmpty())
        return;
    // Qt offers "text/plain" as UTF8_STRING, STRING and TEXT too; programs that look for the
    // charset target first (browsers, office programs) get it as well.
    data.setText(text);
    data.setData(kTextUtf8, text.toUtf8());
}

// QClipboard takes the data over.
void Publish(QMimeData* data)
{
    SystemClipboard()->setMimeData(data, QClipboard::Clipboard);
}

// The text of a snapshot: the UTF-8 targets first, since STRING is often not Latin-1 and a
// browser's bare text/plain carries escapes.
QString SnapshotText(const SelectionSnapshot& snapshot)
{
    for (const QString& target : {kTextUtf8, QStringLiteral("UTF8_STRING"), kText}) {
        if (snapshot.data.contains(target))
            return QString::fromUtf8(UpToNul(snapshot.data.value(target)));
    }
    return {};
}

// The picture of a snapshot: the program's own as written, another program's decoded from the
// bytes read; null when there is none or it cannot be decoded.
QImage SnapshotPicture(const SelectionSnapshot& snapshot)
{
    if (!snapshot.picture.isNull())
        return snapshot.picture;
    const QString target = SelectionSnapshotter::PictureTarget(snapshot.targets);
    if (target.isEmpty() || !snapshot.data.contains(target))
        return {};
    return QImage::fromData(snapshot.data.value(target));
}

// Every format of the kept copy, for putting it back.
void FillWithKeptCopy(const SelectionSnapshot& kept, QMimeData& data)
{
    SetText(data, SnapshotText(kept));
    // Everything else as it was read; the RTF under each name the owner offered it by.
    const QStringList asRead = QStringList{kHtml, kMozSourceUrl, kChromiumSourceUrl, kUriList, kGnomeCopiedFiles,
                                           kKdeCutSelection}
        + kRtfTargets;
    QByteArray rtf;
    for (const QString& target : asRead) {
        if (kept.data.contains(target)) {
            data.setData(target, kept.data.value(target));
            if (kRtfTargets.contains(target))
                rtf = kept.data.value(target);
        }
    }
    if (!rtf.isEmpty()) {
        for (const QString& target : kRtfTargets) {
            if (kept.targets.contains(target))
                data.setData(target, rtf);
        }
    }
    // Qt offers it as image/png and every other format it writes.
    const QImage picture = SnapshotPicture(kept);
    if (!picture.isNull())
        data.setImageData(picture);
}

} // namespace

X11Clipboard::X11Clipboard(QObject* parent, qint64 maxCopyBytes) : Clipboard(parent)
{
    m_writeRetry.setSingleShot(true);
    connect(&m_writeRetry, &QTimer::timeout, this, [this] {
        // Somebody copied meanwhile: that copy stands.
        if (HasNoOwnerNow())
            TryOwnWrite();
    });
    m_snapshotter = std::make_unique<SelectionSnapshotter>(
        this, [this](const SelectionSnapshot& snapshot) { TakeSnapshot(snapshot); }, maxCopyBytes);
    // What is there at the start is the first content at hand, not yet handled: copies made
    // before anybody looks wait behind it.
    if (m_snapshotter->Start(QtX11DisplayName(), &m_snapshot))
        return;
    m_snapshotter.reset();
    // QClipboard::dataChanged is the CLIPBOARD selection's signal; PRIMARY has its own.
    connect(SystemClipboard(), &QClipboard::dataChanged, this, &Clipboard::changed);
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::TakeSnapshot(const SelectionSnapshot& snapshot)
{
    if (m_waiting.size() >= kMaxWaiting) {
        m_waiting.pop_front();
        if (!m_warnedFull) {
            m_warnedFull = true;
            qWarning("tuckin: more than %d copies waited to be examined; the oldest waiting ones are dropped",
                     int(kMaxWaiting));
        }
    }
    // Our own write: the reader does not ask us, the data is what we wrote.
    m_waiting.push_back(snapshot.ownedBySelf ? m_ownWrite : snapshot);
    Advance();
}

void X11Clipboard::Advance()
{
    if (!m_handled || m_waiting.empty())
        return;
    m_snapshot = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_handled = false;
    emit changed();
}

void X11Clipboard::ContentHandled()
{
    if (!m_snapshotter || m_handled)
        return;
    m_handled = true;
    if (m_waiting.empty() || m_advanceScheduled)
        return;
    // The next change is signalled from the event loop: the caller is still inside its handler.
    m_advanceScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_advanceScheduled = false;
            Advance();
        },
        Qt::QueuedConnection);
}

bool X11Clipboard::IsTooLarge() const
{
    return m_snapshotter && m_snapshot.tooLarge;
}

bool X11Clipboard::IsSuperseded() const
{
    return m_snapshotter && m_snapshot.superseded;
}

QStringList X11Clipboard::TargetsOf(Format format) const
{
    switch (format) {
    case Format::Text:
        return {kTextUtf8, QStringLiteral("UTF8_STRING"), kText};
    case Format::Html:
        return {kHtml};
    case Format::Rtf:
        return kRtfTargets;
    case Format::Picture:
        return {SelectionSnapshotter::PictureTarget(m_snapshot.targets)};
    case Format::FileList:
        return {kUriList, kGnomeCopiedFiles};
    }
    return {};
}

bool X11Clipboard::LostToNextCopy(Format format) const
{
    if (!m_snapshotter || m_snapshot.lost.isEmpty())
        return false;
    const QStringList targets = TargetsOf(format);
    // What did arrive of the format serves; only a format with nothing of it counts as lost.
    const bool arrived = std::any_of(targets.begin(), targets.end(),
                                     [this](const QString& target) { return m_snapshot.data.contains(target); });
    return !arrived && std::any_of(targets.begin(), targets.end(),
                                   [this](const QString& target) { return m_snapshot.lost.contains(target); });
}

void X11Clipboard::KeepContentForRestore()
{
    if (!m_snapshotter || m_snapshot.ownedBySelf || IsEmpty())
        return;
    if (m_snapshot.tooLarge || IsSecret()) {
        m_kept.reset();
        return;
    }
    m_kept = m_snapshot;
}

bool X11Clipboard::RestoreKeptContent()
{
    if (!m_kept)
        return false;
    QMimeData probe;
    FillWithKeptCopy(*m_kept, probe);
    if (probe.formats().isEmpty())
        return false;
    PublishOwn([kept = *m_kept](QMimeData& data) { FillWithKeptCopy(kept, data); });
    return true;
}

void X11Clipboard::PublishOwn(std::function<void(QMimeData&)> fill)
{
    m_writeRetry.stop();
    m_ownWriteFill = std::move(fill);
    m_ownWriteTries = 0;
    TryOwnWrite();
}

void X11Clipboard::TryOwnWrite()
{
    auto* data = new QMimeData;
    m_ownWriteFill(*data);
    ++m_ownWriteTries;
    RememberOwnWrite(data);
    Publish(data);
    // The server ignores a take whose time is older than the last change of owner, which Qt
    // may not have heard of yet when the owner just went away: then nobody owns the clipboard.
    // Qt learns the newer time from the events it handles before the next try.
    Display* display = QtX11Display();
    if (!display || SelectionOwner(display, "CLIPBOARD") != 0)
        return;
    if (m_ownWriteTries < ownWriteTries) {
        m_writeRetry.start(kOwnWriteRetryMs);
        return;
    }
    // Told from the event loop: the writer is still inside its call.
    QMetaObject::invokeMethod(this, [this] { emit ownWriteFailed(); }, Qt::QueuedConnection);
}

void X11Clipboard::RememberOwnWrite(const QMimeData* data)
{
    if (m_snapshotter) {
        SelectionSnapshot own;
        own.owned = true;
        own.ownedBySelf = true;
        own.ownerExecutable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        own.targets = data->formats();
        for (const QString& target : SelectionSnapshotter::WantedTargets()) {
            if (data->hasFormat(target))
                own.data.insert(target, data->data(target));
        }
        if (data->hasImage()) {
            own.targets << QStringLiteral("image/png");
            own.picture = qvariant_cast<QImage>(data->imageData());
        }
        m_ownWrite = own;
    }
}

const QMimeData* X11Clipboard::Content() const
{
    return SystemClipboard()->mimeData(QClipboard::Clipboard);
}

bool X11Clipboard::Offers(const QString& target) const
{
    if (m_snapshotter) {
        // Targets read eagerly count when their bytes arrived; others when they are offered.
        if (SelectionSnapshotter::WantedTargets().contains(target))
            return m_snapshot.data.contains(target) || (target == kText && m_snapshot.data.contains(QStringLiteral("UTF8_STRING")));
        return m_snapshot.targets.contains(target);
    }
    const QMimeData* content = Content();
    return content && content->hasFormat(target);
}

QByteArray X11Clipboard::Read(const QString& target) const
{
    if (m_snapshotter && SelectionSnapshotter::WantedTargets().contains(target))
        return m_snapshot.data.value(target);
    const QMimeData* content = Content();
    return content ? content->data(target) : QByteArray();
}

bool X11Clipboard::HasText() const
{
    // Checked on the list of targets: QMimeData::hasText also says yes for a bare URL list.
    return Offers(kTextUtf8) || Offers(kText);
}

bool X11Clipboard::HasHtml() const
{
    return Offers(kHtml);
}

bool X11Clipboard::HasRtf() const
{
    return std::any_of(kRtfTargets.begin(), kRtfTargets.end(),
                       [this](const QString& target) { return Offers(target); });
}

bool X11Clipboard::HasPicture() const
{
    // Only when the picture's bytes arrived with the rest of the copy.
    if (m_snapshotter)
        return !m_snapshot.picture.isNull() || !PictureBytes().isEmpty();
    const QMimeData* content = Content();
    return content && content->hasImage();
}

bool X11Clipboard::HasFileList() const
{
    // A URL list may hold web addresses only; that is no file list.
    return (Offers(kUriList) || Offers(kGnomeCopiedFiles)) && !ReadFileList().isEmpty();
}

bool X11Clipboard::IsSecret() const
{
    return Offers(kPasswordHint) && UpToNul(Read(kPasswordHint)).trimmed() == "secret";
}

bool X11Clipboard::IsEmpty() const
{
    if (m_snapshotter) {
        // A copy replaced before it could be read offered something all the same.
        if (m_snapshot.superseded)
            return false;
        return !m_snapshot.owned
            || std::all_of(m_snapshot.targets.begin(), m_snapshot.targets.end(),
                           [](const QString& target) { return kProtocolTargets.contains(target); });
    }
    const QMimeData* content = Content();
    if (!content)
        return true;
    const QStringList formats = content->formats();
    return std::all_of(formats.begin(), formats.end(),
                       [](const QString& format) { return kProtocolTargets.contains(format); });
}

QString X11Clipboard::ReadText() const
{
    if (!HasText())
        return {};
    if (m_snapshotter)
        return SnapshotText(m_snapshot);
    // Qt reads the UTF-8 targets first; STRING is often not Latin-1 in practice.
    return Content()->text();
}

QByteArray X11Clipboard::ReadHtmlBlock() const
{
    if (!HasHtml())
        return {};
    QString sourceUrl;
    if (Offers(kMozSourceUrl))
        sourceUrl = SourceUrlFromMozUrlPriv(Read(kMozSourceUrl));
    if (sourceUrl.isEmpty() && Offers(kChromiumSourceUrl))
        sourceUrl = SourceUrlFromChromiumSourceUrl(Read(kChromiumSourceUrl));
    return HtmlClipboardBlockFromHtml(Read(kHtml), sourceUrl);
}

QByteArray X11Clipboard::ReadRtf() const
{
    for (const QString& target : kRtfTargets) {
        if (Offers(target))
            return UpToNul(Read(target));
    }
    return {};
}

QByteArray X11Clipboard::PictureBytes() const
{
    const QString target = SelectionSnapshotter::PictureTarget(m_snapshot.targets);
    return target.isEmpty() ? QByteArray() : m_snapshot.data.value(target);
}

QImage X11Clipboard::ReadPicture() const
{
    // From the copy at hand: its owner may be gone, or another copy may have come since.
    if (m_snapshotter)
        return SnapshotPicture(m_snapshot);
    const QMimeData* content = Content();
    if (!content || !content->hasImage())
        return {};
    return qvariant_cast<QImage>(content->imageData());
}

QStringList X11Clipboard::ReadFileList() const
{
    if (Offers(kUriList)) {
        const QStringList paths = LocalPathsFromUriList(Read(kUriList));
        if (!paths.isEmpty())
            return paths;
    }
    if (Offers(kGnomeCopiedFiles))
        return LocalPathsFromGnomeCopiedFiles(Read(kGnomeCopiedFiles));
    return {};
}

bool X11Clipboard::HasNoOwnerNow() const
{
    Display* display = QtX11Display();
    return display ? SelectionOwner(display, "CLIPBOARD") == 0 : IsEmpty();
}

bool X11Clipboard::OwnsContent() const
{
    // The content at hand, not the clipboard now: another program may have copied since.
    if (m_snapshotter)
        return m_snapshot.ownedBySelf;
    return SystemClipboard()->ownsClipboard();
}

QString X11Clipboard::OwnerExecutableName() const
{
    if (m_snapshotter && !m_snapshot.ownerExecutable.isEmpty())
        return m_snapshot.ownerExecutable;
    Display* display = QtX11Display();
    if (!display)
        return {};
    const QString owner = WindowExecutableName(display, SelectionOwner(display, "CLIPBOARD"));
    if (!owner.isEmpty())
        return owner;
    return WindowExecutableName(display, ActiveWindow(display));
}

void X11Clipboard::WriteText(const QString& text)
{
    PublishOwn([text](QMimeData& data) { SetText(data, text); });
}

void X11Clipboard::WriteHtml(const QByteArray& htmlBlock, const QString& text)
{
    PublishOwn([htmlBlock, text](QMimeData& data) {
        data.setData(kHtml, HtmlClipboardFragment(htmlBlock));
        data.setData(kHtmlBlock, htmlBlock);
        SetText(data, text);
    });
}

void X11Clipboard::WriteRtf(const QByteArray& rtf, const QString& text)
{
    PublishOwn([rtf, text](QMimeData& data) {
        data.setData(kRtfTargets.at(0), rtf);
        data.setData(kRtfTargets.at(1), rtf);
        SetText(data, text);
    });
}

void X11Clipboard::WritePicture(const QImage& picture)
{
    // Qt offers the image as image/png and every other format it can write.
    PublishOwn([picture](QMimeData& data) { data.setImageData(picture); });
}

void X11Clipboard::WriteFileList(const QStringList& paths)
{
    PublishOwn([paths](QMimeData& data) {
        data.setData(kUriList, UriListFromPaths(paths));
        data.setData(kGnomeCopiedFiles, GnomeCopiedFilesFromPaths(paths));
        SetText(data, paths.join(QLatin1Char('\n')));
    });
}

void X11Clipboard::WritePictureAndFileList(const QImage& picture, const QStringList& paths)
{
    PublishOwn([picture, paths](QMimeData& data) {
        data.setImageData(picture);
        data.setData(kUriList, UriListFromPaths(paths));
        data.setData(kGnomeCopiedFiles, GnomeCopiedFilesFromPaths(paths));
    });
}
