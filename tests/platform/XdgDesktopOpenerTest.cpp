/*
 * Checks how the program that opens a document is found and how its command line is built.
 * PrivateDesktop points the XDG variables at a temporary folder, the first test fills that folder
 * with desktop entries and MIME lists, and the opener is made only after that. The last test
 * passes Exec lines straight in and needs no files.
 */
#include "platform/x11/XdgDesktopOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the calling test goes on.
void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A private desktop: config and data folders in a temporary folder.
struct PrivateDesktop {
    QTemporaryDir root;
    // Member initialisers run before the constructor body, so these four hold the values from
    // before the change.
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    QByteArray oldConfigDirs = qgetenv("XDG_CONFIG_DIRS");

    PrivateDesktop()
    {
        qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root.path() + QStringLiteral("/system")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root.path() + QStringLiteral("/etc")).toUtf8());
        // The shared MIME database stays the system's: only the applications are private.
        QDir().mkpath(root.path() + QStringLiteral("/system"));
        QFile::link(QStringLiteral("/usr/share/mime"), root.path() + QStringLiteral("/system/mime"));
    }
    ~PrivateDesktop()
    {
        // A variable that was unset comes back set but empty, which the XDG rules treat alike.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_DATA_DIRS", oldDataDirs);
        qputenv("XDG_CONFIG_DIRS", oldConfigDirs);
    }
};

} // namespace

TEST(XdgDesktopOpener, OpenCommandsComeFromMimeAppsAndTheEntriesCache)
{
    PrivateDesktop desktop;
    const QString root = desktop.root.path();
    Write(root + QStringLiteral("/system/applications/editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor --new-window %F\n");
    // No default is written for text/plain, so notes.txt can find its editor only through this
    // cache.
    Write(root + QStringLiteral("/system/applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=editor.desktop;\n");
    Write(root + QStringLiteral("/data/applications/viewer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"/opt/my viewer/bin\" %u\n");
    // The PDF default names an entry that is never written: a default alone must not count as an
    // open command.
    Write(root + QStringLiteral("/config/mimeapps.list"),
          "[Default Applications]\nimage/png=viewer.desktop;\napplication/pdf=gone.desktop;\n");
    Write(root + QStringLiteral("/files/notes.txt"), "hello");
    Write(root + QStringLiteral("/files/shot.png"), "png");
    Write(root + QStringLiteral("/files/paper.pdf"), "%PDF");
    Write(root + QStringLiteral("/files/data.unknownext"), QByteArray("\x00\x01\x02binary", 9));

    XdgDesktopOpener opener;
    EXPECT_TRUE(opener.HasOpenCommand(root + QStringLiteral("/files/notes.txt")));
    EXPECT_TRUE(opener.HasOpenCommand(root + QStringLiteral("/files/shot.png")));
    EXPECT_FALSE(opener.HasOpenCommand(root + QStringLiteral("/files/paper.pdf"))) << "its entry does not exist";
    EXPECT_FALSE(opener.HasOpenCommand(root + QStringLiteral("/files/data.unknownext")));

    EXPECT_EQ(XdgDesktopOpener::DefaultApplication(QStringLiteral("text/plain")), QStringLiteral("editor.desktop"));
    EXPECT_EQ(XdgDesktopOpener::CommandFor(QStringLiteral("editor.desktop"), QStringLiteral("/tmp/a b.txt")),
              (QStringList{QStringLiteral("editor"), QStringLiteral("--new-window"), QStringLiteral("/tmp/a b.txt")}));
    // The quotes around the program go, but the space inside them must not split it into two
    // arguments.
    EXPECT_EQ(XdgDesktopOpener::CommandFor(QStringLiteral("viewer.desktop"), QStringLiteral("/x.png")),
              (QStringList{QStringLiteral("/opt/my viewer/bin"), QStringLiteral("/x.png")}));
}

TEST(XdgDesktopOpener, ExecFieldCodes)
{
    // The file takes the place of %U or %f, and is added at the end when the line has neither, as
    // with "kate -b". %c leaves nothing behind and %% becomes one percent sign.
    struct Case {
        const char* exec;
        QStringList arguments;
    };
    // The space and both kinds of quotes must reach the program unchanged, within one argument.
    const QString file = QStringLiteral("/home/a/it's \"here\".txt");
    const Case cases[] = {
        {"gedit %U", {QStringLiteral("gedit"), file}},
        {"kate -b", {QStringLiteral("kate"), QStringLiteral("-b"), file}},
        {"app --title=%c %f", {QStringLiteral("app"), QStringLiteral("--title="), file}},
        {"app 100%%", {QStringLiteral("app"), QStringLiteral("100%"), file}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgDesktopOpener::ExecArguments(QString::fromUtf8(c.exec), file), c.arguments) << c.exec;
}
