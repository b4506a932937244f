/*
 * Picks the local paths out of dropped addresses, hands them to the watcher's file capture and
 * gathers the outcome in one Result. The list result is declared outside the try block, so what
 * was counted before a failed copy is still reported.
 */
#include "capture/DroppedFiles.h"

#include "capture/ClipboardWatcher.h"
#include "capture/ItemCapture.h"

#include <QDir>
#include <QMimeData>
#include <QSysInfo>

QStringList DroppedFiles::LocalPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            continue;
        // File managers name this machine either not at all, as localhost, or by its name.
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
            && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
            continue;
        const QString path = url.path(QUrl::FullyDecoded);
        if (!QDir::isAbsolutePath(path))
            continue;
        paths << path;
    }
    return paths;
}

QStringList DroppedFiles::LocalPaths(const QMimeData& data)
{
    return data.hasUrls() ? LocalPaths(data.urls()) : QStringList();
}

DroppedFiles::Result DroppedFiles::Capture(ClipboardWatcher& watcher, const QStringList& paths)
{
    Result result;
    FileCapture::ListResult list;
    try {
        watcher.Files().CaptureFileList(paths, false, {}, &list);
    } catch (const CaptureError& error) {
        // The failed path counts as the last one, so no item is touched below, though earlier
        // paths stay stored.
        list.lastStored = false;
        result.error = error.Message();
    }
    result.stored = list.stored;
    result.lastStored = list.lastStored;
    if (!list.refused.isEmpty())
        result.notice = FileCapture::LineBreakNotice(list.refused);
    if (result.lastStored)
        watcher.TouchCurrentItem(false);
    return result;
}
