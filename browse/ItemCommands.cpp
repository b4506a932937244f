/*
 * Changes items in the table (deleting, marking, grouping, editing content) and writes single
 * items out as files. Methods that take a list of rows pass it through ValidRows, and table
 * changes run inside one StoreBatch when there is a store. SaveItemAs::Write picks a writer by
 * content type: text comes from the item's content, while files and folders are copied from the
 * working folder or unpacked from an archive beside the stored copy. When writing, false means
 * that an overwrite was not agreed to; failures leave through Fail as exceptions.
 */
#include "browse/ItemCommands.h"

#include "capture/TextCapture.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Dialogs.h"
#include "platform/HtmlClipboardBlock.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// The Group field holds at most this many characters.
constexpr qsizetype kGroupLength = 50;

[[noreturn]] void Fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

// Valid table rows, each once, in ascending order.
QList<int> ValidRows(const ItemTable& table, const QList<int>& rows)
{
    QList<int> valid;
    for (const int row : rows) {
        if (row >= 0 && row < table.RowCount())
            valid.append(row);
    }
    // Sorting comes first because std::unique drops only neighbouring duplicates: 5, 2, 5, -1 ends
    // as 2, 5.
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    return valid;
}

// The path with its folder resolved (links and "..") but its last name kept as it is, so a
// target that is itself a link is compared as the link, which is what gets replaced.
QString ResolvedPath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = info.absolutePath();
    // Empty when the folder does not exist; the unresolved folder is then used, so a path still to
    // be created can be compared. If /home/me/link points to /data, /home/me/link/a.txt becomes
    // /data/a.txt.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return (canonicalFolder.isEmpty() ? folder : canonicalFolder) + u'/' + info.fileName();
}

// The added slash keeps siblings apart: /data/ab begins with /data/a but is not inside it. The
// comparison is purely textual, so both paths must come from ResolvedPath.
bool SameOrInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// Text files as Linux tools read them: UTF-8 without a byte-order mark, every line ended by LF.
QByteArray Utf8WithLf(const QString& text)
{
    QString joined;
    for (const QString& line : SplitTextLines(text))
        joined += line + u'\n';
    // A mark copied along at the very start would become the byte-order mark of the file.
    if (joined.startsWith(QChar(0xFEFF)))
        joined.remove(0, 1);
    return joined.toUtf8();
}

QByteArray Utf16WithBom(const QString& text)
{
    // This encoder writes no byte-order mark by default, so the little-endian mark FF FE is put in
    // front by hand.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

// Desktop entry values cannot hold line breaks; the format defines these escapes.
QString DesktopValue(const QString& value)
{
    // One pass over the characters, so a backslash added by an escape is not escaped again.
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default: escaped += c;
        }
    }
    // Readers of the format ignore blanks after the equals sign, so a leading space survives only
    // as an escape. Escaping the first is enough to protect those behind it.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QLatin1String("\\s"));
    return escaped;
}

// The bare address of "name <address>", else the text itself.
QString BareAddress(const QString& caption)
{
    if (!caption.endsWith(u'>'))
        return caption;
    const qsizetype open = caption.indexOf(u'<');
    if (open < 0)
        return caption.chopped(1);
    // For "name <address>" the bracket is at 5, so sliced(6) gives "address>" and the last
    // character is cut off.
    return caption.sliced(open + 1).chopped(1);
}

bool IsEmailItem(const ClipboardItem& item)
{
    return item.ContentType == ContentTypes::Link && !IsLink(item.Caption) && IsEmailAddress(item.Caption);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!WriteFileAtomically(path, bytes, &error))
        Fail(error);
    // A file saved for the user is readable as their other files are.
    GiveUserFileMode(path);
}

// Asks before an existing file is replaced and removes it on Yes. False when the user said No.
bool MakeRoomForFile(const QString& target, Dialogs* dialogs)
{
    // A link counts as existing even when its target is gone; remove() below deletes the link and
    // not what it points to.
    if (!ExistsNoFollow(target))
        return true;
    // Without a way to ask, an existing file is never replaced.
    if (!dialogs
        || dialogs->Question(nullptr, Translate(QStringLiteral("File exists, overwrite")) + u'?',
                             Dialogs::Buttons::YesNo)
               != Dialogs::Answer::Yes)
        return false;
    QFile file(target);
    if (!file.remove())
        Fail(QStringLiteral("%1: %2").arg(target, file.errorString()));
    return true;
}

// Builds the path only; the writers check whether the copy exists. The caption goes into the path
// unchanged, so one that IsPlainCaption refuses has to stop here.
QString StoredCopyOf(const ClipboardItem& item, const AppFolders& folders)
{
    if (!IsPlainCaption(item.Caption))
        Fail(QStringLiteral("The item's name cannot name a file: %1").arg(item.Caption));
    return WithTrailingSlash(folders.workingFolder) + item.Caption;
}

// target is the folder to write into, and the caption names the new folder: /home/me with Photos
// gives /home/me/Photos. False means that the overwrite was declined or nobody could be asked;
// other failures throw.
bool WriteFolderItem(const ClipboardItem& item, const QString& target, const AppFolders& folders, bool zipFolder,
                     Dialogs* dialogs)
{
    const QString stored = StoredCopyOf(item, folders);
    const QString unpacked = WithTrailingSlash(folders.tempFolder) + item.Caption;
    const QString destination = WithTrailingSlash(target) + item.Caption;

    // Copying a folder onto or into itself would destroy or endlessly grow it.
    const QString resolvedDestination = ResolvedPath(destination);
    // Checked both ways: a destination inside a copy would be copied into itself, and a copy
    // inside the destination would be removed with the old folder before it was read.
    for (const QString& copy : {stored, unpacked}) {
        const QString resolvedCopy = ResolvedPath(copy);
        if (SameOrInside(resolvedDestination, resolvedCopy) || SameOrInside(resolvedCopy, resolvedDestination))
            Fail(QStringLiteral("The folder cannot be saved onto or inside its own stored copy: %1").arg(destination));
    }

    if (ExistsNoFollow(destination)) {
        if (!dialogs
            || dialogs->Question(nullptr, Translate(QStringLiteral("Folder exists, overwrite")) + u'?',
                                 Dialogs::Buttons::YesNo)
                   != Dialogs::Answer::Yes)
            return false;
        QString error;
        // A link to a folder does not count as a folder here, so only the link is removed and the
        // folder behind it keeps its files.
        if (IsFolderNoFollow(destination)) {
            if (!ClearFolder(destination, true, &error))
                Fail(error);
        } else {
            QFile file(destination);
            if (!file.remove())
                Fail(QStringLiteral("%1: %2").arg(destination, file.errorString()));
        }
    }

    // For Photos the archive is Photos-Folder.zip beside the stored folder. It is used only when
    // zipFolder is set and the file exists; otherwise the stored folder itself must be there.
    QString source = stored;
    const QString archive = stored + QStringLiteral("-Folder.zip");
    QString error;
    if (zipFolder && QFileInfo::exists(archive)) {
        // Emptied first, so leftovers of an earlier unpacking are not copied along.
        if (!ClearFolder(unpacked, true, &error) || !UnpackArchive(archive, unpacked, &error))
            Fail(error);
        source = unpacked;
    } else if (!IsFolderNoFollow(stored)) {
        Fail(QStringLiteral("The stored folder is missing: %1").arg(stored));
    }
    if (!CopyFolderNoFollow(source, destination, &error))
        Fail(error);
    return true;
}

bool WriteFileItem(const ClipboardItem& item, const QString& target, const AppFolders& folders, bool zipFolder,
                   Dialogs* dialogs)
{
    const QString stored = StoredCopyOf(item, folders);
    const QString unpacked = WithTrailingSlash(folders.tempFolder) + item.Caption;
    const QString resolvedTarget = ResolvedPath(target);
    // Has to run before MakeRoomForFile, which deletes an existing target and could otherwise
    // delete the stored copy. Here target is the file itself, not a folder to put it in.
    for (const QString& copy : {stored, unpacked}) {
        if (SameOrInside(resolvedTarget, ResolvedPath(copy)))
            Fail(QStringLiteral("The item cannot be saved over its own stored copy: %1").arg(target));
    }
    if (!MakeRoomForFile(target, dialogs))
        return false;

    QString source = stored;
    const QString archive = stored + QStringLiteral("-File.zip");
    QString error;
    if (zipFolder && QFileInfo::exists(archive)) {
        // Unpacked straight into the temporary folder, so the archive has to hold a file named
        // like the caption for the copy below to find it.
        if (!UnpackArchive(archive, folders.tempFolder, &error))
            Fail(error);
        source = unpacked;
    } else if (!ExistsNoFollow(stored)) {
        Fail(QStringLiteral("The stored file is missing: %1").arg(stored));
    }
    if (!CopyFileNoFollow(source, target, &error))
        Fail(error);
    GiveUserFileMode(target);
    return true;
}

bool WriteLinkItem(const ClipboardItem& item, const QString& target, Dialogs* dialogs)
{
    // The suffix is added before the overwrite question, so that the question and the removal
    // concern the file really written: example.org becomes example.org.desktop.
    QString path = target;
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        path += QLatin1String(".desktop");
    if (!MakeRoomForFile(path, dialogs))
        return false;
    // Name keeps the whole caption, while a mail item's URL takes only the bare address. Both are
    // escaped, so a line break in the caption cannot start a new key.
    const QString url = IsEmailItem(item) ? QStringLiteral("mailto:") + BareAddress(item.Caption) : item.Caption;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Link\nName=") + DesktopValue(item.Caption)
        + QStringLiteral("\nURL=") + DesktopValue(url) + QStringLiteral("\nIcon=text-html\n");
    WriteBytes(path, text.toUtf8());
    return true;
}

} // namespace

// store may be null, and changes then go to the table without a batch. With null dialogs,
// DeleteSelected asks no question.
ItemCommands::ItemCommands(ItemTable& table, ItemStore* store, SettingsStore& settings, const AppFolders& folders,
                           Dialogs* dialogs)
    : m_table(table)
    , m_store(store)
    , m_settings(settings)
    , m_folders(folders)
    , m_dialogs(dialogs)
{
}

// Protected rows are reported in skipped and stay. If an item's files cannot be deleted the method
// throws: that row and the lower ones remain, while the higher unprotected ones are already gone.
ItemCommands::DeleteResult ItemCommands::DeleteSelected(const QList<int>& rows)
{
    DeleteResult result;
    const QList<int> valid = ValidRows(m_table, rows);
    if (valid.isEmpty())
        return result;
    if (m_settings.Bool(SettingKeys::ConfirmDelete) && m_dialogs) {
        result.asked = true;
        const QString text = Translate(QStringLiteral("Are you sure")) + u'?' + QStringLiteral("\r\n")
            + Translate(QStringLiteral("Protected items will remain")) + QStringLiteral("\r\n")
            + Translate(QStringLiteral("Groups cannot be deleted"));
        if (m_dialogs->Question(nullptr, text, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes) {
            result.confirmed = false;
            return result;
        }
    }

    // Collected before any deletion, so these numbers refer to the table as it was at the call.
    for (const int row : valid) {
        if (m_table.Row(row).Protected)
            result.skipped.append(row);
    }

    // Opened after the question, so no batch is held while the user decides. It ends with the
    // method, also when Fail throws.
    std::optional<StoreBatch> batch;
    if (m_store)
        batch.emplace(*m_store);
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    // From the last row up, so the rows still to come keep their numbers.
    for (auto it = valid.crbegin(); it != valid.crend(); ++it) {
        const ClipboardItem& item = m_table.Row(*it);
        if (item.Protected)
            continue;
        QString error;
        // The files go before the row: if this fails, the item is still in the table and can be
        // deleted again. item refers into the table and must not be used after Delete.
        if (!DeleteItemFiles(item.ContentType, item.Caption, m_folders.workingFolder, zipFolder, &error))
            Fail(error);
        m_table.Delete(*it);
        ++result.deleted;
    }
    return result;
}

// Rows are addressed by number throughout the loop, so change may alter the item it is given but
// must not add or remove rows.
void ItemCommands::EditRows(const QList<int>& rows, const std::function<void(ClipboardItem&)>& change)
{
    const QList<int> valid = ValidRows(m_table, rows);
    std::optional<StoreBatch> batch;
    if (m_store)
        batch.emplace(*m_store);
    for (const int row : valid)
        m_table.Edit(row, change);
}

void ItemCommands::SetProtected(const QList<int>& rows, bool value)
{
    EditRows(rows, [value](ClipboardItem& item) { item.Protected = value; });
}

void ItemCommands::SetFavorite(const QList<int>& rows, bool value)
{
    EditRows(rows, [value](ClipboardItem& item) { item.Favorite = value; });
}

void ItemCommands::SetGroup(const QList<int>& rows, const QString& group)
{
    // Cut first, so that the items and the remembered list hold the same text. An empty name
    // clears the items' group and adds nothing to the list.
    const QString name = group.left(kGroupLength);
    EditRows(rows, [&name](ClipboardItem& item) { item.Group = name; });
    SaveGroupList(name);
}

QStringList ItemCommands::GroupNames() const
{
    return m_settings.List(SettingKeys::Groups);
}

void ItemCommands::SaveGroupList(const QString& newestName)
{
    RememberGroupName(m_settings, newestName);
}

void RememberGroupName(SettingsStore& settings, const QString& newestName)
{
    QStringList names = settings.List(SettingKeys::Groups);
    // An entry that differs only in case is replaced and moves to the front: Work, Home with the
    // new name home gives home, Work.
    if (!newestName.isEmpty()) {
        names.removeIf([&newestName](const QString& known) {
            return known.compare(newestName, Qt::CaseInsensitive) == 0;
        });
        names.prepend(newestName);
    }
    settings.SetList(SettingKeys::Groups, names);
    settings.Save();
}

// True means that the table was changed. A row out of range, unchanged text, blank plain text and
// other content types give false before a batch is opened.
bool ItemCommands::SaveEditedContent(int row, const QString& editedText)
{
    if (row < 0 || row >= m_table.RowCount())
        return false;
    const ClipboardItem& item = m_table.Row(row);
    std::function<void(ClipboardItem&)> change;
    if (item.ContentType == ContentTypes::RichText) {
        if (editedText == item.TheContent)
            return false;
        // The reference to editedText holds because the change runs before this method returns.
        // size() counts UTF-16 units, so 2048 of them give a size of 2.0.
        change = [&editedText](ClipboardItem& edited) {
            edited.TheContent = editedText;
            edited.ItemSize = double(editedText.size()) / 1024.0;
        };
    } else if (item.ContentType == ContentTypes::Text) {
        const QString trimmed = editedText.trimmed();
        if (trimmed.isEmpty())
            return false;
        const QStringList lines = SplitTextLines(trimmed);
        const QString joined = JoinLinesCrLf(lines);
        if (joined == item.TheContent)
            return false;
        const QString caption = lines.value(0).left(kCaptionLength);
        // joined and caption are gone by the time Edit runs below, so they are captured by value.
        change = [joined, caption](ClipboardItem& edited) {
            edited.TheContent = joined;
            edited.Caption = caption;
            edited.ItemSize = double(joined.size()) / 1024.0;
        };
    } else {
        return false;
    }
    std::optional<StoreBatch> batch;
    if (m_store)
        batch.emplace(*m_store);
    m_table.Edit(row, change);
    return true;
}

namespace {

// The HTML document a stored block holds, without the clipboard header in front of it.
QString HtmlDocumentOfBlock(const QString& stored)
{
    // The header's offsets count bytes of the UTF-8 block; cutting the QString instead would slip
    // after the first non-ASCII character. Offsets 100 and 350 give 250 bytes. Without a readable
    // header the text is returned whole.
    const QByteArray block = stored.toUtf8();
    const std::optional<HtmlClipboardHeader> header = ReadHtmlClipboardHeader(block);
    if (!header)
        return stored;
    return QString::fromUtf8(block.mid(header->startHtml, header->endHtml - header->startHtml));
}

} // namespace

namespace SaveItemAs {

QString SuggestedName(const ClipboardItem& item)
{
    switch (item.ContentType) {
    case ContentTypes::Text: return QStringLiteral("Clipboard.txt");
    case ContentTypes::Html: return QStringLiteral("Clipboard.html");
    case ContentTypes::RichText: return QStringLiteral("RichText.rtf");
    case ContentTypes::Folder: return item.Caption;
    case ContentTypes::Link: {
        if (IsLink(item.Caption)) {
            // The host without its first label: "https://www.example.org/x" gives "example.org".
            const qsizetype dot = item.Caption.indexOf(u'.');
            // Searching behind the first dot skips the slashes of the scheme. A link with no slash
            // after its host gets no suggestion.
            const qsizetype slash = dot < 0 ? -1 : item.Caption.indexOf(u'/', dot + 1);
            return slash < 0 ? QString() : item.Caption.mid(dot + 1, slash - dot - 1);
        }
        if (IsEmailAddress(item.Caption))
            return BareAddress(item.Caption);
        return QString();
    }
    default: return item.Caption;
    }
}

QString DefaultExtension(const ClipboardItem& item)
{
    switch (item.ContentType) {
    case ContentTypes::Text: return QStringLiteral("txt");
    case ContentTypes::Html: return QStringLiteral("html");
    case ContentTypes::RichText: return QStringLiteral("rtf");
    case ContentTypes::Folder:
    case ContentTypes::Link: return QString();
    default: {
        const qsizetype dot = item.Caption.lastIndexOf(u'.');
        // At most five characters after the last dot: archive.tar.gz gives gz and page.xhtml gives
        // xhtml.
        return dot < 0 ? QString() : item.Caption.mid(dot + 1, 5);
    }
    }
}

QString WithDefaultExtension(const ClipboardItem& item, const QString& target)
{
    const QString extension = DefaultExtension(item);
    if (extension.isEmpty() || item.ContentType == ContentTypes::Folder || item.ContentType == ContentTypes::Link)
        return target;
    // A name typed without an extension gets the item's own.
    const QString name = target.mid(target.lastIndexOf(u'/') + 1);
    // Only the last part of the path counts: for a text item /a.b/notes becomes /a.b/notes.txt,
    // while notes.old stays. A path ending in a slash has no name to extend.
    return name.isEmpty() || name.contains(u'.') ? target : target + u'.' + extension;
}

bool Write(const ClipboardItem& item, const QString& typedTarget, const AppFolders& folders, bool zipFolder,
           Dialogs* dialogs)
{
    if (typedTarget.isEmpty())
        Fail(QStringLiteral("No file name was given."));
    // Settled first, so the checks and the overwrite question see the final name.
    const QString target = WithDefaultExtension(item, typedTarget);
    switch (item.ContentType) {
    case ContentTypes::Folder: return WriteFolderItem(item, target, folders, zipFolder, dialogs);
    case ContentTypes::Link: return WriteLinkItem(item, target, dialogs);
    case ContentTypes::Text:
    case ContentTypes::Html:
    case ContentTypes::RichText: {
        // A text item whose caption matches a stored file must still not replace that file.
        if (IsPlainCaption(item.Caption)
            && ResolvedPath(target) == ResolvedPath(WithTrailingSlash(folders.workingFolder) + item.Caption)
            && ExistsNoFollow(target))
            Fail(QStringLiteral("The item cannot be saved over a stored copy: %1").arg(target));
        // Stays behind the check above, because it deletes an existing target.
        if (!MakeRoomForFile(target, dialogs))
            return false;
        // Rich text goes out unchanged as UTF-8, HTML loses its clipboard header and becomes
        // UTF-16 with a mark, and plain text gets LF line ends.
        if (item.ContentType == ContentTypes::RichText)
            WriteBytes(target, item.TheContent.toUtf8());
        else if (item.ContentType == ContentTypes::Html)
            WriteBytes(target, Utf16WithBom(HtmlDocumentOfBlock(item.TheContent)));
        else
            WriteBytes(target, Utf8WithLf(item.TheContent));
        return true;
    }
    default: return WriteFileItem(item, target, folders, zipFolder, dialogs);
    }
}

} // namespace SaveItemAs
