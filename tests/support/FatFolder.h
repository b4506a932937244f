#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A folder on a FAT file system, as on a USB stick: names that differ only in letter case name
// the same file there. A small image is made with mkfs.vfat and mounted through FUSE (fusefat),
// which needs no kernel driver; the folder goes away with the object. When the tools or FUSE
// are missing, Path() is empty and Why() says what is missing.
class FatFolder {
public:
    FatFolder()
    {
        const QString mkfs = Tool(QStringLiteral("mkfs.vfat"));
        const QString fusefat = Tool(QStringLiteral("fusefat"));
        if (mkfs.isEmpty() || fusefat.isEmpty()) {
            m_why = QStringLiteral("mkfs.vfat and fusefat are needed (Debian: dosfstools, fusefat)");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_why = QStringLiteral("no /dev/fuse to mount a FAT image through");
            return;
        }
        const QString image = m_scratch.path() + QStringLiteral("/fat.img");
        const QString mount = m_scratch.path() + QStringLiteral("/mnt");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024) || !QDir().mkpath(mount)) {
            m_why = QStringLiteral("cannot make the image");
            return;
        }
        file.close();
        if (!Run(mkfs, {QStringLiteral("-n"), QStringLiteral("STICK"), image}, &m_why))
            return;
        // rw+ opens the image for writing; without it fusefat mounts it read-only.
        if (!Run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, mount}, &m_why))
            return;
        m_mount = mount;
        // Mounted is only what behaves as FAT: one name, two spellings.
        QFile probe(mount + QStringLiteral("/probe.txt"));
        if (!probe.open(QIODevice::WriteOnly) || !QFile::exists(mount + QStringLiteral("/PROBE.TXT"))) {
            m_why = QStringLiteral("the mounted image does not behave as FAT");
            Unmount();
            return;
        }
        probe.close();
        probe.remove();
        m_path = mount + QLatin1Char('/');
    }
    ~FatFolder() { Unmount(); }
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    // The mounted folder, ending in "/"; empty when none could be mounted.
    const QString& Path() const { return m_path; }
    const QString& Why() const { return m_why; }

private:
    static QString Tool(const QString& name)
    {
        QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return found;
    }

    static bool Run(const QString& program, const QStringList& arguments, QString* why)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *why = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
            process.kill();
            process.waitForFinished();
            return false;
        }
        return true;
    }

    void Unmount()
    {
        if (m_mount.isEmpty())
            return;
        QString ignored;
        const QString fusermount = Tool(QStringLiteral("fusermount"));
        if (fusermount.isEmpty() || !Run(fusermount, {QStringLiteral("-u"), m_mount}, &ignored))
            Run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount}, &ignored);
        m_mount.clear();
        m_path.clear();
    }

    QTemporaryDir m_scratch;
    QString m_mount;
    QString m_path;
    QString m_why;
};
