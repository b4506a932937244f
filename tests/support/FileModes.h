#pragma once

// Permission bits of files and folders as tests set and check them.

#include "common/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The permission bits of a path itself (a link as the link); -1 when it is missing.
inline int ModeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

inline bool SetMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

// A file with the bytes and mode, as an earlier version or another program left it.
inline void MakeFileWithMode(const QString& path, int mode, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_TRUE(SetMode(path, mode)) << path.toStdString();
}

// The umask the program runs with (077), with the user's own umask handed over as main() does;
// both are put back when it goes.
class ProgramUmask {
public:
    explicit ProgramUmask(mode_t userUmask = 022)
        : m_previous(::umask(077))
    {
        RememberUserUmask(userUmask);
    }
    ~ProgramUmask()
    {
        ::umask(m_previous);
        RememberUserUmask(022);
    }
    ProgramUmask(const ProgramUmask&) = delete;
    ProgramUmask& operator=(const ProgramUmask&) = delete;

private:
    mode_t m_previous;
};
