#pragma once

// A small file system of its own for tests of a full or read-only disk: a tmpfs mounted on a
// folder of the test, taken away again (lazily, so an open file cannot keep it) when the test
// ends. Mounting needs root or CAP_SYS_ADMIN; without them Mounted() is false and the test
// skips itself.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>

class TmpfsMount {
public:
    TmpfsMount(const QString& folder, qint64 bytes)
        : m_folder(QDir::cleanPath(folder))
    {
        QDir().mkpath(m_folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Why() const { return "cannot mount a tmpfs here (" + m_why + ")"; }
    const QString& Folder() const { return m_folder; }

    // Read-only from now on, or writable again.
    bool SetReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, nullptr) == 0;
    }

    // Fills the file system with one file until at most `leave` bytes are free.
    bool Fill(const QString& name, qint64 leave = 0)
    {
        QFile filler(m_folder + QLatin1Char('/') + name);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (FreeBytes() > leave) {
            if (filler.write(page) <= 0)
                break;
        }
        return FreeBytes() <= leave;
    }

    qint64 FreeBytes() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_folder).constData(), &info) != 0)
            return -1;
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    }

private:
    QString m_folder;
    bool m_mounted = false;
    std::string m_why;
};
