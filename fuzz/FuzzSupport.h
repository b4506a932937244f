#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What the targets share: the input as bytes, and one temporary folder per process that every
// file a target writes goes into, emptied between inputs so no input sees another's files.
inline QByteArray InputBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The folder's path with a trailing slash; the process stops when there is none to work in.
inline const QString& ScratchFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        if (!folder.isValid())
            std::abort();
        return folder.path() + QLatin1Char('/');
    }();
    return path;
}

// An empty sub-folder of the scratch folder, made afresh.
inline QString FreshFolder(const QString& name)
{
    QDir dir(ScratchFolder() + name);
    dir.removeRecursively();
    if (!QDir().mkpath(dir.path()))
        std::abort();
    return dir.path() + QLatin1Char('/');
}

inline void WriteScratchFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// A broken promise of the code under test: stop so the fuzzer keeps the input.
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) \
            __builtin_trap(); \
    } while (false)
