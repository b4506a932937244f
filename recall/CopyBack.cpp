#include "recall/CopyBack.h"

#include "capture/HtmlText.h"
#include "capture/TextCapture.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Clipboard.h"
#include "platform/DesktopQueries.h"
#include "platform/HtmlClipboardBlock.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

const char* const kPictureExtensions[] = {".jpg", ".bmp", ".gif", ".jpeg", ".png", ".ico", ".wmf", ".emf"};

QByteArray EightDigits(qsizetype value)
{
    return QByteArray::number(value).rightJustified(8, '0');
}

} // namespace

QByteArray BuildHtmlClipboardBlock(const QByteArray& htmlUtf8)
{
    constexpr qsizetype kHeaderSize = 97;
    const qsizetype end = kHeaderSize + htmlUtf8.size() + 2;
    QByteArray block;
    block.reserve(end);
    block += "Version:0.9\r\n";
    block += "StartHTML:" + EightDigits(kHeaderSize) + "\r\n";
    block += "EndHTML:" + EightDigits(end) + "\r\n";
    block += "StartFragment:" + EightDigits(kHeaderSize) + "\r\n";
    block += "EndFragment:" + EightDigits(end) + "\r\n";
    block += htmlUtf8;
    block += "\r\n";
    return block;
}

QString ItemBodyHtml(const QString& storedBlock)
{
    const QByteArray bytes = storedBlock.toUtf8();
    const auto header = ReadHtmlClipboardHeader(bytes);
    QString document = storedBlock;
    if (header && header->startHtml >= 0 && header->startHtml <= bytes.size())
        document = QString::fromUtf8(bytes.mid(header->startHtml));
    static const QRegularExpression bodyStart(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = bodyStart.match(document);
    if (!start.hasMatch())
        return {};
    const qsizetype from = start.capturedEnd();
    qsizetype to = document.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (to < from)
        to = document.size();
    QString body = document.mid(from, to - from);
    body.remove(QStringLiteral("<!--StartFragment-->"));
    body.remove(QStringLiteral("<!--EndFragment-->"));
    return body.trimmed();
}

bool IsPictureItem(const ClipboardItem& item)
{
    if (!IsFileItem(item.ContentType))
        return false;
    const QString caption = item.Caption.toLower();
    for (const char* extension : kPictureExtensions) {
        if (caption.endsWith(QLatin1String(extension)))
            return true;
    }
    return false;
}

bool IsFileManager(const QString& executableName)
{
    static const QStringList managers = {QStringLiteral("nautilus"), QStringLiteral("nemo"),
                                         QStringLiteral("caja"), QStringLiteral("thunar"),
                                         QStringLiteral("pcmanfm"), QStringLiteral("pcmanfm-qt"),
                                         QStringLiteral("dolphin"), QStringLiteral("spacefm")};
    return managers.contains(executableName.toLower());
}

CopyBack::CopyBack(ItemTable& table, const SettingsStore& settings, const AppFolders& folders,
                   const Services& services, bool& copyFromWithin, std::function<void()> touchCurrentItem)
    : m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_services(services)
    , m_copyFromWithin(copyFromWithin)
    , m_touchCurrentItem(std::move(touchCurrentItem))
{
}

CopyBack::Result CopyBack::dxNavBar1CopyClipboardClick(int row, bool recall, PictureChoice pictures)
{
    if (row < 0 || row >= m_table.RowCount() || !m_services.clipboard)
        return Result::Missing;
    m_copiedText = QString();
    m_table.SetCurrentRow(row);
    const ClipboardItem item = m_table.Row(row);
    Clipboard& clipboard = *m_services.clipboard;
    Result result = Result::Copied;
    switch (item.ContentType) {
    case ContentTypes::Text:
    case ContentTypes::Link: {
        // A link, an address or a folder's path goes as the caption alone.
        const QFileInfo captionPath(item.Caption);
        const bool captionOnly = IsLink(item.Caption.toLower()) || IsEmailAddress(item.Caption)
            || (captionPath.isAbsolute() && captionPath.isDir());
        // Text goes out as Linux programs expect it: LF line ends, no break after the last line.
        m_copiedText = PlainTextForClipboard(captionOnly ? item.Caption : item.TheContent);
        clipboard.WriteText(m_copiedText);
        break;
    }
    case ContentTypes::Folder:
        if (!CopyItemAsFileList(item, false))
            result = Result::Missing;
        break;
    case ContentTypes::Html: {
        // The text beside the HTML is what a browser shows of it, so a plain paste gets the
        // same lines and characters as an HTML paste.
        const QString body = ItemBodyHtml(item.TheContent);
        PutHtmlOnClipboard(body.isEmpty() ? QString() : HtmlInnerText(body), body);
        break;
    }
    case ContentTypes::RichText: {
        m_copyFromWithin = true;
        const QByteArray rtf = item.TheContent.toUtf8();
        clipboard.WriteRtf(rtf, RtfToPlainText(rtf));
        break;
    }
    default:
        if (IsPictureItem(item))
            result = CopyPicture(item, recall, pictures);
        else if (!CopyItemAsFileList(item, false))
            result = Result::Missing;
        break;
    }
    if (result != Result::Cancelled && m_touchCurrentItem)
        m_touchCurrentItem();
    return result;
}

CopyBack::Result CopyBack::CopyPicture(const ClipboardItem& item, bool recall, PictureChoice choice)
{
    const QImage picture = ReadStoredPicture(item);
    // A picture that cannot be decoded (a metafile, say) can still be handed out as its file.
    enum class Goes { Picture, File, Both } goes = Goes::File;
    if (picture.isNull()) {
        // goes as its file
    } else if (choice != PictureChoice::ByRule) {
        goes = choice == PictureChoice::Picture ? Goes::Picture : Goes::File;
    } else if (recall) {
        // Pasting into a file manager, or nowhere known, wants the file.
        const QString foreground = m_services.desktop ? m_services.desktop->ForegroundProcessName() : QString();
        goes = !foreground.isEmpty() && !IsFileManager(foreground) ? Goes::Picture : Goes::File;
    } else {
        // 1 and 2 force one form; otherwise one copy offers both and the pasting program takes
        // the one it understands, so nobody has to be asked.
        const qint64 graphicsStore = m_settings.Integer(SettingKeys::GraphicsStore);
        goes = graphicsStore == 1 ? Goes::Picture : graphicsStore == 2 ? Goes::File : Goes::Both;
    }
    switch (goes) {
    case Goes::Picture:
        m_copyFromWithin = true;
        m_services.clipboard->WritePicture(picture);
        return Result::Copied;
    case Goes::Both: {
        const QString path = StoredPath(item, false);
        m_copyFromWithin = true;
        if (path.isEmpty())
            m_services.clipboard->WritePicture(picture);
        else
            m_services.clipboard->WritePictureAndFileList(picture, {path});
        return Result::Copied;
    }
    case Goes::File:
        break;
    }
    return CopyItemAsFileList(item, true) ? Result::Copied : Result::Missing;
}

QImage CopyBack::ReadStoredPicture(const ClipboardItem& item) const
{
    const QString plain = IsPlainCaption(item.Caption) ? m_folders.workingFolder + item.Caption : QString();
    const QString archive = plain.isEmpty() ? QString() : plain + QLatin1String(kFileArchiveSuffix);
    if (!plain.isEmpty() && m_settings.Bool(SettingKeys::ZipFolder) && QFileInfo::exists(archive)) {
        // Read from a private scratch folder: the copy-back folder is only emptied for a hand-out.
        QTemporaryDir scratch(m_folders.tempFolder + QStringLiteral("picture-XXXXXX"));
        QString error;
        if (!scratch.isValid())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(item.Caption, scratch.errorString()).toStdString());
        if (!UnpackArchive(archive, scratch.path(), &error))
            throw std::runtime_error(error.toStdString());
        return QImageReader(scratch.filePath(item.Caption)).read();
    }
    const QFileInfo info(plain);
    if (plain.isEmpty() || !info.exists() || info.isDir())
        throw std::runtime_error(QStringLiteral("%1: missing").arg(item.Caption).toStdString());
    return QImageReader(plain).read();
}

QString CopyBack::StoredPath(const ClipboardItem& item, bool folder)
{
    // A caption that is no plain name never becomes part of a path.
    if (!IsPlainCaption(item.Caption))
        return {};
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    const QString plain = m_folders.workingFolder + item.Caption;
    const QString archive = StoredArchivePath(plain, folder);
    if (zipFolder && QFileInfo::exists(archive)) {
        // Other programs get a copy of their own in the copy-back folder.
        ClearFolder(m_folders.copyBackFolder, false);
        QString error;
        const QString destination = folder ? m_folders.copyBackFolder + item.Caption : m_folders.copyBackFolder;
        if (!UnpackArchive(archive, destination, &error))
            throw std::runtime_error(error.toStdString());
        const QString unpacked = m_folders.copyBackFolder + item.Caption;
        return QFileInfo::exists(unpacked) ? unpacked : QString();
    }
    const QFileInfo info(plain);
    if (!info.exists() || info.isDir() != folder)
        return {};
    return plain;
}

bool CopyBack::CopyItemAsFileList(const ClipboardItem& item, bool asFile)
{
    // The item's kind decides: 2 is a folder, any other code a file.
    const bool folder = !asFile && IsFolderItem(item.ContentType);
    const QString path = StoredPath(item, folder);
    m_copyFromWithin = !path.isEmpty();
    if (path.isEmpty())
        return false;
    m_services.clipboard->WriteFileList({path});
    return true;
}

void CopyBack::PutHtmlOnClipboard(const QString& plainText, const QString& html)
{
    m_copyFromWithin = true;
    if (html.isEmpty()) {
        m_services.clipboard->WriteText(plainText);
        return;
    }
    m_services.clipboard->WriteHtml(BuildHtmlClipboardBlock(html.toUtf8()), plainText);
}
