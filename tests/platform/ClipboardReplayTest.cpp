/*
 * Has a separate process, the clipboard_replay helper, offer clipboard contents and checks what
 * X11Clipboard reads from them. A copy is a folder with targets.txt and one file for each target,
 * either a recording from the fixtures or one put together by WriteRecording. A test starts the
 * helper, waits for the change it causes, reads, and calls ContentHandled before it waits for the
 * next change. The fixture serves the tests in which copies overlap or the owner exits; the last
 * test walks through several recordings and also checks which targets were requested. Without X11
 * or the helper the tests are skipped.
 */
#include "platform/x11/X11Clipboard.h"

#include "platform/HtmlBlockExpectations.h"
#include "platform/X11TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The helper that offers a recorded copy on the clipboard: built with the tests, or named by
// the environment when run by hand.
QString ReplayProgram()
{
#ifdef TUCKIN_CLIPBOARD_REPLAY
    return QStringLiteral(TUCKIN_CLIPBOARD_REPLAY);
#else
    // Empty when the variable is not set, which the tests take as a reason to skip.
    return qEnvironmentVariable("TUCKIN_CLIPBOARD_REPLAY");
#endif
}

// TUCKIN_FIXTURES_DIR has to be a string literal, since the compiler joins it to the literal
// behind it.
QString RecordingFolder(const char* name)
{
    return QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/") + QString::fromLatin1(name);
}

// The file name is the target's name with a slash written as %2F, such as text%2Fhtml. A missing
// file is recorded as a failure, and the test goes on with empty bytes.
QByteArray RecordedTarget(const char* name, const char* fileName)
{
    QFile file(RecordingFolder(name) + QLatin1Char('/') + QString::fromLatin1(fileName));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing " << file.fileName().toStdString();
    return file.readAll();
}

// Bytes without a NUL come back unchanged; otherwise the NUL and all behind it are dropped.
QByteArray UpToNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// A copy of our own making, in the recordings' layout: targets.txt, then one file per target.
QString WriteRecording(const QTemporaryDir& folder, const char* name,
                       const QList<std::pair<QString, QByteArray>>& targets)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    // TARGETS heads the list but gets no file of its own.
    QByteArray list = "TARGETS\n";
    for (const auto& [target, bytes] : targets) {
        list += target.toLatin1() + '\n';
        // A slash can't be part of a file name, so text/html is stored as text%2Fhtml. The
        // replacement works on a copy, because the list is const and its name is still the
        // target's real one.
        QFile file(path + QLatin1Char('/') + QString(target).replace(QLatin1Char('/'), QLatin1String("%2F")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
    }
    QFile listFile(path + QStringLiteral("/targets.txt"));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        ADD_FAILURE() << "cannot write " << listFile.fileName().toStdString();
    return path;
}

// Pictures compared pixel by pixel, whatever format they were stored in.
bool SamePicture(const QImage& actual, const QImage& expected)
{
    // A null picture is refused first; otherwise two that both failed to load would count as
    // equal. Format_RGB32 has no alpha channel, so transparency is left out of the comparison.
    return !actual.isNull() && actual.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32);
}

// Keeps one clipboard, a spy on its changes and the helper processes for a test. The clipboard and
// the spy are optional because SetUp may skip before it creates them.
class ReplayedCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningOnX11())
            GTEST_SKIP() << kNoX11Message;
        m_program = ReplayProgram();
        if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable())
            GTEST_SKIP() << "clipboard_replay is not built (set TUCKIN_CLIPBOARD_REPLAY to run it by hand)";
        m_clipboard.emplace();
        // Never cleared, so the tests wait for running totals: 1 for the first copy, 2 for the
        // next change.
        m_changes.emplace(&*m_clipboard, &Clipboard::changed);
        m_clipboard->ContentHandled(); // what was there at the start
    }

    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped, and then there is no clipboard.
        if (m_clipboard) {
            m_clipboard->ContentHandled();
            // Takes the clipboard over, so no helper is left as its owner when the processes are
            // ended.
            m_clipboard->WriteText(QStringLiteral("end of test"));
        }
        m_peers.EndAll();
    }

    // The first copy is kept, its owner ends, and the kept copy is put back on the clipboard.
    void KeepItWhileItsOwnerExits(QProcess& owner)
    {
        // Has to happen while the owner still runs: on X11 the data stays with the owner and is
        // fetched from it on request.
        m_clipboard->KeepContentForRestore();

        m_clipboard->ContentHandled();
        owner.terminate();
        ASSERT_TRUE(WaitForExit(owner));
        // The copy itself was change 1, the owner's exit is 2 and the restored content 3. These
        // totals hold only if the caller has seen exactly one change before.
        ASSERT_TRUE(WaitForSignals(*m_changes, 2));
        // Shows that the copy was really gone, so what is read later can only come from the
        // restore.
        ASSERT_TRUE(m_clipboard->IsEmpty());

        m_clipboard->ContentHandled();
        ASSERT_TRUE(m_clipboard->RestoreKeptContent());
        ASSERT_TRUE(WaitForSignals(*m_changes, 3));
        EXPECT_TRUE(m_clipboard->OwnsContent());
    }

    // Waits for the next content at hand, which the clipboard_replay helper owns.
    void NextCopy(int count)
    {
        // The count is the total since SetUp. A failed ASSERT leaves only this function, which is
        // why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitForSignals(*m_changes, count)) << "no copy came";
        EXPECT_EQ(m_clipboard->OwnerExecutableName(), QStringLiteral("clipboard_replay"));
    }

    QString m_program;
    std::optional<X11Clipboard> m_clipboard;
    std::optional<QSignalSpy> m_changes;
    PeerProcesses m_peers;
    QTemporaryDir m_folder;
};

TEST_F(ReplayedCopiesTest, TwoCopiesMillisecondsApartKeepTheirOwnFormats)
{
    // The second copy takes over the moment the reader asks the first for its HTML, before it
    // gets to the first copy's picture.
    const QString second = WriteRecording(m_folder, "second",
                                          {{QStringLiteral("UTF8_STRING"), "second copy"},
                                           {QStringLiteral("text/html"), "<b>second</b>"},
                                           {QStringLiteral("text/rtf"), "{\\rtf1 second}"},
                                           {QStringLiteral("image/png"), Png(SamplePicture())}});
    m_peers.Start(m_program, {RecordingFolder("calc-cells"), QStringLiteral("--switch-on"), QStringLiteral("text/html"), second});

    ASSERT_NO_FATAL_FAILURE(NextCopy(1));
    EXPECT_EQ(m_clipboard->ReadText(), QString::fromUtf8(RecordedTarget("calc-cells", "UTF8_STRING")));
    ASSERT_TRUE(m_clipboard->HasHtml());
    EXPECT_TRUE(HtmlClipboardFragment(m_clipboard->ReadHtmlBlock()).startsWith("\n<table"));
    // Targets asked for before the hand-over may still have come from the first copy; none
    // of the second copy's bytes is taken for the first's.
    if (m_clipboard->HasRtf()) {
        EXPECT_EQ(m_clipboard->ReadRtf(), RecordedTarget("calc-cells", "text%2Frtf"));
    }
    if (m_clipboard->HasPicture()) {
        EXPECT_TRUE(SamePicture(m_clipboard->ReadPicture(), QImage::fromData(RecordedTarget("calc-cells", "image%2Fpng"))));
    } else {
        // What HasPicture denies, ReadPicture must not deliver.
        EXPECT_TRUE(m_clipboard->ReadPicture().isNull());
    }

    // Up to here the reads had to answer for the first copy, though the second already owned the
    // clipboard. Only now is the second expected as change 2.
    m_clipboard->ContentHandled();
    ASSERT_NO_FATAL_FAILURE(NextCopy(2));
    EXPECT_EQ(m_clipboard->ReadText(), QStringLiteral("second copy"));
    EXPECT_EQ(HtmlClipboardFragment(m_clipboard->ReadHtmlBlock()), "<b>second</b>");
    EXPECT_EQ(m_clipboard->ReadRtf(), "{\\rtf1 second}");
    ASSERT_TRUE(m_clipboard->HasPicture());
    EXPECT_TRUE(SamePicture(m_clipboard->ReadPicture(), SamplePicture()));
}

TEST_F(ReplayedCopiesTest, ALargeCopyIsReadToItsEndWhenTheNextComesMidway)
{
    // 2 MB of HTML in 64 KB pieces; a small text is copied as soon as the HTML is asked for.
    const QByteArray html = NumberedLines(2 * 1024 * 1024, "<p>line", "</p>\n");
    const QString large = WriteRecording(m_folder, "large", {{QStringLiteral("text/html"), html}});
    const QString small = WriteRecording(m_folder, "small", {{QStringLiteral("UTF8_STRING"), "small text"}});
    // At 65536 bytes a piece, 2 MB take about 32 pieces, so most of the transfer is still to come
    // when the small text takes over.
    QProcess& replay = m_peers.Start(m_program, {QStringLiteral("--chunk"), QStringLiteral("65536"), large,
                                                 QStringLiteral("--switch-on"), QStringLiteral("text/html"), small});

    ASSERT_NO_FATAL_FAILURE(NextCopy(1));
    ASSERT_TRUE(m_clipboard->HasHtml());
    ExpectSameBytes(HtmlClipboardFragment(m_clipboard->ReadHtmlBlock()), html);
    // The first copy offers HTML only; any text seen here would belong to the copy that came after
    // it.
    EXPECT_FALSE(m_clipboard->HasText());

    m_clipboard->ContentHandled();
    ASSERT_NO_FATAL_FAILURE(NextCopy(2));
    EXPECT_EQ(m_clipboard->ReadText(), QStringLiteral("small text"));
    EXPECT_FALSE(m_clipboard->HasHtml());

    // Every transfer came to its end: taking the clipboard ends the helper.
    m_clipboard->ContentHandled();
    m_clipboard->WriteText(QStringLiteral("taken back"));
    ASSERT_TRUE(WaitForExit(replay));
    EXPECT_EQ(replay.exitCode(), 0);
}

TEST_F(ReplayedCopiesTest, TheLastCopyStaysWithEveryFormatWhenItsOwnerExits)
{
    QProcess& replay = m_peers.Start(m_program, {RecordingFolder("calc-cells")});
    ASSERT_NO_FATAL_FAILURE(NextCopy(1));
    ASSERT_TRUE(m_clipboard->HasPicture());
    ASSERT_NO_FATAL_FAILURE(KeepItWhileItsOwnerExits(replay));
    const QByteArray text = RecordedTarget("calc-cells", "UTF8_STRING");
    // xclip is a process of its own, so it gets what X11Clipboard now serves as the owner, under
    // the same target names as the recording.
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("UTF8_STRING")), text);
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("text/plain;charset=utf-8")), text);
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("text/html")), RecordedTarget("calc-cells", "text%2Fhtml"));
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("text/rtf")), RecordedTarget("calc-cells", "text%2Frtf"));
    const QImage recorded = QImage::fromData(RecordedTarget("calc-cells", "image%2Fpng"));
    // Makes sure that the recorded picture itself could be loaded before it serves as the measure.
    ASSERT_EQ(recorded.size(), QSize(178, 53));
    EXPECT_TRUE(SamePicture(QImage::fromData(ReadClipboardWithXclip(QStringLiteral("image/png")), "PNG"), recorded));
}

TEST_F(ReplayedCopiesTest, ACutOfFilesStaysACutWhenItsOwnerExits)
{
    // A file manager's cut: the list of files twice, and only the second form says "cut".
    const QList<std::pair<QString, QByteArray>> targets = {
        {QStringLiteral("x-special/gnome-copied-files"), "cut\nfile:///tmp/tuckin%20cut/a.txt\nfile:///tmp/b.txt"},
        {QStringLiteral("text/uri-list"), "file:///tmp/tuckin%20cut/a.txt\r\nfile:///tmp/b.txt\r\n"},
        {QStringLiteral("UTF8_STRING"), "/tmp/tuckin cut/a.txt\n/tmp/b.txt"},
    };
    QProcess& replay = m_peers.Start(m_program, {WriteRecording(m_folder, "cut", targets)});
    ASSERT_NO_FATAL_FAILURE(NextCopy(1));
    ASSERT_TRUE(m_clipboard->HasFileList());
    ASSERT_NO_FATAL_FAILURE(KeepItWhileItsOwnerExits(replay));
    const QList<QByteArray> offered = ReadClipboardWithXclip(QStringLiteral("TARGETS")).split('\n');
    // The bytes have to match exactly for each target. The x-special/gnome-copied-files entry
    // begins with the word "cut", while text/uri-list holds nothing but the addresses, so losing
    // the former would turn the cut into a copy.
    for (const auto& [target, bytes] : targets) {
        EXPECT_TRUE(offered.contains(target.toLatin1())) << target.toStdString();
        EXPECT_EQ(ReadClipboardWithXclip(target), bytes) << target.toStdString();
    }
}

struct ReplayCase {
    const char* recording;
    QString sourceUrl;
    QByteArray fragmentStart;
    bool hasRtf;
    // A default QSize is -1 by -1 and so invalid, which stands for a recording without a picture.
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
    clipboard.ContentHandled(); // what was there at the start
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.recording);
        PeerProcesses peers;
        // The clipboard and the spy are shared by all rows, so each row counts from where the one
        // before it stopped.
        const int before = int(changes.count());
        QProcess& replay = peers.Start(program, {RecordingFolder(c.recording)});
        QByteArray output;
        // Waits for three things together: the helper has reported that it is ready, a change has
        // come since this row began, and the owner is the helper. The output is gathered piece by
        // piece, since each read returns only what is new.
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
            // Compared up to the first NUL only, as ReadRtf is not expected to return what a
            // recording holds from there on.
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
        clipboard.ContentHandled();
        // Taken just before the write, so the wait below is for the change that the write causes.
        const int beforeWrite = int(changes.count());
        clipboard.WriteText(QStringLiteral("taken back"));
        ASSERT_TRUE(WaitForSignals(changes, beforeWrite + 1));
        EXPECT_TRUE(clipboard.OwnsContent());
        clipboard.ContentHandled();
        ASSERT_TRUE(WaitForExit(replay));
        EXPECT_EQ(replay.exitCode(), 0);
        // After the exit no more output can come, so together with the pieces read while waiting
        // this is all the helper said.
        output += replay.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("request ")) {
                // The prefix "request " is 8 characters long, so mid(8) leaves the target's name.
                // The set says what may be asked for, not what must be.
                EXPECT_TRUE(allowedRequests.contains(line.mid(8))) << line.toStdString();
            }
        }
    }
}

} // namespace
