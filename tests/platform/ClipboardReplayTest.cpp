#include "platform/x11/X11Clipboard.h"

#include "platform/HtmlBlockExpectations.h"
#include "platform/X11TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The helper that offers a recorded copy on the clipboard: built with the tests, or named by
// the environment when run by hand.
QString ReplayProgram()
{
#ifdef TUCKIN_CLIPBOARD_REPLAY
    return QStringLiteral(TUCKIN_CLIPBOARD_REPLAY);
#else
    return qEnvironmentVariable("TUCKIN_CLIPBOARD_REPLAY");
#endif
}

QString RecordingFolder(const char* name)
{
    return QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/") + QString::fromLatin1(name);
}

QByteArray RecordedTarget(const char* name, const char* fileName)
{
    QFile file(RecordingFolder(name) + QLatin1Char('/') + QString::fromLatin1(fileName));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing " << file.fileName().toStdString();
    return file.readAll();
}

QByteArray UpToNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

struct ReplayCase {
    const char* recording;
    QString sourceUrl;
    QByteArray fragmentStart;
    bool hasRtf;
    QSize pictureSize;
};

TEST(ClipboardReplayTest, ReadsRecordedCopiesOfRealPrograms)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    const QString program = ReplayProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        GTEST_SKIP() << "clipboard_replay is not built (set TUCKIN_CLIPBOARD_REPLAY to run it by hand)";

    // Everything the reads below may ask for; the large office targets are never among them.
    // The secret hint is asked for with the list of targets, offered or not.
    const QSet<QByteArray> allowedRequests = {"TARGETS", "text/plain;charset=utf-8", "UTF8_STRING",
                                              "text/html", "text/x-moz-url-priv", "text/rtf", "image/png",
                                              "x-kde-passwordManagerHint"};
    const ReplayCase cases[] = {
        {"firefox-page-selection", QStringLiteral("file:///home/u/docs/src/page.html"),
         "<meta http-equiv=\"content-type\"", false, {}},
        {"writer-rich-selection", {}, "<h1 class=\"western\">", true, {}},
        {"calc-cells", {}, "\n<table", true, {178, 53}},
    };
    X11Clipboard clipboard;
    QSignalSpy changes(&clipboard, &Clipboard::changed);
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.recording);
        PeerProcesses peers;
        const int before = int(changes.count());
        QProcess& replay = peers.Start(program, {RecordingFolder(c.recording)});
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            output += replay.readAllStandardOutput();
            return output.startsWith("ready\n") && changes.count() > before
                && clipboard.OwnerExecutableName() == QLatin1String("clipboard_replay");
        }, kPeerTimeoutMs)) << output.toStdString();

        EXPECT_EQ(clipboard.OwnerExecutableName(), QStringLiteral("clipboard_replay"));
        EXPECT_FALSE(clipboard.IsEmpty());
        EXPECT_TRUE(clipboard.HasText());
        EXPECT_EQ(clipboard.ReadText(), QString::fromUtf8(RecordedTarget(c.recording, "UTF8_STRING")));
        EXPECT_TRUE(clipboard.HasHtml());
        const QByteArray block = clipboard.ReadHtmlBlock();
        EXPECT_TRUE(IsWellFormedHtmlClipboardBlock(block));
        EXPECT_EQ(ParseHtmlBlockHeader(block).sourceUrl, c.sourceUrl);
        EXPECT_TRUE(HtmlClipboardFragment(block).startsWith(c.fragmentStart));
        EXPECT_EQ(clipboard.HasRtf(), c.hasRtf);
        if (c.hasRtf) {
            EXPECT_EQ(clipboard.ReadRtf(), UpToNul(RecordedTarget(c.recording, "text%2Frtf")));
        }
        EXPECT_EQ(clipboard.HasPicture(), c.pictureSize.isValid());
        if (c.pictureSize.isValid()) {
            EXPECT_EQ(clipboard.ReadPicture().size(), c.pictureSize);
        } else {
            EXPECT_TRUE(clipboard.ReadPicture().isNull());
        }
        EXPECT_FALSE(clipboard.HasFileList());
        EXPECT_FALSE(clipboard.IsSecret());

        // Taking the clipboard ends the helper, which then has told every request it answered.
        clipboard.WriteText(QStringLiteral("taken back"));
        ASSERT_TRUE(WaitForExit(replay));
        EXPECT_EQ(replay.exitCode(), 0);
        output += replay.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("request ")) {
                EXPECT_TRUE(allowedRequests.contains(line.mid(8))) << line.toStdString();
            }
        }
    }
}

} // namespace
