#include "capture/FileVersions.h"

#include "common/FileUtils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The number of a version file of that stored name, or -1 when the file is not one.
qint64 VersionNumber(const QString& fileName, const QString& storedName)
{
    const qsizetype prefix = fileName.size() - storedName.size() - 1;
    if (prefix <= 0 || !fileName.endsWith(storedName) || fileName.at(prefix) != u';')
        return -1;
    bool ok = false;
    const QStringView digits = QStringView(fileName).left(prefix);
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    const qint64 number = digits.toLongLong(&ok);
    return ok ? number : -1;
}

std::vector<std::pair<qint64, QString>> NumberedVersions(const QString& versionsFolder, const QString& storedName)
{
    std::vector<std::pair<qint64, QString>> versions;
    if (storedName.isEmpty())
        return versions;
    const QStringList names = QDir(versionsFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const qint64 number = VersionNumber(name, storedName);
        if (number >= 0)
            versions.emplace_back(number, name);
    }
    std::sort(versions.begin(), versions.end());
    return versions;
}

QString VersionName(qint64 number, const QString& storedName)
{
    return QString::number(number) + u';' + storedName;
}

bool SystemFail(QString* error, const QString& why)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(why, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool RemoveVersion(const QString& path, QString* error)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return SystemFail(error, QStringLiteral("cannot delete %1").arg(path));
    return true;
}

// Replaces whatever version stands at to.
bool MoveVersion(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return SystemFail(error, QStringLiteral("cannot rename %1 to %2").arg(from, to));
    return true;
}

} // namespace

QStringList ListVersions(const QString& versionsFolder, const QString& storedName)
{
    QStringList names;
    for (const auto& [number, name] : NumberedVersions(versionsFolder, storedName))
        names << name;
    return names;
}

bool RotateVersions(const QString& versionsFolder, const QString& storedName, const QString& currentCopy,
                    int keep, QString* error)
{
    const QString folder = WithTrailingSlash(versionsFolder);
    auto versions = NumberedVersions(folder, storedName);
    if (keep < 2) {
        for (const auto& [number, name] : versions) {
            if (!RemoveVersion(folder + name, error))
                return false;
        }
        return true;
    }
    QDir().mkpath(folder);
    // The newest earlier copy is made under a scratch name before any version moves: a copy that
    // fails (a full disk) leaves every version as it was. What follows are renames and deletions.
    QString staged;
    // A stored copy removed by hand leaves nothing to keep.
    if (!currentCopy.isEmpty() && FileSizeKB(currentCopy) >= 0) {
        staged = FreeScratchPath(folder, QStringLiteral(".part"));
        if (!CopyFileNoFollow(currentCopy, staged, error, CopyMode::Private)) {
            ::unlink(QFile::encodeName(staged).constData());
            return false;
        }
    }
    const auto dropStaged = [&staged] {
        if (!staged.isEmpty())
            ::unlink(QFile::encodeName(staged).constData());
    };
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const auto& [number, name] = *it;
        if (number >= keep - 2) {
            if (!RemoveVersion(folder + name, error)) {
                dropStaged();
                return false;
            }
        } else if (!MoveVersion(folder + name, folder + VersionName(number + 1, storedName), error)) {
            dropStaged();
            return false;
        }
    }
    if (staged.isEmpty())
        return true;
    if (!MoveVersion(staged, folder + VersionName(0, storedName), error)) {
        dropStaged();
        return false;
    }
    return true;
}
