#include "settings/ZipSwitch.h"

#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Dialogs.h"
#include "store/AttachmentArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Scratch names this switch (and the archive writer) use beside the stored copies: an archive
// being written, an archive being unpacked, a folder already archived and being deleted.
const QString kScratchPrefix = QStringLiteral(".tuckin-");
const QString kArchiveScratchSuffix = QStringLiteral(".zip");
const QString kUnpackScratchSuffix = QStringLiteral(".unpacking");
const QString kClearScratchSuffix = QStringLiteral(".clearing");

enum class Kind { Missing, Link, Folder, File, Other };

Kind KindOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::Missing;
    if (S_ISLNK(info.st_mode))
        return Kind::Link;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    return Kind::Other;
}

QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool RemoveEntry(const QString& path, QString* error)
{
    if (KindOf(path) == Kind::Folder)
        return ClearFolder(path, true, error);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool IsScratchName(const QString& name)
{
    return name.startsWith(kScratchPrefix)
        && (name.endsWith(kArchiveScratchSuffix) || name.endsWith(kUnpackScratchSuffix)
            || name.endsWith(kClearScratchSuffix));
}

// What an interrupted run left: a half-written archive, a half-unpacked one, a folder whose
// archive was complete but whose deletion was not. None holds anything not kept elsewhere.
bool RemoveScratch(const QString& folder, QString* error)
{
    for (const QString& name : NamesIn(folder)) {
        if (IsScratchName(name) && !RemoveEntry(folder + name, error))
            return false;
    }
    return true;
}

// True when both trees hold the same names, kinds and file bytes; links never match.
bool SameTree(const QString& a, const QString& b)
{
    const Kind kind = KindOf(a);
    if (kind != KindOf(b))
        return false;
    if (kind == Kind::File)
        return SameFileContent(a, b);
    if (kind != Kind::Folder)
        return false;
    const QStringList names = NamesIn(a);
    if (names != NamesIn(b))
        return false;
    for (const QString& name : names) {
        if (!SameTree(a + u'/' + name, b + u'/' + name))
            return false;
    }
    return true;
}

// A folder holding a link, pipe or device: the archive would leave those out, and deleting the
// folder afterwards would lose them.
bool HoldsUnpackableEntries(const QString& folder)
{
    for (const QString& name : NamesIn(folder)) {
        const QString path = folder + u'/' + name;
        const Kind kind = KindOf(path);
        if (kind == Kind::Folder ? HoldsUnpackableEntries(path) : kind != Kind::File)
            return true;
    }
    return false;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

class Switch {
public:
    Switch(const QString& workingFolder, const QString& dataFolderName)
        : m_folder(WithTrailingSlash(workingFolder))
        , m_dataFolderName(QString(dataFolderName).remove(u'/'))
    {
    }

    ZipSwitchResult Run(bool zip, const std::function<void()>& keepResponsive,
                        const std::function<void(qint64, qint64)>& progress)
    {
        if (KindOf(m_folder) != Kind::Folder) {
            m_result.error = Translate(QStringLiteral("The working folder %1 cannot be read.")).arg(m_folder);
            return m_result;
        }
        QString error;
        if (!RemoveScratch(m_folder, &error)) {
            m_result.error = error;
            return m_result;
        }
        const QStringList names = NamesIn(m_folder);
        const qint64 total = names.size();
        qint64 index = 0;
        for (const QString& name : names) {
            if (keepResponsive)
                keepResponsive();
            if (!(zip ? ZipEntry(name) : UnzipEntry(name)))
                return m_result;
            ++index;
            if (progress)
                progress(index, total);
        }
        return m_result;
    }

private:
    bool Skip(const QString& report = QString())
    {
        ++m_result.skipped;
        if (!report.isEmpty())
            m_result.leftAlone << report;
        return true;
    }
    bool Done()
    {
        ++m_result.done;
        return true;
    }
    bool Stop(const QString& why)
    {
        m_result.error = why;
        return false;
    }
    bool ReportLink(const QString& name)
    {
        return Skip(Translate(QStringLiteral("%1: a link, not followed")).arg(name));
    }
    bool ReportOther(const QString& name)
    {
        return Skip(Translate(QStringLiteral("%1: neither a file nor a folder")).arg(name));
    }

    bool ZipEntry(const QString& name)
    {
        const QString path = m_folder + name;
        QString error;
        switch (KindOf(path)) {
        case Kind::Missing:
            return Skip();
        case Kind::Link:
            return ReportLink(name);
        case Kind::Other:
            return ReportOther(name);
        case Kind::File:
            // Already an archive: zipping it again would bury the stored copy one level deeper.
            if (name.endsWith(QLatin1String(kFileArchiveSuffix)) || name.endsWith(QLatin1String(kFolderArchiveSuffix)))
                return Skip();
            // The archive is complete and in place before the file goes.
            if (!ZipAndRemoveFile(path, &error))
                return Stop(error);
            return Done();
        case Kind::Folder:
            if (SameName(name, m_dataFolderName))
                return Skip();
            if (HoldsUnpackableEntries(path))
                return Skip(Translate(QStringLiteral("%1: holds links or special files, kept unzipped")).arg(name));
            return PackAndRemoveFolder(name);
        }
        return Skip();
    }

    bool PackAndRemoveFolder(const QString& name)
    {
        const QString path = m_folder + name;
        QString error;
        if (!PackFolderAs(path, StoredArchivePath(path, true), &error))
            return Stop(error);
        // Out of the way in one step, so a deletion cut short leaves scratch that the next run
        // removes, never a half-emptied folder that would be packed over the full archive.
        const QString clearing = FreeScratchPath(m_folder, kClearScratchSuffix);
        if (!RenameNoReplace(path, clearing, &error))
            return Stop(error);
        if (!ClearFolder(clearing, true, &error))
            return Stop(error);
        return Done();
    }

    bool UnzipEntry(const QString& name)
    {
        const QString path = m_folder + name;
        switch (KindOf(path)) {
        case Kind::Missing:
        case Kind::Folder:
            return Skip();
        case Kind::Link:
            return ReportLink(name);
        case Kind::Other:
            return ReportOther(name);
        case Kind::File:
            break;
        }
        if (name.endsWith(QLatin1String(kFolderArchiveSuffix))) {
            const QString folderName = name.chopped(int(std::strlen(kFolderArchiveSuffix)));
            if (!IsPlainCaption(folderName))
                return Skip(Translate(QStringLiteral("%1: not a stored archive, kept")).arg(name));
            return UnpackInto(name, folderName);
        }
        if (name.endsWith(QLatin1String(kFileArchiveSuffix)))
            return UnpackInto(name, QString());
        if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            return Skip(Translate(QStringLiteral("%1: not a stored archive, kept")).arg(name));
        return Skip(); // a plain file already
    }

    // Unpacks the archive beside the stored copies under a scratch name, then renames what came
    // out into place, never over anything. folderName empty: the archive's contents go directly
    // into the working folder.
    bool UnpackInto(const QString& archiveName, const QString& folderName)
    {
        const QString archive = m_folder + archiveName;
        const QString scratch = FreeScratchPath(m_folder, kUnpackScratchSuffix);
        QString error;
        if (!UnpackArchive(archive, scratch, &error)) {
            RemoveEntry(scratch, nullptr);
            return Stop(error);
        }
        // What goes where: scratch path -> place in the working folder.
        QList<std::pair<QString, QString>> moves;
        if (folderName.isEmpty()) {
            for (const QString& name : NamesIn(scratch))
                moves.append({scratch + u'/' + name, name});
        } else {
            moves.append({scratch, folderName});
        }
        QList<std::pair<QString, QString>> pending;
        for (const auto& [from, name] : moves) {
            if (SameName(name, m_dataFolderName)) {
                RemoveEntry(scratch, nullptr);
                return Stop(Translate(QStringLiteral("Cannot unpack %1: it would replace the data folder %2."))
                                .arg(archiveName, name));
            }
            const QString target = m_folder + name;
            if (KindOf(target) == Kind::Missing) {
                pending.append({from, target});
            } else if (!SameTree(from, target)) {
                // The same content there is what an interrupted run already put in place.
                RemoveEntry(scratch, nullptr);
                return Stop(Translate(QStringLiteral("Cannot unpack %1: %2 already exists.")).arg(archiveName, name));
            }
        }
        for (const auto& [from, target] : pending) {
            if (!RenameNoReplace(from, target, &error)) {
                RemoveEntry(scratch, nullptr);
                return Stop(error);
            }
        }
        if (!RemoveEntry(scratch, &error) || !RemoveEntry(archive, &error))
            return Stop(error);
        return pending.isEmpty() ? Skip() : Done();
    }

    QString m_folder;
    QString m_dataFolderName;
    ZipSwitchResult m_result;
};

// The wait cursor while the switch runs, when there is a screen to show it on.
class BusyCursor {
public:
    BusyCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_shown;
};

} // namespace

ZipSwitchResult SwitchZippedStorage(const QString& workingFolder, const QString& dataFolderName, bool zip,
                                    const std::function<void()>& keepResponsive,
                                    const std::function<void(qint64, qint64)>& progress)
{
    return Switch(workingFolder, dataFolderName).Run(zip, keepResponsive, progress);
}

bool ApplyZipChoice(bool wanted, bool current, SettingsStore& settings, const std::function<bool()>& save,
                    Dialogs* dialogs, QWidget* owner, const QString& workingFolder, const QString& dataFolderName,
                    const std::function<void()>& keepResponsive,
                    const std::function<void(qint64, qint64)>& progress)
{
    // Until the switch went through, the stored mode is the one the files are in: a crash or a
    // failure meanwhile must not leave the settings claiming the other.
    const auto keepCurrent = [&] {
        if (settings.Bool(SettingKeys::ZipFolder) != current) {
            settings.SetBool(SettingKeys::ZipFolder, current);
            if (save)
                save();
        }
        return current;
    };
    if (wanted == current)
        return keepCurrent();
    const Dialogs::Answer answer = dialogs
        ? dialogs->Question(owner, Translate(QStringLiteral("This process may take awhile, continue")) + u'?',
                            Dialogs::Buttons::YesNo)
        : Dialogs::Answer::Yes;
    if (answer != Dialogs::Answer::Yes) {
        settings.SetBool(SettingKeys::ZipFolder, current);
        if (save)
            save();
        return current;
    }
    keepCurrent();

    ZipSwitchResult result;
    {
        BusyCursor busy;
        result = SwitchZippedStorage(workingFolder, dataFolderName, wanted, keepResponsive, progress);
    }
    if (!result.Completed()) {
        if (dialogs)
            dialogs->Information(owner, result.error);
        return current;
    }
    settings.SetBool(SettingKeys::ZipFolder, wanted);
    if (save)
        save();
    if (dialogs && !result.leftAlone.isEmpty())
        dialogs->Information(owner, Translate(QStringLiteral("These entries were left as they are:")) + u'\n'
                                        + result.leftAlone.join(u'\n'));
    return wanted;
}
