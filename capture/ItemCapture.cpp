#include "capture/ItemCapture.h"

#include "capture/TextCapture.h"
#include "common/SettingsFile.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "platform/Clipboard.h"
#include "platform/DesktopQueries.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString FieldText(const QString& text, ItemField field)
{
    const qsizetype size = static_cast<qsizetype>(ItemFieldDefs()[static_cast<std::size_t>(field)].size);
    return size > 0 ? text.left(size) : text;
}

} // namespace

ItemCapture::ItemCapture(ItemTable& table, const SettingsStore& settings, const AppFolders& folders,
                         Clipboard* clipboard, DesktopQueries* desktop, QString ownExecutableName)
    : m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_clipboard(clipboard)
    , m_desktop(desktop)
    , m_ownExecutableName(std::move(ownExecutableName))
{
}

QString ItemCapture::GetForegroundWindowTitle() const
{
    return m_desktop ? m_desktop->ForegroundWindowTitle().trimmed() : QString();
}

QString ItemCapture::GetClipboardOwnerApp() const
{
    const QString owner = m_clipboard ? m_clipboard->OwnerExecutableName() : QString();
    return owner.isEmpty() ? m_ownExecutableName : owner;
}

bool ItemCapture::IsAppAllowed(const QString& application) const
{
    for (const QString& entry : m_settings.List(SettingKeys::AppsNotToStore)) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString pattern = entry.mid(entry.lastIndexOf(u'/') + 1);
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            throw CaptureError(QStringLiteral("AppsNotToStore: \"%1\" is not a regular expression (%2)")
                                   .arg(entry, expression.errorString()));
        }
        if (expression.match(application).hasMatch())
            return false;
    }
    return true;
}

bool ItemCapture::AddItem(const QString& content, int contentType, const QString& captionOrPath, bool refresh)
{
    const QString application = GetClipboardOwnerApp();
    if (!IsAppAllowed(application))
        return false;
    if (m_beforeAppend)
        m_beforeAppend();

    const QStringList lines = SplitTextLines(content);
    // Copied text keeps its leading blank lines and indentation; its caption is its first line
    // with something on it.
    const auto firstFilled = std::find_if(lines.begin(), lines.end(),
                                          [](const QString& line) { return !line.trimmed().isEmpty(); });
    if (firstFilled == lines.end())
        return false;

    ClipboardItem item;
    item.LastUsed = CurrentItemTime();
    item.TheContent = content;
    const double textSizeKB = static_cast<double>(JoinLinesCrLf(lines).size()) / 1024.0;
    switch (contentType) {
    case ContentTypes::Text:
    case ContentTypes::Link:
        item.Caption = firstFilled->trimmed().left(kCaptionLength);
        item.CopiedFrom = GetForegroundWindowTitle();
        item.ItemSize = textSizeKB;
        break;
    case ContentTypes::Html: {
        item.Caption = HtmlCaption(lines);
        if (item.Caption.isEmpty())
            return false;
        const QString source = HtmlSourceUrlFromHeader(lines);
        item.CopiedFrom = source.isEmpty() ? GetForegroundWindowTitle() : source;
        item.ItemSize = textSizeKB;
        break;
    }
    case ContentTypes::RichText: {
        const QString caption = captionOrPath.isEmpty() ? RtfCaption(content.toUtf8()) : captionOrPath;
        if (caption.trimmed().isEmpty())
            return false;
        item.Caption = caption.left(kCaptionLength);
        item.CopiedFrom = GetForegroundWindowTitle();
        item.ItemSize = textSizeKB;
        break;
    }
    default: {
        // Files, folders and pictures: the content's first line names the original.
        const QString& original = lines.first();
        const qsizetype slash = original.lastIndexOf(u'/');
        item.Caption = original.mid(slash + 1).left(kCaptionLength);
        QString stored = captionOrPath.isEmpty() ? original : captionOrPath;
        if (!stored.contains(u'/'))
            stored = m_folders.workingFolder + stored;
        item.CopiedFrom = slash >= 0 ? original.left(slash + 1) : GetForegroundWindowTitle();
        const std::int64_t size = contentType == ContentTypes::Folder ? FolderSizeKB(stored, 0) : FileSizeKB(stored);
        item.ItemSize = static_cast<double>(size);
        break;
    }
    }
    item.CopiedFrom = FieldText(item.CopiedFrom, ItemField::CopiedFrom);
    item.ApplicationName = FieldText(application, ItemField::ApplicationName);
    item.ContentType = contentType;
    item.ReminderDate = kZeroItemTime;
    m_table.Append(std::move(item));
    if (refresh && m_afterRefresh)
        m_afterRefresh();
    return true;
}
