#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

QProcessEnvironment ProgramEnvironment(const QString& userData)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), userData);
    environment.insert(QStringLiteral("TUCKIN_STARTUP_REPORT"), QStringLiteral("1"));
    return environment;
}

QJsonArray ListItems(const QString& home)
{
    QProcess list;
    list.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home, QStringLiteral("list"), QStringLiteral("--json")});
    list.waitForFinished(10000);
    return QJsonDocument::fromJson(list.readAllStandardOutput()).array();
}

// Polls the store as another program would until the condition holds.
bool WaitForItems(const QString& home, const std::function<bool(const QJsonArray&)>& condition, QJsonArray* last)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        *last = ListItems(home);
        if (condition(*last))
            return true;
        QThread::msleep(50);
    }
    return false;
}

QJsonObject ItemWithContent(const QJsonArray& items, const QString& content)
{
    for (const QJsonValue& value : items) {
        if (value.toObject()[QStringLiteral("TheContent")].toString() == content)
            return value.toObject();
    }
    return {};
}

// A copy the way a browser or word processor makes it: several targets at once.
class MultiFormatCopy {
public:
    MultiFormatCopy(const QString& folder, const QList<QPair<QString, QByteArray>>& targets)
    {
        QDir().mkpath(folder);
        QFile list(folder + QStringLiteral("/targets.txt"));
        list.open(QIODevice::WriteOnly);
        for (const auto& [target, bytes] : targets) {
            list.write(target.toUtf8() + '\n');
            QFile file(folder + QLatin1Char('/') + QString(target).replace(QLatin1Char('/'), QStringLiteral("%2F")));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        list.close();
        m_process.start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY), {folder});
        m_process.waitForReadyRead(10000);
    }
    ~MultiFormatCopy()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

// xclip in the foreground (-quiet), as a real program: it serves the selection itself until the
// next copy takes it over, so the server knows it as the owner's process.
class Xclip {
public:
    ~Xclip()
    {
        for (QProcess* process : m_processes) {
            process->kill();
            process->waitForFinished(3000);
            delete process;
        }
    }
    void Copy(const QByteArray& text)
    {
        auto* xclip = new QProcess;
        m_processes << xclip;
        xclip->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                               QStringLiteral("clipboard"), QStringLiteral("-i")});
        xclip->waitForStarted(10000);
        xclip->write(text);
        xclip->waitForBytesWritten(10000);
        xclip->closeWriteChannel();
    }

private:
    QList<QProcess*> m_processes;
};

} // namespace

TEST(CaptureEndToEnd, WhatOtherProgramsCopyEndsUpInTheStore)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir recordings;
    // Whatever an earlier test left on the clipboard is replaced by an empty copy, which the
    // program's first look at the clipboard keeps nothing of.
    auto xclip = std::make_unique<Xclip>();
    xclip->Copy(QByteArray());
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(userData.path()));
    program.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    while (!errors.contains("tuckin: ready") && clock.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
    }
    ASSERT_TRUE(errors.contains("tuckin: ready")) << errors.toStdString();

    QJsonArray items;
    const auto XclipCopy = [&xclip](const QByteArray& text) { xclip->Copy(text); };
    const QString word = QStringLiteral("tuckin-word\r\n");
    XclipCopy("tuckin-word");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, word).isEmpty(); }, &items));
    XclipCopy("tuckin-word");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) {
        return ItemWithContent(a, word)[QStringLiteral("TimesUsed")].toInt() == 2;
    }, &items));
    XclipCopy("https://example.org/page");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("https://example.org/page\r\n")).isEmpty(); }, &items));
    XclipCopy("Ann <ann@example.org>");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("Ann <ann@example.org>\r\n")).isEmpty(); }, &items));

    {
        MultiFormatCopy browser(recordings.path() + QStringLiteral("/html"),
                                {{QStringLiteral("text/html"), "<meta charset=\"utf-8\"><p>Hello <b>HTML</b> world</p>"},
                                 {QStringLiteral("text/plain;charset=utf-8"), "Hello HTML world"},
                                 {QStringLiteral("text/x-moz-url-priv"), QByteArray("h\0t\0t\0p\0:\0/\0/\0s\0i\0t\0e\0/\0", 24)}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
            for (const QJsonValue& v : a)
                if (v.toObject()[QStringLiteral("ContentType")].toInt() == 5)
                    return true;
            return false;
        }, &items));
    }
    {
        MultiFormatCopy writer(recordings.path() + QStringLiteral("/rtf"),
                               {{QStringLiteral("text/plain;charset=utf-8"), "Rich words\nline two"},
                                {QStringLiteral("text/rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\b Rich\\b0  words\\par line two\\par}"}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
            for (const QJsonValue& v : a)
                if (v.toObject()[QStringLiteral("ContentType")].toInt() == 6)
                    return true;
            return false;
        }, &items));
    }
    {
        MultiFormatCopy secret(recordings.path() + QStringLiteral("/secret"),
                               {{QStringLiteral("text/plain;charset=utf-8"), "hunter2"},
                                {QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
        QThread::msleep(300);
    }
    // A last copy proves the secret one was handled before it.
    XclipCopy("after the secret");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("after the secret\r\n")).isEmpty(); }, &items));

    struct Expected {
        int contentType;
        QString caption;
        int timesUsed;
    };
    const QList<Expected> expected{
        {0, QStringLiteral("tuckin-word"), 2},
        {4, QStringLiteral("https://tuck.in/faq.html"), 0}, // the seed item after the first capture
        {4, QStringLiteral("https://example.org/page"), 1},
        {4, QStringLiteral("Ann <ann@example.org>"), 1},
        {5, QStringLiteral("Hello HTML world"), 1},
        {6, QStringLiteral("Rich words"), 1},
        {0, QStringLiteral("after the secret"), 1},
    };
    ASSERT_EQ(items.size(), expected.size()) << QJsonDocument(items).toJson().toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        EXPECT_EQ(item[QStringLiteral("ContentType")].toInt(), expected[i].contentType) << i;
        EXPECT_EQ(item[QStringLiteral("Caption")].toString(), expected[i].caption) << i;
        EXPECT_EQ(item[QStringLiteral("TimesUsed")].toInt(), expected[i].timesUsed) << i;
    }
    EXPECT_EQ(items[4].toObject()[QStringLiteral("CopiedFrom")].toString(), QStringLiteral("http://site/"));
    EXPECT_EQ(items[0].toObject()[QStringLiteral("ApplicationName")].toString(), QStringLiteral("xclip"));
    for (const QJsonValue& value : items)
        EXPECT_FALSE(value.toObject()[QStringLiteral("TheContent")].toString().contains(QStringLiteral("hunter2")));

    // The copying program exits: its copy stays pasteable, put back by the keeper.
    xclip.reset();
    QByteArray pasted;
    for (QElapsedTimer waited; !waited.isValid() || (pasted != "after the secret" && waited.elapsed() < 10000);) {
        if (!waited.isValid())
            waited.start();
        QProcess paste;
        paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        paste.waitForFinished(5000);
        pasted = paste.readAllStandardOutput();
        if (pasted != "after the secret")
            QThread::msleep(100);
    }
    EXPECT_EQ(pasted, QByteArray("after the secret"));
    const QJsonArray after = ListItems(home.path());
    EXPECT_EQ(after.size(), items.size()) << "putting it back is no new copy";
    EXPECT_EQ(ItemWithContent(after, QStringLiteral("after the secret\r\n"))[QStringLiteral("TimesUsed")].toInt(), 1);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}
