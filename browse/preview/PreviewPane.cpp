/*
 * Shows one clipboard item in whichever of several stacked viewers suits it, and lets its text be
 * edited in the same text viewer. ShowItem clears the pane, finds or unpacks the item's stored
 * copy and chooses a viewer; PreviewFile does the choosing for files. The web and media viewers
 * come from a module loaded on first use, so those two pointers may be null. Slow work can end
 * after the pane has moved on, so it carries a copy of m_generation or m_textFileRequest and drops
 * its result when the number has changed. Show switches the page and m_viewer together, and
 * ShowCopyOf relies on that value to repeat another pane's preview.
 */
#include "browse/preview/PreviewPane.h"

#include "browse/preview/FolderTree.h"
#include "browse/preview/ItemHtmlDocument.h"
#include "browse/preview/OfficeText.h"
#include "browse/preview/PlayablePage.h"
#include "browse/WaitCursor.h"
#include "browse/preview/TfrmPreview.h"
#include "browse/preview/WebModule.h"
#include "capture/FileVersions.h"
#include "capture/TextCapture.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "online/SmtpClient.h"
#include "platform/Dialogs.h"
#include "store/AttachmentArchives.h"
#include "store/TypeImageList.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Runs its action when the scope is left, by a return or by an exception. The action must let no
// exception out, since one escaping a destructor ends the program.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    // A copy would run the action a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
};

// The comparison is exact, so pass an extension made by ExtensionOf and write the candidates in
// lower case with their dot.
bool OneOf(const QString& extension, std::initializer_list<const char*> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* candidate) { return extension == QLatin1String(candidate); });
}

// Lower-cased, with its dot; "" for a name without one.
QString ExtensionOf(const QString& path)
{
    // The suffix is what follows the last dot: "a.tar.GZ" gives ".gz".
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toLower();
}

// Makes addresses in the text clickable. A text can be huge; past this many links the rest
// stays plain.
constexpr int kMaxMarkedLinks = 5000;

QString LinkTarget(const QString& text)
{
    // Without a scheme OpenLink would drop the address when it is clicked.
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + text;
    // The scheme is looked for as well, so that a web address with an at sign in its path is not
    // taken for a mail address.
    if (!text.contains(QLatin1String("://")) && text.contains(u'@'))
        return QStringLiteral("mailto:") + text;
    return text;
}

// Only character formats change, so the document's plain text stays the same. The marks do become
// part of the document, though, and would be saved with it.
void MarkLinks(QTextDocument* document, const QColor& linkColor)
{
    // Compiled once for all calls. A web address runs up to white space, a quotation mark or an
    // angle bracket; a mail address counts only with at least one dot after the at sign.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:(?:https?|ftp)://|www\.)[^\s<>"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)]}'");
    QTextCursor cursor(document);
    for (int marked = 0; marked < kMaxMarkedLinks; ++marked) {
        cursor = document->find(pattern, cursor);
        if (cursor.isNull())
            break;
        const int start = cursor.selectionStart();
        const int matchEnd = cursor.selectionEnd();
        QString text = cursor.selectedText();
        // A sentence's full stop or a closing bracket is not part of the address.
        while (!text.isEmpty() && trailing.contains(text.back()))
            text.chop(1);
        if (!text.isEmpty()) {
            cursor.setPosition(start);
            // Document positions and QString sizes both count UTF-16 units, so the selection ends
            // exactly where the trimmed text does.
            cursor.setPosition(start + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(LinkTarget(text));
            link.setForeground(linkColor);
            link.setFontUnderline(true);
            // Merging changes only the properties set above; the font and size of a rich text
            // stay.
            cursor.mergeCharFormat(link);
        }
        // The search goes on behind the full match, not behind the trimmed text. It also moves on
        // when trimming left nothing, so the same place is not found again.
        cursor.setPosition(matchEnd);
    }
}

// The beginning of a file, read off the window's thread.
struct FileStart {
    QByteArray bytes;
    // Stays false when the file cannot be opened or a read fails; the bytes must not be used then.
    bool readable = false;
    bool cut = false; // the file goes on past the bytes
};

// Runs on a pool thread for LoadTextFile, so it works on its own file and result and touches no
// widget.
FileStart ReadFileStart(const QString& path, qint64 limit)
{
    FileStart start;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return start;
    start.bytes = file.read(limit);
    if (file.error() != QFileDevice::NoError)
        return start;
    // One byte more tells whether the file goes on: a file of exactly limit bytes does not count
    // as cut.
    start.cut = !file.read(1).isEmpty();
    start.readable = true;
    const bool wide = start.bytes.startsWith("\xFF\xFE") || start.bytes.startsWith("\xFE\xFF");
    if (start.cut && !wide) {
        // A character cut in two at the end would show as a stray sign: UTF-8 continuation
        // bytes after the last lead byte that asks for more go. (The limit is even, so a
        // UTF-16 text keeps whole characters.)
        qsizetype lead = start.bytes.size() - 1;
        // Three steps back at most, as a UTF-8 character has no more continuation bytes than that.
        // For an empty array lead is -1, and neither this loop nor the next line uses it as an
        // index.
        while (lead > 0 && start.bytes.size() - lead < 4 && (static_cast<uchar>(start.bytes[lead]) & 0xC0) == 0x80)
            --lead;
        const auto first = static_cast<uchar>(start.bytes.isEmpty() ? 0 : start.bytes[lead]);
        // A text ending in E2 82 has two of the three bytes of a sign: lead goes back to E2,
        // wanted is 3, only 2 are there, and both are cut off. With the third byte present nothing
        // is removed.
        const qsizetype wanted = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (start.bytes.size() - lead < wanted)
            start.bytes.truncate(lead);
    }
    return start;
}

// Why a page did not load, in the user's words first; the engine's own name of the error follows.
QString LoadFailureText(const WebLoadFailure& failure)
{
    // The code is a server status when httpStatus is set and an engine error otherwise, so this
    // case has to be settled before the table of engine errors.
    if (failure.httpStatus)
        return Translate(QStringLiteral("the server answered with HTTP status")) + u' ' + QString::number(failure.code);
    const char* plain = nullptr;
    // The network errors of the engine that users meet most.
    switch (failure.code) {
    case -106: plain = "this computer is not connected to a network"; break;
    case -105:
    case -137: plain = "the server's name could not be found (is this computer offline?)"; break;
    case -102: plain = "the server refused the connection"; break;
    case -118: plain = "the server did not answer in time"; break;
    case -109: plain = "the server cannot be reached"; break;
    case -324: plain = "the server closed the connection without an answer"; break;
    default: break;
    }
    const QString engine = failure.engineText.isEmpty() ? QStringLiteral("error %1").arg(failure.code)
                                                        : failure.engineText;
    // A known error gives the plain words with the engine's text in brackets; an unknown one gives
    // the engine's text alone, or "error" and the number when that is empty.
    return plain ? Translate(QString::fromLatin1(plain)) + QStringLiteral(" (") + engine + u')' : engine;
}

} // namespace

// Builds the viewers that need no module and wires their signals. The widgets have parents, which
// delete them. Both typeImages and dialogs may be null: icons and the progress popup are then left
// out.
PreviewPane::PreviewPane(const AppFolders& folders, SettingsStore& settings, const TypeImageList* typeImages,
                         Dialogs* dialogs, QWidget* parent)
    : QWidget(parent)
    , m_folders(folders)
    , m_settings(settings)
    , m_typeImages(typeImages)
    , m_dialogs(dialogs)
    , m_versionsBox(new QGroupBox(this))
    , m_versions(new QListWidget(m_versionsBox))
    , m_stack(new QStackedWidget(this))
    , m_emptyPage(new QWidget(m_stack))
    , m_text(new QTextBrowser(m_stack))
    , m_pictureArea(new QScrollArea(m_stack))
    , m_pictureLabel(new QLabel(m_pictureArea))
    , m_tree(new QTreeWidget(m_stack))
    , m_emailPage(new QWidget(m_stack))
    , m_emailAddress(new QLabel(m_emailPage))
    , m_linkPage(new QWidget(m_stack))
    , m_linkText(new QTextBrowser(m_linkPage))
    , m_linkStatus(new QLabel(m_linkPage))
    , m_loadPage(new QPushButton(m_linkPage))
    , m_emailPlaceholder(new QWidget(m_emailPage))
{
    m_versionsBox->setObjectName(QStringLiteral("gbVersions"));
    m_versions->setObjectName(QStringLiteral("lvVersions"));
    // A click shows that copy's content; a double click on an earlier version opens it.
    connect(m_versions, &QListWidget::itemClicked, this, [this](QListWidgetItem* entry) {
        // The path was stored with the entry by ShowVersions, and the file may have gone since, in
        // which case the click does nothing. PreviewFile runs without ClearPreview, so the list of
        // versions stays while its copies are looked at.
        const QString path = entry->data(Qt::UserRole).toString();
        if (QFileInfo(path).isFile())
            PreviewFile(path);
    });
    connect(m_versions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* entry) {
        // Row 0 is the current copy, which ShowVersions adds first.
        if (m_versions->row(entry) > 0)
            emit openFileWanted(entry->data(Qt::UserRole).toString());
    });
    m_stack->setObjectName(QStringLiteral("pnlPreviewViewers"));
    m_text->setObjectName(QStringLiteral("mClipboardItemContent"));
    m_pictureArea->setObjectName(QStringLiteral("sbClipboardItemPicture"));
    m_pictureLabel->setObjectName(QStringLiteral("imgClipboardItem"));
    m_tree->setObjectName(QStringLiteral("tvItem"));
    m_emailPage->setObjectName(QStringLiteral("pnlEmailComposer"));

    m_versionsBox->setFixedHeight(120);
    auto* versionsLayout = new QVBoxLayout(m_versionsBox);
    versionsLayout->addWidget(m_versions);
    m_versionsBox->hide();

    m_text->setReadOnly(true);
    // With this on, a click would replace the shown text by the link's target. Clicks go to
    // OpenLink instead, which decides by scheme.
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    connect(m_text, &QTextBrowser::anchorClicked, this, &PreviewPane::OpenLink);

    m_pictureLabel->setAlignment(Qt::AlignCenter);
    // The picture is always fitted to the room, so the label never asks for scroll bars.
    m_pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pictureLabel->setMinimumSize(1, 1);
    m_pictureArea->setWidget(m_pictureLabel);
    m_pictureArea->setWidgetResizable(true);
    m_pictureArea->setAlignment(Qt::AlignCenter);
    // The viewport's size is the room that ScalePicture fits the picture into, so its resizing is
    // what has to be watched.
    m_pictureArea->viewport()->installEventFilter(this);

    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* send = new QPushButton(Translate("Send"), m_emailPage);
    send->setObjectName(QStringLiteral("btnSendEmail"));
    send->setEnabled(false);
    // The address alone until the composer's context is given; the composer takes its place.
    auto* placeholderLayout = new QVBoxLayout(m_emailPlaceholder);
    // The address comes from copied text; the label's automatic format could render markup in it.
    m_emailAddress->setTextFormat(Qt::PlainText);
    placeholderLayout->addWidget(m_emailAddress);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(send, 0, Qt::AlignRight);
    auto* emailLayout = new QVBoxLayout(m_emailPage);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    emailLayout->addWidget(m_emailPlaceholder);

    // A link shows its address; its page is fetched only when asked for.
    m_linkPage->setObjectName(QStringLiteral("pnlLinkPreview"));
    m_linkText->setObjectName(QStringLiteral("mLinkPreview"));
    m_linkText->setReadOnly(true);
    m_linkText->setOpenLinks(false);
    m_linkText->setOpenExternalLinks(false);
    m_linkText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_linkStatus->setObjectName(QStringLiteral("lblLinkStatus"));
    m_linkStatus->setTextFormat(Qt::PlainText);
    m_linkStatus->setWordWrap(true);
    m_loadPage->setObjectName(QStringLiteral("btnLoadPage"));
    m_loadPage->setText(Translate(QStringLiteral("Load page")));
    connect(m_loadPage, &QPushButton::clicked, this, &PreviewPane::LoadLinkedPage);
    auto* linkLayout = new QVBoxLayout(m_linkPage);
    linkLayout->addWidget(m_linkText, 1);
    linkLayout->addWidget(m_linkStatus);
    linkLayout->addWidget(m_loadPage, 0, Qt::AlignLeft);

    // The order of the pages does not matter, as Show selects them by widget. The web and media
    // pages join the stack when they are created.
    for (QWidget* page : {m_emptyPage, static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_pictureArea),
                          static_cast<QWidget*>(m_tree), m_emailPage, m_linkPage})
        m_stack->addWidget(page);

    m_saveChanges = new QPushButton(Translate(QStringLiteral("Save changes")), this);
    m_saveChanges->setObjectName(QStringLiteral("btnSaveChanges"));
    m_saveChanges->hide();
    // The click is only passed on as a signal. Whoever handles it can fetch the content through
    // EditedText or EditedDocument.
    connect(m_saveChanges, &QPushButton::clicked, this, &PreviewPane::saveChangesClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_saveChanges, 0, Qt::AlignLeft);
    layout->addWidget(m_versionsBox);
    layout->addWidget(m_stack, 1);

    ApplyTextSize();
    Show(Viewer::None);
}

PreviewPane::~PreviewPane()
{
    // Nothing waits for a list that is being filled any more.
    ++m_generation;
    // A popup still open would otherwise have nobody left to close it.
    CloseProgress();
}

void PreviewPane::ApplyTextSize()
{
    QFont font = m_text->font();
    // Clamped in 64 bits before the cast, so that a huge setting becomes 400 instead of wrapping
    // round, and zero or a negative one becomes 1, since a point size has to be positive.
    font.setPointSize(static_cast<int>(std::clamp<qint64>(m_settings.Integer(SettingKeys::ClippedTextSize), 1, 400)));
    m_text->setFont(font);
}

// Null until EnsureWebView has succeeded once; asking does not create the view.
QWidget* PreviewPane::WebView() const
{
    return m_web ? m_web->Widget() : nullptr;
}

// This is the text as displayed, with the header line of a file or the notice of a cut text, and
// not the item's own content.
QString PreviewPane::ShownText() const
{
    return m_text->toPlainText();
}

QString PreviewPane::ShownLink() const
{
    return m_linkText->toPlainText();
}

QString PreviewPane::LinkStatus() const
{
    return m_linkStatus->text();
}

QString PreviewPane::MediaFile() const
{
    return m_media ? m_media->Source().toLocalFile() : QString();
}

// Chooses by a fixed order: stored folder, stored file, link, mail address, HTML, own text. The
// order counts, as a link copied as text would otherwise end in the text viewer. An exception,
// such as one from PrepareItemFolder, reaches the caller, but only after the cursor is restored
// and the commands are announced.
void PreviewPane::ShowItem(const ClipboardItem& item)
{
    ClearPreview();
    // Taken after ClearPreview, which has just raised the number; any later ClearPreview makes the
    // two differ.
    const std::uint64_t generation = m_generation;
    m_item = item;
    const bool email = IsEmailAddress(item.Caption);
    const PreviewCommands commands{true, !email, item.ContentType != ContentTypes::Html};

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ScopeExit end([this, generation, commands] {
        QApplication::restoreOverrideCursor();
        // When events handled meanwhile showed another item, that one's commands stand.
        if (m_generation == generation) {
            try {
                emit commandsChanged(commands);
            } catch (...) {
            }
        }
    });

    // The item may be unpacked here, so the folder has to exist and must hold nothing of the item
    // shown before.
    QDir().mkpath(m_folders.tempFolder);
    ClearFolder(m_folders.tempFolder, false);
    m_itemFolder = m_folders.workingFolder;
    // A caption that is not one plain name never becomes part of a path.
    const bool plain = IsPlainCaption(item.Caption);
    if (plain)
        m_itemFolder = PrepareItemFolder(item, m_folders.tempFolder);
    // Empty when the caption is not plain, which is why each use of this path and of stored below
    // also asks for plain. The folder and the name are joined as they stand, so the folder has to
    // end in a slash.
    const QString path = plain ? m_itemFolder + item.Caption : QString();
    const QFileInfo stored(path);

    // A text's own content comes first: a file that happens to have its first line as name is
    // not the item, and Open/Edit would save that file's text into it.
    const bool ownText = item.ContentType == ContentTypes::Text || item.ContentType == ContentTypes::RichText;
    const bool storedFile = plain && stored.isFile() && !ownText;

    if (plain && stored.isDir() && !ownText) {
        ShowFolderTree(path, item.Caption);
    } else if (storedFile) {
        PreviewFile(path);
    } else if (IsLink(item.Caption.toLower())) {
        ShowLink(item, m_settings.Bool(SettingKeys::LoadWebPages));
    } else if (email) {
        ShowEmailPlaceholder(item.Caption);
    } else if (item.ContentType == ContentTypes::Html) {
        ShowHtmlItem(item);
    } else if (ownText) {
        if (item.ContentType == ContentTypes::RichText)
            ShowRichText(item.TheContent);
        else
            ShowPlainText(item.TheContent, true);
        // A text that names a folder, stored or anywhere on the disk, shows that folder's tree.
        const QString named = plain && stored.isDir() ? path
            : QDir::isAbsolutePath(item.Caption) && QFileInfo(item.Caption).isDir() ? item.Caption
                                                                                     : QString();
        // The tree becomes the current page while the text viewer behind it keeps the item's text.
        if (!named.isEmpty())
            ShowFolderTree(named, item.Caption);
    }

    if (m_generation == generation && storedFile)
        ShowVersions(item, path);
}

// Returns the folder in which the caption names the item's content: the working folder for a plain
// copy, or tempFolder after unpacking into it. Throws std::runtime_error with a translated message
// when a folder item has neither archive nor plain copy, or when unpacking fails.
QString PreviewPane::PrepareItemFolder(const ClipboardItem& item, const QString& tempFolder) const
{
    const QString& working = m_folders.workingFolder;
    if (!m_settings.Bool(SettingKeys::ZipFolder))
        return working;
    // A folder's archive is unpacked into a subfolder named after the caption, a file's archive
    // straight into tempFolder. Either way the content is then at tempFolder + Caption.
    const bool folder = item.ContentType == ContentTypes::Folder;
    const QString archive = StoredArchivePath(working + item.Caption, folder);
    QString error;
    if (!QFileInfo::exists(archive)) {
        // An item kept before its archive was made still has its plain copy; a folder item with
        // neither has lost its content, which the user is told.
        if (!folder || QFileInfo::exists(working + item.Caption))
            return working;
        error = Translate("The archive does not exist");
    } else if (!UnpackArchive(archive, folder ? tempFolder + item.Caption : tempFolder, &error)) {
        // Unpacking may fail without giving a reason. The replacement text matters, because the
        // test below takes an empty error for success.
        error = error.isEmpty() ? Translate("It cannot be unpacked") : error;
    }
    if (!error.isEmpty()) {
        // The message is UTF-8; FileForOpening turns it back with fromUtf8.
        throw std::runtime_error((Translate("Cannot unpack the item's archive") + QStringLiteral(" ") + archive
                                  + QStringLiteral(": ") + error)
                                     .toStdString());
    }
    return tempFolder;
}

// Gives a path that another program can work on: the stored copy itself, or a freshly unpacked one
// for an archived item. Empty means failure, but *error is set only when the folder cannot be made
// or the unpacking fails, not for a caption that is not plain or a copy that does not exist.
QString PreviewPane::FileForOpening(const ClipboardItem& item, QString* error) const
{
    if (!IsPlainCaption(item.Caption))
        return {};
    const QString stored = m_folders.workingFolder + item.Caption;
    const bool folder = item.ContentType == ContentTypes::Folder;
    const QString archive = StoredArchivePath(stored, folder);
    if (!m_settings.Bool(SettingKeys::ZipFolder) || !QFileInfo::exists(archive))
        return QFileInfo::exists(stored) ? stored : QString();
    // Beside the detached previews' folders, which start-up empties; the temporary folder would
    // be emptied by the next reload while the other program still works on the file.
    const QString parent = m_folders.dataFolder + QLatin1String(kDetachedFolderName);
    QDir().mkpath(parent);
    // The X signs are replaced by random letters, so each opening gets a folder of its own and two
    // copies with the same name do not meet.
    QTemporaryDir own(parent + QStringLiteral("Opened-XXXXXX"));
    if (!own.isValid()) {
        if (error)
            *error = own.errorString();
        return {};
    }
    // The folder has to outlive this function for the other program's sake. From here on nothing
    // removes it by itself, hence the removal by hand in the catch block.
    own.setAutoRemove(false);
    const QString folderPath = own.path() + u'/';
    try {
        return PrepareItemFolder(item, folderPath) + item.Caption;
    } catch (const std::runtime_error& failure) {
        QDir(own.path()).removeRecursively();
        if (error)
            *error = QString::fromUtf8(failure.what());
        return {};
    }
}

// Goes by the extension first and looks into the file only when no list claims it. The path is
// remembered at the start, because ShowCopyOf needs it to show the same file again.
void PreviewPane::PreviewFile(const QString& path)
{
    m_shownFile = path;
    const QString extension = ExtensionOf(path);

    if (OneOf(extension, {".xml", ".htm", ".html"})) {
        // The source is there too, for copying out of it.
        PreviewWebView* web = EnsureWebView();
        // The view is asked for before the text is loaded: when the module is missing, the text
        // viewer already holds the message, and LoadTextFile would overwrite it.
        if (!web)
            return;
        LoadTextFile(path, false);
        web->LoadLocalFile(path);
        Show(Viewer::Web);
        return;
    }
    if (OneOf(extension, {".avi", ".wmv", ".wm", ".mp3", ".asx", ".mpg", ".mpeg", ".swf", ".mp4", ".wav", ".flv"})) {
        WritePlayablePage(m_folders.dataFolder, path);
        PreviewMediaPage* media = EnsureMediaPage();
        if (!media)
            return;
        // Offered, not started: a reload (a copy back, a refocus) must not play it again.
        media->Offer(path);
        Show(Viewer::Media);
        return;
    }
    if (OneOf(extension, {".jpg", ".bmp", ".gif", ".jpeg", ".png", ".ico", ".wmf", ".emf"})) {
        QImageReader reader(path);
        // Applies the orientation stored in a photo; without it an upright picture could lie on
        // its side.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull())
            ShowCannotPreview();
        else
            ShowPicture(picture);
        return;
    }
    // This has to stand before the zip test, because .docx, .xlsx and .pptx are zip archives and
    // would only have their entries listed. OfficeDocumentText refuses the older .doc, .xls and
    // .ppt, so these end with the message that there is no preview.
    if (OneOf(extension, {".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"})) {
        const std::optional<QString> text = OfficeDocumentText(path);
        if (text)
            ShowPlainText(*text, true);
        else
            ShowCannotPreview();
        return;
    }
    if (IsZipArchive(path)) {
        // The popup comes before the listing, which is the slow part.
        ShowProgress(Translate("Scanning folder") + QStringLiteral("..."));
        const std::optional<QStringList> entries = ZipEntryNames(path);
        if (entries)
            ShowPlainText(Translate("File Content") + QStringLiteral(":\n") + entries->join(u'\n'), true);
        else
            ShowCannotPreview();
        CloseProgress();
        return;
    }
    if (extension == QLatin1String(".txt") || extension == QLatin1String(".rtf") || IsTextFile(path)) {
        // Closed when the file's beginning arrives.
        ShowProgress(Translate("Loading file's content") + QStringLiteral("..."));
        LoadTextFile(path, extension == QLatin1String(".rtf"));
        Show(Viewer::Text);
        return;
    }
    ShowCannotPreview();
}

// Turns the text viewer into an editor. AddText starts from an empty document that takes plain
// text only, OpenEdit from the item's content, and None ends the editing.
void PreviewPane::BeginEditing(EditMode mode)
{
    if (mode == EditMode::None) {
        EndEditing();
        return;
    }
    if (mode == EditMode::AddText) {
        // This also makes a file still being read drop its result, which would otherwise land in
        // the new text.
        ClearPreview();
        m_text->setAcceptRichText(false);
        m_text->clear();
    }
    // The links marked for showing are no part of the item: the edited document starts again
    // from the item's own content, so that saving keeps what the item had. A text shown cut is
    // edited whole, or saving would cut it.
    if (mode == EditMode::OpenEdit) {
        if (m_item.ContentType == ContentTypes::RichText) {
            m_text->clear();
            // Content that does not read as RTF is edited in its raw form.
            if (!ReadRtf(m_item.TheContent.toUtf8(), m_text->document()))
                m_text->setPlainText(m_item.TheContent);
        } else if (m_item.ContentType == ContentTypes::Text) {
            m_text->setPlainText(m_item.TheContent);
        } else {
            // m_fullText is null unless ShowPlainText had to cut the text; without it the text in
            // the viewer is taken.
            m_text->setPlainText(m_fullText.isNull() ? m_text->toPlainText() : m_fullText);
        }
        m_fullText.clear();
        Show(Viewer::Text);
    }
    m_editMode = mode;
    // Filling the document can mark it as modified. Reset here, the flag tells of the user's own
    // changes only.
    m_text->document()->setModified(false);
    m_text->setReadOnly(false);
    // setReadOnly sets interaction flags of its own, so this has to come after it. The same order
    // is kept in EndEditing.
    m_text->setTextInteractionFlags(Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
    Show(Viewer::Text);
    m_saveChanges->show();
    m_text->setFocus();
}

void PreviewPane::EndEditing()
{
    m_editMode = EditMode::None;
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Undoes what AddText switched off, so that the next text may carry formats again.
    m_text->setAcceptRichText(true);
    m_saveChanges->hide();
}

QString PreviewPane::EditedText() const
{
    return m_text->toPlainText();
}

const QTextDocument* PreviewPane::EditedDocument() const
{
    return m_text->document();
}

// Brings the pane back to its empty page. Raising the two counters makes unfinished work drop its
// result: m_generation stops the filling of a folder tree, m_textFileRequest the reading of a
// file. The editing state is not touched; that is left to EndEditing.
void PreviewPane::ClearPreview()
{
    ++m_generation;
    ++m_textFileRequest;
    m_readingTextFile = false;
    CloseProgress();
    // With this off, OnLoadingChanged ignores whatever the view still reports about the page it is
    // leaving.
    m_waitingForSite = false;
    m_signInAddresses = nullptr;
    m_text->clear();
    m_fullText.clear();
    SetTextWrap(true);
    m_picture = QImage();
    m_pictureLabel->clear();
    m_tree->clear();
    if (m_media)
        m_media->Stop();
    if (m_web)
        m_web->Clear();
    m_emailAddress->clear();
    m_linkText->clear();
    m_linkStatus->clear();
    m_linkAddress.clear();
    FreeEmailComposer();
    m_versions->clear();
    m_versionsBox->hide();
    m_shownFile.clear();
    Show(Viewer::None);
}

// Repeats in this pane what another one shows. It goes by the source's current viewer instead of
// choosing anew: pictures, trees and finished texts are copied, while files and pages are loaded
// again.
void PreviewPane::ShowCopyOf(const PreviewPane& source, const ClipboardItem& item)
{
    ClearPreview();
    const WaitCursor wait;
    m_item = item;
    m_itemFolder = m_folders.workingFolder;
    QDir().mkpath(m_folders.tempFolder);
    ClearFolder(m_folders.tempFolder, false);

    // The source's own unpacked copy goes with its next item; this pane unpacks its own.
    const auto ownFile = [&]() -> QString {
        // A file outside the source's temporary folder does not vanish with its next item, so both
        // panes can use the same path.
        if (!source.m_shownFile.startsWith(source.m_folders.tempFolder) || !IsPlainCaption(item.Caption))
            return source.m_shownFile;
        m_itemFolder = PrepareItemFolder(item, m_folders.tempFolder);
        return m_itemFolder + item.Caption;
    };

    switch (source.m_viewer) {
    case Viewer::Tree:
        CopyFolderTree(*source.m_tree, m_tree);
        Show(Viewer::Tree);
        break;
    case Viewer::Picture:
        ShowPicture(source.m_picture);
        break;
    case Viewer::Text: {
        // The result of the reading goes to the source only. A copy made now would keep just the
        // header line, so this pane reads the file itself.
        if (source.m_readingTextFile) {
            PreviewFile(ownFile());
            break;
        }
        SetTextWrap(source.m_text->lineWrapMode() != QTextEdit::NoWrap);
        // A fragment carries the formats along, so the marked links still work in the copy.
        QTextCursor(m_text->document()).insertFragment(QTextDocumentFragment(source.m_text->document()));
        Show(Viewer::Text);
        break;
    }
    case Viewer::Web:
        // A web page has one of three origins: a remote address, a file shown by PreviewFile, or
        // an HTML item, for which m_shownFile is empty.
        if (source.m_web && source.m_web->ShowsRemote())
            ShowLink(item, true);
        else if (!source.m_shownFile.isEmpty())
            PreviewFile(ownFile());
        else
            ShowHtmlItem(item);
        break;
    case Viewer::Media:
        PreviewFile(ownFile());
        break;
    case Viewer::Email:
        ShowEmailPlaceholder(item.Caption);
        break;
    case Viewer::Link:
        // The source shows only the address, so the copy does not fetch the page either.
        ShowLink(item, false);
        break;
    case Viewer::None:
        break;
    }

    m_versionsBox->setTitle(source.m_versionsBox->title());
    // A list entry can belong to one list only, hence the clones. They keep the stored path, which
    // the click handlers need.
    for (int i = 0; i < source.m_versions->count(); ++i)
        m_versions->addItem(source.m_versions->item(i)->clone());
    m_versionsBox->setVisible(m_versions->count() > 1);
}

// Creates the view on first use and keeps it. Null means that the module could not be loaded and
// the reason is already on screen, so callers just return.
PreviewWebView* PreviewPane::EnsureWebView()
{
    if (m_web)
        return m_web;
    QString reason;
    WebModule* module = LoadWebModule(&reason);
    if (!module) {
        ShowModuleMissing(Translate("Web pages cannot be shown"), reason);
        return nullptr;
    }
    // The hooks hold this pane's address, so the view must not call them after the pane is gone.
    WebViewHooks hooks;
    hooks.downloadRefused = [this] { OnDownloadRefused(); };
    hooks.linkClicked = [this](const QUrl& url) { OpenLink(url); };
    hooks.loadingChanged = [this](bool finished, const QUrl& url, const WebLoadFailure& failure) {
        OnLoadingChanged(finished, url, failure);
    };
    hooks.addressReached = [this](const QUrl& url) { OnAddressReached(url); };
    m_web = module->CreateWebView(m_stack, std::move(hooks));
    m_web->Widget()->setObjectName(QStringLiteral("wbClipboardItem"));
    m_stack->addWidget(m_web->Widget());
    return m_web;
}

PreviewMediaPage* PreviewPane::EnsureMediaPage()
{
    if (m_media)
        return m_media;
    QString reason;
    WebModule* module = LoadWebModule(&reason);
    if (!module) {
        ShowModuleMissing(Translate("Media files cannot be played"), reason);
        return nullptr;
    }
    m_media = module->CreateMediaPage(m_stack, {Translate("Play"), Translate("Pause")});
    m_media->Widget()->setObjectName(QStringLiteral("pnlMediaPlayer"));
    m_stack->addWidget(m_media->Widget());
    return m_media;
}

// The message makes the text viewer the current page, so a caller must not show another viewer
// after it.
void PreviewPane::ShowModuleMissing(const QString& what, const QString& reason)
{
    // Everything else of the preview works without the module.
    CloseProgress();
    m_waitingForSite = false;
    ShowPlainText(what + QStringLiteral(": ") + Translate("the web preview module is missing") + QStringLiteral("\n\n")
                      + reason,
                  true);
}

// A request for a web or media page that does not exist leaves both the page and m_viewer as they
// were.
void PreviewPane::Show(Viewer viewer)
{
    QWidget* page = m_emptyPage;
    switch (viewer) {
    case Viewer::Text: page = m_text; break;
    case Viewer::Web:
        if (!m_web)
            return; // the module is missing: the text viewer says so
        page = m_web->Widget();
        break;
    case Viewer::Picture: page = m_pictureArea; break;
    case Viewer::Tree: page = m_tree; break;
    case Viewer::Media:
        if (!m_media)
            return;
        page = m_media->Widget();
        break;
    case Viewer::Email: page = m_emailPage; break;
    case Viewer::Link: page = m_linkPage; break;
    case Viewer::None: break;
    }
    m_stack->setCurrentWidget(page);
    m_viewer = viewer;
}

void PreviewPane::ShowFolderTree(const QString& path, const QString& caption)
{
    ShowProgress(Translate("Scanning folder") + QStringLiteral("..."));
    Show(Viewer::Tree);
    const QIcon folderIcon =
        m_typeImages ? QIcon(QPixmap::fromImage(m_typeImages->Image(ContentTypes::Folder))) : QIcon();
    // The pointer turns null when the pane is deleted, and the generation differs once another
    // preview has begun. The callback tests the pointer first, and answers false in either case to
    // end the filling.
    const QPointer<PreviewPane> self(this);
    const std::uint64_t generation = m_generation;
    const bool complete = FillFolderTree(m_tree, path, caption, folderIcon,
                                         [self, generation] {
                                             const PreviewPane* pane = self.data();
                                             return pane != nullptr && pane->m_generation == generation;
                                         });
    if (!complete)
        return; // the preview moved on; whatever cleared it closed the popup
    m_tree->expandAll();
    m_tree->scrollToTop();
    CloseProgress();
}

void PreviewPane::ShowLink(const ClipboardItem& item, bool load)
{
    // The caption stops at its length limit; the whole address is the content's first line,
    // and a line after it is the title the copy carried.
    QString address = item.Caption.trimmed();
    QString title;
    const QStringList lines = SplitTextLines(item.TheContent);
    const auto filled = [](const QString& line) { return !line.trimmed().isEmpty(); };
    const auto first = std::find_if(lines.begin(), lines.end(), filled);
    // The line is taken only when it begins with the caption, so unrelated content cannot replace
    // the address. If the caption holds the first 100 characters of an address of 300, the line
    // gives all 300.
    if (first != lines.end() && first->trimmed().startsWith(address)) {
        address = first->trimmed();
        const auto next = std::find_if(first + 1, lines.end(), filled);
        if (next != lines.end())
            title = next->trimmed();
    }
    m_linkAddress = QUrl::fromUserInput(address);
    // Filled even when the page is to be loaded at once, because OnLoadingChanged falls back on
    // this page when the loading fails.
    m_linkText->clear();
    QTextCursor cursor(m_linkText->document());
    if (!title.isEmpty()) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(title, bold);
        // The new paragraph gets plain formats, or the title's bold would carry over to the
        // address.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.insertText(address, QTextCharFormat());
    if (load) {
        LoadLinkedPage();
        return;
    }
    ShowLinkPage(Translate(QStringLiteral(
        "The page is loaded only when you ask for it: visiting an address can use up a one-time link.")));
}

void PreviewPane::ShowLinkPage(const QString& status)
{
    m_linkStatus->setText(status);
    Show(Viewer::Link);
}

void PreviewPane::LoadLinkedPage()
{
    if (m_linkAddress.isEmpty())
        return;
    PreviewWebView* web = EnsureWebView();
    if (!web)
        return; // the text viewer says why
    ShowProgress(Translate("Loading site") + QStringLiteral("..."));
    // Set before the load starts, so that a load ending at once is still recognised as the awaited
    // one.
    m_waitingForSite = true;
    web->LoadRemote(m_linkAddress);
    Show(Viewer::Web);
}

// Takes effect at the next ShowEmailPlaceholder; an address already on screen keeps its plain
// page.
void PreviewPane::SetEmailContext(EmailComposerContext context)
{
    m_emailContext = std::move(context);
}

void PreviewPane::ShowEmailPlaceholder(const QString& address)
{
    FreeEmailComposer();
    m_emailAddress->setText(address);
    if (m_emailContext) {
        // Painting is held back so that the change from placeholder to composer shows no
        // half-built page.
        setUpdatesEnabled(false);
        m_emailComposer = TfrmEmail::CreateEmail(address, SmtpProfileComplete(m_settings), m_settings, *m_emailContext,
                                                 m_emailPage);
        m_emailPage->layout()->addWidget(m_emailComposer);
        m_emailPlaceholder->hide();
        m_emailComposer->show();
        setUpdatesEnabled(true);
    }
    Show(Viewer::Email);
}

void PreviewPane::FreeEmailComposer()
{
    if (!m_emailComposer)
        return;
    // Later, not now: this may run from within the composer's own handlers.
    m_emailComposer->hide();
    m_emailComposer->deleteLater();
    // Forgotten at once, so that a second call finds nothing to free and a new composer can be
    // made while the old one still waits for the event loop.
    m_emailComposer = nullptr;
    m_emailPlaceholder->show();
}

// Writes the item's page first and then lets the web view load it as a local file. When the page
// cannot be built, the exception leaves before any viewer is changed.
void PreviewPane::ShowHtmlItem(const ClipboardItem& item)
{
    const QString page = BuildItemHtmlDocument(item, m_folders.dataFolder);
    PreviewWebView* web = EnsureWebView();
    if (!web)
        return;
    web->LoadLocalFile(page);
    Show(Viewer::Web);
}

void PreviewPane::SetTextWrap(bool wrap)
{
    m_text->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void PreviewPane::ShowPlainText(const QString& text, bool wrap)
{
    SetTextWrap(wrap);
    // Laying out a text of many megabytes freezes the window for seconds: the preview shows its
    // beginning, and editing takes the whole text.
    if (text.size() > kPreviewTextChars) {
        m_fullText = text;
        m_text->setPlainText(text.left(kPreviewTextChars) + QStringLiteral("\n\n[")
                             + Translate("The preview shows the beginning of this text") + QStringLiteral("]"));
    } else {
        // A whole text left from an earlier preview would otherwise be edited in place of this
        // one. A text of exactly kPreviewTextChars characters still counts as short.
        m_fullText.clear();
        m_text->setPlainText(text);
    }
    MarkLinks(m_text->document(), m_text->palette().color(QPalette::Link));
    Show(Viewer::Text);
}

void PreviewPane::ShowRichText(const QString& rtf)
{
    SetTextWrap(false);
    m_fullText.clear();
    // When the reading fails, ShowPlainText shows the raw source and replaces whatever the reader
    // left in the document.
    if (!ReadRtf(rtf.toUtf8(), m_text->document())) {
        ShowPlainText(rtf, false);
        return;
    }
    MarkLinks(m_text->document(), m_text->palette().color(QPalette::Link));
    Show(Viewer::Text);
}

void PreviewPane::ShowCannotPreview()
{
    ShowPlainText(Translate("Cannot preview this file"), true);
}

void PreviewPane::ShowCopiedText(const QString& text)
{
    ShowPlainText(text, true);
}

void PreviewPane::ShowCopiedPicture(const QImage& picture)
{
    if (!picture.isNull())
        ShowPicture(picture);
}

void PreviewPane::ShowPicture(const QImage& picture)
{
    // The original is kept so that each resize scales from it. Scaling the last result again would
    // lose sharpness every time.
    m_picture = picture;
    Show(Viewer::Picture);
    ScalePicture();
}

void PreviewPane::ScalePicture()
{
    if (m_picture.isNull())
        return;
    const QSize room = m_pictureArea->viewport()->size();
    // A picture of 2000 x 1000 in a room of 500 x 400 becomes 500 x 250; one of 300 x 200 stays as
    // it is.
    QSize size = m_picture.size();
    // Fitted to the room, never enlarged past its own size.
    if (size.width() > room.width() || size.height() > room.height())
        size = size.scaled(room, Qt::KeepAspectRatio);
    // A very flat picture can round to nothing: 5000 x 1 in a room 500 wide gives a height of 0.
    // The label is then left alone.
    if (size.isEmpty())
        return;
    m_pictureLabel->setPixmap(QPixmap::fromImage(
        // The size keeps the aspect already; asking for it again would round twice.
        size == m_picture.size() ? m_picture : m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pictureArea->viewport() && event->type() == QEvent::Resize)
        ScalePicture();
    // The resize is only watched: the base class returns false, so the viewport still gets the
    // event.
    return QWidget::eventFilter(watched, event);
}

void PreviewPane::LoadTextFile(const QString& path, bool richText)
{
    // A file can be huge or on a slow disk: its beginning is read on a worker thread while the
    // window goes on. The header line shows at once, so the viewer tells a file from the start.
    const std::uint64_t request = ++m_textFileRequest;
    m_readingTextFile = true;
    m_fullText.clear();
    SetTextWrap(!richText);
    m_text->setPlainText(Translate("File Content") + u':');

    // The watcher lives on the window's thread, so its handler runs there and may use widgets. As
    // a child of the pane it goes with it, and a result that comes later reaches nobody.
    auto* watcher = new QFutureWatcher<FileStart>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, richText] {
        watcher->deleteLater();
        if (request != m_textFileRequest)
            return; // another file or item is shown now
        m_readingTextFile = false;
        // result() needs at least one result. A future that ended without any is treated like a
        // file that cannot be read.
        const FileStart start = watcher->future().resultCount() > 0 ? watcher->result() : FileStart{};
        if (start.readable)
            ShowTextFileStart(start.bytes, start.cut, richText);
        else
            ShowCannotPreview();
        CloseProgress();
    });
    // A QPromise can be moved but not copied, while a std::function needs a copyable callable. The
    // shared pointer solves that and keeps the promise alive until the worker is done.
    auto promise = std::make_shared<QPromise<FileStart>>();
    // The handler is connected before this, so even a future that ends at once is noticed.
    watcher->setFuture(promise->future());
    promise->start();
    // The worker holds copies of the path and the pointer but not of this, so it can finish after
    // the pane is gone.
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(ReadFileStart(path, kPreviewFileBytes));
        promise->finish();
    });
}

void PreviewPane::ShowTextFileStart(const QByteArray& bytes, bool cut, bool richText)
{
    const QString header = Translate("File Content") + u':';
    const QString rest = QStringLiteral("[") + Translate("The rest of this file is not shown") + QStringLiteral("]");
    // A file that does not read as RTF, whatever its extension says, falls through to the plain
    // branch, where setPlainText replaces anything the reader left behind.
    if (richText && ReadRtf(bytes, m_text->document())) {
        SetTextWrap(false);
        // The header line goes above the document with plain formats of its own; the first
        // paragraph keeps its formats.
        QTextCursor cursor(m_text->document());
        const QTextBlockFormat firstBlock = cursor.blockFormat();
        const QTextCharFormat firstChars = cursor.blockCharFormat();
        // The header first lands in the original first paragraph. insertBlock then splits it, so
        // that the old text moves down with its saved formats, and the header's own paragraph is
        // cleared of them afterwards.
        cursor.insertText(header, QTextCharFormat());
        cursor.insertBlock(firstBlock, firstChars);
        cursor.movePosition(QTextCursor::Start);
        cursor.setBlockFormat(QTextBlockFormat());
        if (cut) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            cursor.insertText(rest, QTextCharFormat());
        }
    } else {
        SetTextWrap(true);
        m_text->setPlainText(header + u'\n' + DecodeByByteOrderMark(bytes)
                             + (cut ? QStringLiteral("\n\n") + rest : QString()));
    }
    MarkLinks(m_text->document(), m_text->palette().color(QPalette::Link));
}

void PreviewPane::ShowVersions(const ClipboardItem& item, const QString& path)
{
    m_versions->clear();
    m_versionsBox->setTitle(Translate("Versions for") + QStringLiteral(": ") + item.Caption);

    auto* current = new QListWidgetItem(item.Caption);
    if (m_typeImages)
        current->setIcon(QIcon(QPixmap::fromImage(m_typeImages->Image(item.ContentType))));
    QFont bold = current->font();
    bold.setBold(true);
    current->setFont(bold);
    current->setData(Qt::UserRole, path);
    m_versions->addItem(current);
    m_versions->setCurrentItem(current);

    for (const QString& version : ListVersions(m_folders.versionsFolder, item.Caption)) {
        auto* entry = new QListWidgetItem(version);
        entry->setData(Qt::UserRole, m_folders.versionsFolder + version);
        m_versions->addItem(entry);
    }
    // One entry is the current copy alone, so the box appears only when there is an earlier
    // version to choose.
    m_versionsBox->setVisible(m_versions->count() > 1);
}

void PreviewPane::OpenLink(const QUrl& url)
{
    // Only addresses are handed out; a file or program link in copied text is not opened.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")
        || scheme == QLatin1String("mailto"))
        emit linkActivated(url);
}

void PreviewPane::OnDownloadRefused()
{
    CloseProgress();
    // Ended here, so that a load failure reported for the same address does not replace this
    // message with the link page.
    m_waitingForSite = false;
    ShowPlainText(Translate("This is a link to a file, cannot preview"), true);
}

void PreviewPane::OnLoadingChanged(bool finished, const QUrl& url, const WebLoadFailure& failure)
{
    // The empty page loaded on clearing is not the site being waited for.
    if (!finished || !m_waitingForSite || url.scheme() == QLatin1String("about"))
        return;
    // Reset before the view is cleared below, so that any report the clearing causes stops at the
    // test above.
    m_waitingForSite = false;
    CloseProgress();
    // A page that loaded needs nothing more, as LoadLinkedPage has already brought the web view to
    // the front.
    if (!failure.failed || m_linkAddress.isEmpty())
        return;
    // The engine's error page would say less than the address and the reason do.
    m_web->Clear();
    ShowLinkPage(Translate(QStringLiteral("The page could not be loaded")) + QStringLiteral(": ")
                 + LoadFailureText(failure));
}

bool PreviewPane::StartSignIn(const QUrl& address, std::function<void(const QUrl&)> addressReached)
{
    ClearPreview();
    PreviewWebView* web = EnsureWebView();
    if (!web)
        return false;
    // Stored after ClearPreview, which drops an earlier function, and before the load, so that the
    // very first address is reported too.
    m_signInAddresses = std::move(addressReached);
    web->LoadSignInPage(address);
    Show(Viewer::Web);
    return true;
}

void PreviewPane::OnAddressReached(const QUrl& url)
{
    // A copy: what it calls may clear the preview, and with it the member.
    const std::function<void(const QUrl&)> report = m_signInAddresses;
    if (report)
        report(url);
}

void PreviewPane::ShowProgress(const QString& text)
{
    if (!m_dialogs || !(m_alwaysShowProgress || m_settings.Bool(SettingKeys::ShowProgressPopup)))
        return;
    m_dialogs->ShowProgressAlert(text);
    // Marks the popup as opened by this pane, so that CloseProgress leaves the dialogs alone when
    // none was shown, for instance because the setting is off.
    m_progressOpen = true;
}

void PreviewPane::CloseProgress()
{
    if (!m_progressOpen)
        return;
    // Reset before the call, so that a CloseProgress reached from within it returns at once.
    // m_dialogs needs no test, as the flag is set only after ShowProgress has made one.
    m_progressOpen = false;
    m_dialogs->CloseProgressAlert();
}
