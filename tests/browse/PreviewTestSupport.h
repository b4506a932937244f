#pragma once

#include "browse/preview/PreviewPane.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QGroupBox>
#include <QListWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

// Web pages under Xvfb can take long to come up.
inline constexpr int kWebTimeoutMs = 20000;

// Qt 6.4's GStreamer player crashes while being made when GStreamer's base plugins are missing,
// as on the test machines; the FFmpeg backend needs nothing more. Called before a test's first
// player, unless a backend was chosen from outside.
inline void PreferFfmpegMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// A program home in a temporary folder: every folder made, default settings, recording dialogs
// and the built-in type pictures.
struct PreviewHome {
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    SettingsStore settings;
    FakeDialogs dialogs;
    TypeImageList typeImages;

    PreviewHome()
    {
        for (const QString& folder : {folders.workingFolder, folders.dataFolder, folders.tempFolder, folders.versionsFolder})
            QDir().mkpath(folder);
    }

    // Writes the bytes to the path, making its folder; returns the path.
    static QString Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }
};

inline ClipboardItem PreviewItem(const QString& caption, int contentType, const QString& content = {})
{
    ClipboardItem item;
    item.ID = 1;
    item.Caption = caption;
    item.ContentType = contentType;
    item.TheContent = content.isEmpty() ? caption + QStringLiteral("\r\n") : content;
    return item;
}

inline QByteArray FixtureBytes(const QString& relativePath)
{
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/") + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PaneHome : PreviewHome {
    PreviewPane pane{folders, settings, &typeImages, &dialogs};

    template <typename T>
    T* Child(const char* name) const
    {
        return pane.findChild<T*>(QString::fromLatin1(name));
    }
    QTextBrowser* Text() const { return Child<QTextBrowser>("mClipboardItemContent"); }
    QTreeWidget* Tree() const { return Child<QTreeWidget>("tvItem"); }
    QGroupBox* VersionsBox() const { return Child<QGroupBox>("gbVersions"); }
    QListWidget* Versions() const { return Child<QListWidget>("lvVersions"); }

    QString Stored(const QString& name, const QByteArray& bytes) const
    {
        return Write(folders.workingFolder + name, bytes);
    }
    void ShowFile(const QString& name, int contentType = ContentTypes::File)
    {
        pane.ShowItem(PreviewItem(name, contentType, QStringLiteral("/home/user/") + name));
    }
    // Text files are read in the background: waits until the one asked for last is shown.
    void WaitForTextFile() const
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !pane.ReadingTextFile(); }, 20000)) << "the text file was not shown";
    }
};

// One line per node: indented by depth, "/" after a node with the folder picture, "+" after an
// expanded one with children.
inline void Describe(const QTreeWidgetItem* node, int depth, QStringList* lines)
{
    QString line = QString(depth * 2, u' ') + node->text(0);
    if (!node->icon(0).isNull())
        line += u'/';
    if (node->childCount() > 0 && node->isExpanded())
        line += u'+';
    *lines << line;
    for (int i = 0; i < node->childCount(); ++i)
        Describe(node->child(i), depth + 1, lines);
}

inline QStringList Describe(const QTreeWidget& tree)
{
    QStringList lines;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        Describe(tree.topLevelItem(i), 0, &lines);
    return lines;
}

inline void MakeProjectFolder(const QString& project)
{
    PreviewHome::Write(project + QStringLiteral("/b.txt"), "b");
    PreviewHome::Write(project + QStringLiteral("/a.txt"), "a");
    PreviewHome::Write(project + QStringLiteral("/zeta/inner/deep.txt"), "deep");
    PreviewHome::Write(project + QStringLiteral("/Alpha/x.txt"), "x");
}

inline const QStringList kProjectTree = {
    QStringLiteral("Project/+"),
    QStringLiteral("  Alpha/+"),
    QStringLiteral("    x.txt"),
    QStringLiteral("  zeta/+"),
    QStringLiteral("    inner/+"),
    QStringLiteral("      deep.txt"),
    QStringLiteral("  a.txt"),
    QStringLiteral("  b.txt"),
};

// Answers every HTTP request on 127.0.0.1 with the response the handler makes for its path, and
// remembers the paths asked for.
class TinyHttpServer {
public:
    using Handler = std::function<QByteArray(const QString& path)>;

    explicit TinyHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            }
        });
    }

    QString Address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const QStringList& RequestedPaths() const { return m_requested; }

    static QByteArray Response(const QByteArray& headers, const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Answer(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = firstLine.size() > 1 ? QString::fromLatin1(firstLine[1]) : QString();
        m_requested << path;
        m_pending.remove(socket);
        socket->write(m_handler(path));
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QStringList m_requested;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
