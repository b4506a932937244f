#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The libraries a file names in its dynamic section (readelf -d, NEEDED entries).
QStringList NeededLibraries(const QString& path)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), path});
    if (!readelf.waitForFinished(60000) || readelf.exitCode() != 0)
        return {};
    QStringList needed;
    const QRegularExpression entry(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    auto matches = entry.globalMatch(QString::fromLocal8Bit(readelf.readAllStandardOutput()));
    while (matches.hasNext())
        needed << matches.next().captured(1);
    return needed;
}

// Every library the dynamic loader brings in with the file, named as ldd names them.
QStringList LoadedLibraries(const QString& path)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {path});
    if (!ldd.waitForFinished(60000) || ldd.exitCode() != 0)
        return {};
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.trimmed().section(u' ', 0, 0);
    return names;
}

QStringList Matching(const QStringList& libraries, const QString& part)
{
    return libraries.filter(part, Qt::CaseInsensitive);
}

} // namespace

// The program starts without Qt WebEngine and Qt Multimedia; the modules opened on first use
// carry them.
TEST(ExecutableLinks, TheProgramLeavesWebEngineAndMultimediaToItsModules)
{
    const QString program = QStringLiteral(TUCKIN_EXECUTABLE);
    const QStringList needed = NeededLibraries(program);
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets.so.6")))
        << "readelf gave no usable list: " << needed.join(u' ').toStdString();
    const QStringList loaded = LoadedLibraries(program);
    ASSERT_TRUE(Matching(loaded, QStringLiteral("libQt6Core")).size() == 1) << loaded.join(u' ').toStdString();
    for (const char* heavy : {"WebEngine", "Multimedia", "Quick", "tuckin_"}) {
        SCOPED_TRACE(heavy);
        EXPECT_EQ(Matching(needed, QString::fromLatin1(heavy)), QStringList());
        EXPECT_EQ(Matching(loaded, QString::fromLatin1(heavy)), QStringList());
    }

    struct Module {
        const char* path;
        const char* carries;
    };
    const Module modules[] = {
        {TUCKIN_WEB_MODULE, "libQt6WebEngineWidgets.so"},
        {TUCKIN_WEB_MODULE, "libQt6MultimediaWidgets.so"},
        {TUCKIN_SOUND_MODULE, "libQt6Multimedia.so"},
    };
    for (const Module& module : modules) {
        SCOPED_TRACE(module.path);
        const QString path = QString::fromUtf8(module.path);
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).path(), QFileInfo(program).path()) << "the build tree keeps modules beside the program";
        EXPECT_EQ(Matching(NeededLibraries(path), QString::fromLatin1(module.carries)).size(), 1);
    }
}
