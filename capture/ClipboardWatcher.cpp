#include "capture/ClipboardWatcher.h"

#include "capture/TextCapture.h"
#include "common/SettingsFile.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/SoundPlayer.h"
#include "store/ItemTable.h"

#include <QFileInfo>

namespace {

constexpr int kTries = 3;
constexpr int kAlertMs = 10'000;

// The plain text that goes with an item put back on the clipboard: Linux programs expect LF.
QString PlainForClipboard(const QString& content)
{
    QString text = content;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace

ClipboardWatcher::ClipboardWatcher(ItemTable& table, SettingsStore& settings, const AppFolders& folders,
                                   const Services& services, const QString& ownExecutableName,
                                   const QString& seedAddress, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_services(services)
    , m_seedAddress(seedAddress)
    , m_capture(table, settings, folders, services.clipboard, services.desktop, ownExecutableName)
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
    Examination state;
    try {
        Examine(state);
    } catch (const CaptureError& error) {
        if (++m_failures < kTries) {
            m_retry.start(retryDelayMs);
            return;
        }
        if (m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs) {
            m_services.dialogs->Alert(Translate(QStringLiteral("Tuck.in failed to keep the last item"))
                                          + QStringLiteral("\r\n") + error.Message(),
                                      kAlertMs);
        }
        state = Examination{};
    }
    Finish(state);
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

    if (hasText && !hasRtf) {
        const QString text = NormalizeCopiedText(clipboard.ReadText());
        if (!text.isEmpty() && !FindByContent(m_table, text)) {
            const QString trimmed = text.trimmed();
            if (IsLink(trimmed)) {
                if (m_settings.Bool(SettingKeys::CopyURLs))
                    added = m_capture.AddItem(text, ContentTypes::Link, QString(), true) || added;
                else
                    state.nothingKept = true;
            } else if (IsEmailAddress(trimmed)) {
                if (m_settings.Bool(SettingKeys::CopyEmails))
                    added = m_capture.AddItem(text, ContentTypes::Link, QString(), true) || added;
                else
                    state.nothingKept = true;
            } else if (!hasHtml) {
                if (m_settings.Bool(SettingKeys::CopyText))
                    added = m_capture.AddItem(text, ContentTypes::Text, QString(), true) || added;
                else
                    state.nothingKept = true;
            } else if (htmlStore == 1 || htmlStore == 2) {
                added = m_capture.AddItem(text, ContentTypes::Text, QString(), true) || added;
            }
        }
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
        // Pictures are kept by the picture capture once it exists.
        PlaySoundIfWanted();
    } else if (hasFiles) {
        // Files and folders are kept by the file capture once it exists.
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
        clipboard.WriteText(PlainForClipboard(item.TheContent));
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
        break; // files and pictures are put back once their capture exists
    }
}
