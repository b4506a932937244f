#include "capture/ClipboardWatcher.h"

#include "capture/HtmlText.h"
#include "capture/TextCapture.h"
#include "common/SettingsFile.h"
#include "capture/rtf/RtfReader.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/HtmlClipboardBlock.h"
#include "platform/SoundPlayer.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <optional>
#include <utility>

namespace {

constexpr int kTries = 3;
constexpr int kAlertMs = 10'000;

// What went wrong in the work, as a message (null when nothing did); retry says whether trying
// again may help (a capture error) or not (anything else).
template <typename Work>
QString FailureOf(Work&& work, bool* retry = nullptr)
{
    try {
        work();
        return {};
    } catch (const CaptureError& error) {
        if (retry)
            *retry = true;
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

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
    if (services.clipboard)
        connect(services.clipboard, &Clipboard::ownWriteFailed, this, &ClipboardWatcher::OwnWriteFailed);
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
    // Copies made while nobody watches are not kept; they must not pile up either.
    if (!m_examining)
        m_services.clipboard->ContentHandled();
}

void ClipboardWatcher::Hold()
{
    ++m_holds;
}

void ClipboardWatcher::Release()
{
    if (m_holds == 0 || --m_holds > 0 || !m_heldChange)
        return;
    m_heldChange = false;
    QTimer::singleShot(0, this, &ClipboardWatcher::WMDrawClipboard);
}

void ClipboardWatcher::WMDrawClipboard()
{
    Clipboard* clipboard = m_services.clipboard;
    if (!clipboard || m_closing)
        return;
    // The copy at hand stays unhandled, so it and the ones after it wait in the queue.
    if (m_holds > 0) {
        m_heldChange = true;
        return;
    }
    if (m_examining) {
        m_changeWaiting = true;
        return;
    }
    // Putting the last copy back can fail too; the clipboard must move on to the next copy all
    // the same, or every later copy would wait for good.
    const QString failure = FailureOf([this] { HandleChange(); });
    if (!failure.isNull())
        ShowCaptureFailure(failure);
    DoneWithContent();
}

void ClipboardWatcher::HandleChange()
{
    Clipboard* clipboard = m_services.clipboard;
    // Our own putting back of the last item is no copy of the user's.
    if (m_restoring) {
        m_restoring = false;
        if (clipboard->OwnsContent())
            return;
    }
    const bool watching = (!m_isActive || m_isActive()) && m_settings.Bool(SettingKeys::ClipboardAsSource);
    if (!watching)
        return;
    if (clipboard->IsSuperseded()) {
        TellSuperseded();
        return;
    }
    // Content a password manager marks as secret is never kept, whatever the settings.
    if (clipboard->IsSecret())
        return;
    if (clipboard->IsEmpty()) {
        RestoreLastItem();
        return;
    }
    if (clipboard->IsTooLarge()) {
        RefuseTooLarge();
        return;
    }
    m_failures = 0;
    m_retry.stop();
    ExamineAndFinish();
}

void ClipboardWatcher::DoneWithContent()
{
    // A copy waiting for its next try is still the one at hand.
    if (!m_examining && !m_retry.isActive() && m_services.clipboard)
        m_services.clipboard->ContentHandled();
}

void ClipboardWatcher::ExamineAndFinish()
{
    if (m_examining) {
        m_changeWaiting = true;
        return;
    }
    Examination state;
    m_examining = true;
    m_firstNewId = m_table.NextId();
    bool retry = false;
    // Whatever goes wrong in one examination is reported once; the watcher keeps watching.
    const QString failure = FailureOf([&] { Examine(state); }, &retry);
    m_examining = false;
    RunWorkAfterExamination();
    if (!failure.isNull()) {
        if (retry && ++m_failures < kTries) {
            m_retry.start(retryDelayMs);
            return;
        }
        ShowCaptureFailure(failure);
        state = Examination{};
    }
    FinishSafely(state);
    DoneWithContent();
    LookAtWaitingChange();
}

void ClipboardWatcher::LookAtWaitingChange()
{
    // A change that came while copies ran is the newest content: look at it now.
    if (m_changeWaiting) {
        m_changeWaiting = false;
        QTimer::singleShot(0, this, &ClipboardWatcher::WMDrawClipboard);
    }
}

void ClipboardWatcher::FinishSafely(const Examination& state)
{
    const QString failure = FailureOf([&] { Finish(state); });
    if (!failure.isNull())
        ShowCaptureFailure(failure);
}

void ClipboardWatcher::TellSuperseded()
{
    ++m_supersededCopies;
    qWarning("tuckin: a copy was replaced by the next copy before it could be read whole, and was not stored "
             "(%d so far)",
             m_supersededCopies);
}

void ClipboardWatcher::OwnWriteFailed()
{
    // Nothing of ours is on the clipboard, so the next change is nobody's copy back.
    CopyFromWithin = false;
    const bool restoring = std::exchange(m_restoring, false);
    const QString message = restoring
        ? Translate(QStringLiteral("Tuck.in could not put the last copy back on the clipboard"))
        : Translate(QStringLiteral("Tuck.in could not put the item on the clipboard"));
    qWarning("%s", qUtf8Printable(message));
    if (m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs)
        m_services.dialogs->Alert(message, kAlertMs);
}

void ClipboardWatcher::RefuseTooLarge()
{
    const QString message = Translate(QStringLiteral("The copy is larger than Tuck.in keeps (%1 MB) and was not stored"))
                                .arg(Clipboard::kMaxCopyBytes / (1024 * 1024));
    qWarning("%s", qUtf8Printable(message));
    if (m_services.dialogs)
        m_services.dialogs->Alert(message, kAlertMs);
    emit lastCopiedCleared();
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
    // Formats the copy offered whose bytes the next copy cut off: the order below is decided on
    // everything the copy offered, so that it is never kept as a kind it was not.
    const auto lost = [&clipboard](Clipboard::Format format) { return clipboard.LostToNextCopy(format); };
    const bool lostText = !hasText && lost(Clipboard::Format::Text);
    const bool lostHtml = !hasHtml && lost(Clipboard::Format::Html);
    const bool lostRtf = !hasRtf && lost(Clipboard::Format::Rtf);
    const bool lostPicture = !hasPicture && lost(Clipboard::Format::Picture);
    const bool lostFiles = !hasFiles && lost(Clipboard::Format::FileList);
    const bool offersHtml = hasHtml || lostHtml;
    const bool offersRtf = hasRtf || lostRtf;
    const bool offersFiles = hasFiles || lostFiles;
    if (!hasText && !hasHtml && !hasRtf && !hasPicture && !hasFiles && !lostText && !offersHtml && !offersRtf
        && !lostPicture && !offersFiles) {
        state.nothingKept = true;
        state.noKnownFormat = true;
        return;
    }
    const qint64 htmlStore = m_settings.Integer(SettingKeys::HTMLStore);
    bool added = false;
    // A step that would keep a format that was cut off.
    bool neededLost = false;

    // The program's own write (a copy back) keeps no HTML, rich text or picture; the flag only
    // counts for that write, not for a copy of the user's that waited before it.
    const bool fromWithin = CopyFromWithin && clipboard.OwnsContent();
    state.ownWrite = clipboard.OwnsContent();
    state.copiedBack = fromWithin;
    // A step that added or found an item has kept something, whatever an earlier step decided.
    const auto kept = [&state] {
        state.nothingKept = false;
        state.keptSomething = true;
    };
    // Nothing of the copy was kept because what it needed was cut off: it is told, not taken
    // for a copy of another kind.
    const auto supersededIfNothingKept = [&] {
        if (neededLost && !added && !state.keptSomething) {
            state.nothingKept = true;
            TellSuperseded();
        }
    };

    if (offersHtml) {
        if (!m_settings.Bool(SettingKeys::CopyHTML) || (htmlStore != 0 && htmlStore != 2)) {
            state.nothingKept = true;
        } else if (lostHtml) {
            neededLost = true;
        } else {
            const QString html = StoredHtmlBlock(clipboard.ReadHtmlBlock());
            if (!html.isEmpty() && !fromWithin) {
                if (FindByContent(m_table, html))
                    state.keptSomething = true;
                else if (m_capture.AddItem(html, ContentTypes::Html, QString(), true))
                    added = true;
            }
        }
    }

    // The text a file manager offers with a file list is the list's paths, not a copied text.
    if ((hasText || lostText) && !offersRtf && !offersFiles) {
        if (lostText)
            neededLost = true;
        else
            added = KeepText(clipboard.ReadText(), offersHtml, state) || added;
        if (added)
            kept();
    }

    // A target that claims to be a picture but cannot be decoded is no picture: the next kind
    // in the order is tried instead.
    QImage picture;
    if (hasPicture && !fromWithin && m_settings.Bool(SettingKeys::CopyGraphics))
        picture = clipboard.ReadPicture();
    const bool usablePicture = hasPicture && (fromWithin || !m_settings.Bool(SettingKeys::CopyGraphics) || !picture.isNull());

    if (usablePicture || lostPicture) {
        if (!m_settings.Bool(SettingKeys::CopyGraphics)) {
            if (!state.keptSomething)
                state.nothingKept = true;
            return;
        }
        if (lostPicture) {
            // The picture decides the kind, and the next kinds are not this copy's.
            neededLost = true;
        } else if (!fromWithin) {
            emit pictureCopied(picture);
            if (m_pictures.AddPictureItem(picture))
                kept();
        } else {
            kept();
        }
    } else if (offersFiles) {
        if (lostFiles)
            neededLost = true;
        else if (CaptureFileList(fromWithin))
            kept();
        else if (!state.keptSomething)
            state.nothingKept = true;
    } else if (offersRtf && m_settings.Bool(SettingKeys::CopyRTF)) {
        if (lostRtf) {
            neededLost = true;
        } else {
            const QString rtf = JoinLinesCrLf(SplitTextLines(QString::fromUtf8(clipboard.ReadRtf())));
            if (rtf.isEmpty()) {
                state.nothingKept = false;
            } else if (!fromWithin && !FindByContent(m_table, rtf)) {
                const QString plain = clipboard.ReadText().trimmed();
                const qsizetype cr = plain.indexOf(u'\r');
                const QString caption = cr >= 0 ? plain.left(cr) : QString();
                if (m_capture.AddItem(rtf, ContentTypes::RichText, caption, true))
                    kept();
            } else if (!fromWithin) {
                kept(); // the same rich text again: it is used once more
            }
        }
    }
    supersededIfNothingKept();
    // A copy that is only an unreadable picture is told once; trying again reads the same bytes.
    if (hasPicture && !usablePicture && !hasFiles && !hasRtf && !hasText && !hasHtml && !neededLost) {
        state.nothingKept = true;
        ShowCaptureFailure(QStringLiteral("The picture on the clipboard cannot be read"));
    }
}

QString ClipboardWatcher::StoredHtmlBlock(const QByteArray& block)
{
    // The stored block has CR LF line ends and ends with the document; its offsets are counted
    // on exactly those bytes, so the preview and a copy back find the whole page.
    const std::optional<HtmlClipboardHeader> header = ReadHtmlClipboardHeader(block);
    const QByteArray part = header ? block.mid(header->startHtml) : block;
    QString html = JoinLinesCrLf(SplitTextLines(QString::fromUtf8(part))).trimmed();
    const qsizetype end = html.toLower().indexOf(QLatin1String("</html>"));
    if (end >= 0)
        html.truncate(end + 7);
    if (html.isEmpty())
        return {};
    return QString::fromUtf8(HtmlClipboardBlockFromPart(html.toUtf8(), header ? header->sourceUrl : QString()));
}

bool ClipboardWatcher::KeepText(const QString& copied, bool hasHtml, Examination& state)
{
    const QString text = NormalizeCopiedText(copied);
    if (text.isEmpty())
        return false;
    if (FindByContent(m_table, text)) {
        state.keptSomething = true; // copied again: used once more
        return false;
    }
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

bool ClipboardWatcher::KeepsAddedText(const QString& text) const
{
    const QString trimmed = NormalizeCopiedText(text).trimmed();
    if (IsLink(trimmed))
        return m_settings.Bool(SettingKeys::CopyURLs);
    if (IsEmailAddress(trimmed))
        return m_settings.Bool(SettingKeys::CopyEmails);
    return m_settings.Bool(SettingKeys::CopyText);
}

void ClipboardWatcher::AfterExamination(std::function<void()> work)
{
    if (!m_examining) {
        work();
        return;
    }
    m_afterExamination.push_back(std::move(work));
}

void ClipboardWatcher::RunWorkAfterExamination()
{
    if (m_afterExamination.empty())
        return;
    // From the event loop: the examination has unwound by then, whatever called it.
    QTimer::singleShot(0, this, [this] {
        while (!m_examining && !m_afterExamination.empty()) {
            const std::function<void()> work = std::move(m_afterExamination.front());
            m_afterExamination.erase(m_afterExamination.begin());
            work();
        }
    });
}

bool ClipboardWatcher::StopForClose(std::function<void()> then)
{
    if (!m_examining || m_files.Asking())
        return false;
    m_closing = true;
    m_afterExamination.push_back(std::move(then));
    return true;
}

bool ClipboardWatcher::AddCopiedText(const QString& text)
{
    if (m_examining) {
        // Answered now, stored once the copy under way (a long file list) is done.
        if (!KeepsAddedText(text))
            return false;
        AfterExamination([this, text] { AddCopiedText(text); });
        return true;
    }
    Examination state;
    m_examining = true;
    m_firstNewId = m_table.NextId();
    const QString failure = FailureOf([&] {
        if (KeepText(text, false, state))
            state.nothingKept = false;
    });
    m_examining = false;
    RunWorkAfterExamination();
    LookAtWaitingChange();
    if (!failure.isNull()) {
        ShowCaptureFailure(failure);
        return false;
    }
    FinishSafely(state);
    return !state.nothingKept;
}

bool ClipboardWatcher::CaptureFileList(bool fromWithin)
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
    // Entries that are refused (switched off, too large, unusable) leave the others kept; the
    // copy kept something when any entry was stored. A long list lets events run between its
    // entries: its progress is told, copies made meanwhile wait their turn, and closing the
    // program ends it at the next entry.
    FileCapture::ListResult result;
    FileCapture::ListControl control;
    control.stop = [this] { return m_closing || !m_joined; };
    // Told a few times a second: a line redrawn for every entry would cost more than the entry.
    QElapsedTimer sinceTold;
    sinceTold.start();
    control.progress = [this, &sinceTold](int done, int total) {
        if (done == total || sinceTold.elapsed() >= 200) {
            sinceTold.restart();
            emit fileListProgress(done, total);
        }
    };
    try {
        m_files.CaptureFileList(paths, fromWithin, control, &result);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (!result.refused.isEmpty()) {
        const QString notice = FileCapture::LineBreakNotice(result.refused);
        qWarning("%s", qUtf8Printable(notice));
        if (m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs)
            m_services.dialogs->Alert(notice, kAlertMs);
    }
    return result.stored > 0;
}

void ClipboardWatcher::ShowCaptureFailure(const QString& message)
{
    const QString text = Translate(QStringLiteral("Tuck.in failed to keep the last item")) + QStringLiteral("\r\n") + message;
    // Never silent: without the popup the reason still reaches the log.
    qWarning("%s", qUtf8Printable(text));
    if (m_settings.Bool(SettingKeys::ShowProgressPopup) && m_services.dialogs)
        m_services.dialogs->Alert(text, kAlertMs);
}

void ClipboardWatcher::Finish(const Examination& state)
{
    bool playSound = false;
    if (!state.noKnownFormat) {
        if (state.ownWrite)
            CopyFromWithin = false;
        if (state.copiedBack) {
            // The copy back has counted its use already; its own write is no second one.
        } else if (state.nothingKept) {
            emit lastCopiedCleared();
        } else {
            // Every item this copy added counts one use, not only the one shown. New rows are
            // appended, so they are the last ones: the history before them is not walked.
            for (int row = m_table.RowCount() - 1; row >= 0 && m_table.Row(row).ID >= m_firstNewId; --row) {
                if (row != m_table.CurrentRow() && m_table.Row(row).TimesUsed == 0)
                    m_table.Edit(row, [](ClipboardItem& item) { item.TimesUsed = 1; });
            }
            TouchCurrentItem(true);
            if (const ClipboardItem* current = m_table.Current())
                m_lastCapturedId = current->ID;
            if (!state.ownWrite)
                m_services.clipboard->KeepContentForRestore();
            playSound = true;
        }
        emit captureFinished();
    }
    AddSeedItem();
    // After the capture is complete: the sound's wait must not find a half-done capture.
    if (playSound)
        PlaySoundIfWanted();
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
    // In the form a copy of the same address is stored in, so copying it back finds it.
    const QString seed = NormalizeCopiedText(m_seedAddress);
    if (seed.isEmpty() || FindByContent(m_table, seed))
        return;
    m_capture.AddItem(seed, ContentTypes::Link, QString(), true);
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
    // The whole last copy, with every format it offered, when the clipboard still has it.
    m_restoring = true;
    if (m_services.clipboard->RestoreKeptContent())
        return;
    m_restoring = false;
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
        clipboard.WriteHtml(item.TheContent.toUtf8(), HtmlInnerText(item.TheContent.mid(item.TheContent.indexOf(u'<'))));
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
