#include "capture/ClipboardWatcher.h"

#include "capture/TextCapture.h"
#include "common/SettingsFile.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/SoundPlayer.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

namespace {

constexpr int kTries = 3;
constexpr int kAlertMs = 10'000;

} // namespace

ClipboardWatcher::ClipboardWatcher(ItemTable& table, SettingsStore& settings, const AppFolders& folders,
                                   TypeImageList& typeImages, const Services& services, const QString& ownExecutableName,
                                   const QString& seedAddress, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_services(services)
    , m_seedAddress(seedAddress)
    , m_capture(table, settings, folders, services.clipboard, services.desktop, ownExecutableName)
    , m_pictures(table, settings, folders, m_capture, typeImages, services.icons)
    , m_files(table, settings, folders, m_capture, typeImages, services.icons, services.dialogs)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ClipboardWatcher::ExamineAndFinish);
}

void ClipboardWatcher::Join()
{
    if (m_joined || !m_services.clipboard)
        return;
    m_joined = true;
    connect(m_services.clipboard, &Clipboard::changed, this, &ClipboardWatcher::WMDrawClipboard);
    WMDrawClipboard(); // what the clipboard holds at start counts as a fresh copy
}

void ClipboardWatcher::Leave()
{
    if (!m_joined)
        return;
    m_joined = false;
    m_retry.stop();
    disconnect(m_services.clipboard, &Clipboard::changed, this, &ClipboardWatcher::WMDrawClipboard);
}

void ClipboardWatcher::WMDrawClipboard()
{
    Clipboard* clipboard = m_services.clipboard;
    if (!clipboard)
        return;
    if (m_examining) {
        m_changeWaiting = true;
        return;
    }
    // Our own putting back of the last item is no copy of the user's.
    if (m_restoring) {
        m_restoring = false;
        if (clipboard->OwnsContent())
            return;
    }
    const bool watching = (!m_isActive || m_isActive()) && m_settings.Bool(SettingKeys::ClipboardAsSource);
    if (!watching)
        return;
    // Content a password manager marks as secret is never kept, whatever the settings.
    if (clipboard->IsSecret())
        return;
    if (clipboard->IsEmpty()) {
        RestoreLastItem();
        return;
    }
    m_failures = 0;
    m_retry.stop();
    ExamineAndFinish();
}

void ClipboardWatcher::ExamineAndFinish()
{
    if (m_examining) {
        m_changeWaiting = true;
        return;
    }
    Examination state;
    m_examining = true;
    try {
        Examine(state);
        m_examining = false;
    } catch (const CaptureError& error) {
        m_examining = false;
        if (++m_failures < kTries) {
            m_retry.start(retryDelayMs);
            return;
        }
        ShowCaptureFailure(error);
        state = Examination{};
    }
    Finish(state);
    // A change that came while copies ran is the newest content: look at it now.
    if (m_changeWaiting) {
        m_changeWaiting = false;
        QTimer::singleShot(0, this, &ClipboardWatcher::WMDrawClipboard);
    }
}

bool ClipboardWatcher::AddUnlessKnown(const QString& content, int contentType, const QString& caption)
{
    if (FindByContent(m_table, content))
        return false;
    return m_capture.AddItem(content, contentType, caption, true);
}

void ClipboardWatcher::Examine(Examination& state)
{
    Clipboard& clipboard = *m_services.clipboard;
    const bool hasText = clipboard.HasText();
    const bool hasHtml = clipboard.HasHtml();
    const bool hasRtf = clipboard.HasRtf();
    const bool hasPicture = clipboard.HasPicture();
    const bool hasFiles = clipboard.HasFileList();
    if (!hasText && !hasHtml && !hasRtf && !hasPicture && !hasFiles) {
        state.nothingKept = true;
        state.noKnownFormat = true;
        return;
    }
    const qint64 htmlStore = m_settings.Integer(SettingKeys::HTMLStore);
    bool added = false;

    if (hasHtml) {
        if (!m_settings.Bool(SettingKeys::CopyHTML) || (htmlStore != 0 && htmlStore != 2)) {
            state.nothingKept = true;
        } else {
            QString html = JoinLinesCrLf(SplitTextLines(QString::fromUtf8(clipboard.ReadHtmlBlock()))).trimmed();
            const qsizetype end = html.toLower().indexOf(QLatin1String("</html>"));
            if (end >= 0)
                html.truncate(end + 7);
            if (!html.isEmpty() && !CopyFromWithin && !FindByContent(m_table, html))
                added = m_capture.AddItem(html, ContentTypes::Html, QString(), true) || added;
        }
    }

    // The text a file manager offers with a file list is the list's paths, not a copied text.
    if (hasText && !hasRtf && !hasFiles) {
        added = KeepText(clipboard.ReadText(), hasHtml, state) || added;
        // A step that added an item has kept something, whatever an earlier step decided.
        if (added)
            state.nothingKept = false;
        if (!state.nothingKept)
            PlaySoundIfWanted();
    }

    if (hasPicture) {
        if (!m_settings.Bool(SettingKeys::CopyGraphics)) {
            state.nothingKept = true;
            return;
        }
        if (!CopyFromWithin) {
            const QImage picture = clipboard.ReadPicture();
            if (picture.isNull())
                throw CaptureError(QStringLiteral("The picture on the clipboard cannot be read"));
            emit pictureCopied(picture);
            m_pictures.AddPictureItem(picture);
        }
        PlaySoundIfWanted();
    } else if (hasFiles) {
        if (!CaptureFileList())
            state.nothingKept = true;
        PlaySoundIfWanted();
    } else if (hasRtf && m_settings.Bool(SettingKeys::CopyRTF)) {
        const QString rtf = JoinLinesCrLf(SplitTextLines(QString::fromUtf8(clipboard.ReadRtf())));
        if (rtf.isEmpty()) {
            state.nothingKept = false;
        } else if (!CopyFromWithin && !FindByContent(m_table, rtf)) {
            const QString plain = clipboard.ReadText().trimmed();
            const qsizetype cr = plain.indexOf(u'\r');
            const QString caption = cr >= 0 ? plain.left(cr) : QString();
            if (m_capture.AddItem(rtf, ContentTypes::RichText, caption, true))
                state.nothingKept = false;
        }
        if (!state.nothingKept)
            PlaySoundIfWanted();
    }
}

bool ClipboardWatcher::KeepText(const QString& copied, bool hasHtml, Examination& state)
{
    const QString text = NormalizeCopiedText(copied);
    if (text.isEmpty() || FindByContent(m_table, text))
        return false;
    const QString trimmed = text.trimmed();
    if (IsLink(trimmed)) {
        if (m_settings.Bool(SettingKeys::CopyURLs))
            return m_capture.AddItem(text, ContentTypes::Link, QString(), true);
        state.nothingKept = true;
        return false;
    }
    if (IsEmailAddress(trimmed)) {
        if (m_settings.Bool(SettingKeys::CopyEmails))
            return m_capture.AddItem(text, ContentTypes::Link, QString(), true);
        state.nothingKept = true;
        return false;
    }
    if (!hasHtml) {
        if (m_settings.Bool(SettingKeys::CopyText))
            return m_capture.AddItem(text, ContentTypes::Text, QString(), true);
        state.nothingKept = true;
        return false;
    }
    const qint64 htmlStore = m_settings.Integer(SettingKeys::HTMLStore);
    if (htmlStore == 1 || htmlStore == 2)
        return m_capture.AddItem(text, ContentTypes::Text, QString(), true);
    return false;
}

bool ClipboardWatcher::AddCopiedText(const QString& text)
{
    if (m_examining)
        return false;
    Examination state;
    m_examining = true;
    try {
        const bool added = KeepText(text, false, state);
        if (added)
            state.nothingKept = false;
    } catch (const CaptureError& error) {
        m_examining = false;
        ShowCaptureFailure(error);
        return false;
    }
    m_examining = false;
    Finish(state);
    return !state.nothingKept;
}

bool ClipboardWatcher::CaptureFileList()
{
    const QStringList paths = m_services.clipboard->ReadFileList();
    const bool alert = m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs;
    if (alert) {
        m_services.dialogs->ShowProgressAlert(
            Translate(QStringLiteral("Wait while copying file/folder (According to your settings)")) + QStringLiteral("..."));
    }
    // The hourglass needs a GUI application (qGuiApp casts any application object).
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto finish = [&] {
        if (alert)
            m_services.dialogs->CloseProgressAlert();
        if (gui)
            QGuiApplication::restoreOverrideCursor();
    };
    bool lastStored = false;
    try {
        for (const QString& path : paths)
            lastStored = m_files.CaptureFileOrFolder(path, CopyFromWithin);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return lastStored;
}

void ClipboardWatcher::ShowCaptureFailure(const CaptureError& error)
{
    if (m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs) {
        m_services.dialogs->Alert(Translate(QStringLiteral("Tuck.in failed to keep the last item"))
                                      + QStringLiteral("\r\n") + error.Message(),
                                  kAlertMs);
    }
}

void ClipboardWatcher::Finish(const Examination& state)
{
    if (!state.noKnownFormat) {
        CopyFromWithin = false;
        if (state.nothingKept) {
            emit lastCopiedCleared();
        } else {
            TouchCurrentItem(true);
            if (const ClipboardItem* current = m_table.Current())
                m_lastCapturedId = current->ID;
        }
        emit captureFinished();
    }
    AddSeedItem();
}

void ClipboardWatcher::TouchCurrentItem(bool show)
{
    const int row = m_table.CurrentRow();
    if (row < 0)
        return;
    if (show) {
        const ClipboardItem& item = m_table.Row(row);
        emit lastCopiedChanged(item.Caption, item.ContentType);
    }
    m_table.Edit(row, [](ClipboardItem& item) {
        item.LastUsed = CurrentItemTime();
        ++item.TimesUsed;
    });
}

void ClipboardWatcher::AddSeedItem()
{
    if (m_table.RowCount() != 1 || m_seedAddress.isEmpty())
        return;
    m_capture.AddItem(m_seedAddress, ContentTypes::Link, QString(), true);
}

void ClipboardWatcher::PlaySoundIfWanted()
{
    if (!m_settings.Bool(SettingKeys::PlaySound) || !m_services.sound)
        return;
    const QString name = m_settings.String(SettingKeys::SoundFile);
    // Only a file of the data folder: the name is one plain file name.
    if (name.isEmpty() || name != QFileInfo(name).fileName() || name == QLatin1String(".."))
        return;
    m_services.sound->PlayToEnd(m_folders.dataFolder + name);
}

void ClipboardWatcher::RestoreLastItem()
{
    const int row = m_lastCapturedId ? m_table.RowOfId(m_lastCapturedId) : -1;
    if (row < 0 || !m_services.clipboard->HasNoOwnerNow())
        return;
    const ClipboardItem& item = m_table.Row(row);
    Clipboard& clipboard = *m_services.clipboard;
    switch (item.ContentType) {
    case ContentTypes::Text:
    case ContentTypes::Link:
        m_restoring = true;
        clipboard.WriteText(PlainTextForClipboard(item.TheContent));
        break;
    case ContentTypes::Html:
        m_restoring = true;
        clipboard.WriteHtml(item.TheContent.toUtf8(), HtmlToText(item.TheContent.mid(item.TheContent.indexOf(u'<'))));
        break;
    case ContentTypes::RichText:
        m_restoring = true;
        clipboard.WriteRtf(item.TheContent.toUtf8(), RtfToPlainText(item.TheContent.toUtf8()));
        break;
    default:
        RestoreStoredCopy(item);
        break;
    }
}

void ClipboardWatcher::RestoreStoredCopy(const ClipboardItem& item)
{
    if (!IsPlainCaption(item.Caption))
        return;
    const bool folder = IsFolderItem(item.ContentType);
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    QString stored = m_folders.workingFolder + item.Caption;
    const QString archive = stored + (folder ? QStringLiteral("-Folder.zip") : QStringLiteral("-File.zip"));
    if (zipFolder && QFileInfo::exists(archive)) {
        // The archive is opened into the copy-back folder, where a paste can read it.
        const QString copyBack = m_folders.copyBackFolder;
        const QString destination = folder ? copyBack + item.Caption : copyBack;
        ClearFolder(copyBack, false);
        if (!UnpackArchive(archive, destination))
            return;
        stored = copyBack + item.Caption;
    }
    if (!QFileInfo::exists(stored))
        return;
    Clipboard& clipboard = *m_services.clipboard;
    // A picture item names its picture without a folder; file items name their original.
    if (!item.TheContent.contains(u'/')) {
        const QImage picture(stored);
        if (picture.isNull())
            return;
        m_restoring = true;
        clipboard.WritePicture(picture);
        return;
    }
    m_restoring = true;
    clipboard.WriteFileList({stored});
}
