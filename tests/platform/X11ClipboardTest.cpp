#include "platform/x11/X11Clipboard.h"

#include "platform/HtmlBlockExpectations.h"
#include "platform/X11TestSupport.h"
#include "platform/x11/X11Support.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringEncoder>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

void ExpectSamplePicture(const QImage& picture)
{
    ASSERT_EQ(picture.size(), QSize(5, 3));
    EXPECT_EQ(picture.pixelColor(4, 2), QColor(200, 0, 0));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(10, 20, 30));
}

QString OwnExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningOnX11())
            GTEST_SKIP() << kNoX11Message;
        // What the clipboard held at the start is the first content at hand.
        m_clipboard.ContentHandled();
    }

    void TearDown() override
    {
        // Taking the clipboard back ends xclip without a change signal for its exit, which would
        // otherwise reach the next test run in this process.
        if (RunningOnX11())
            m_clipboard.WriteText(QStringLiteral("end of test"));
        m_peers.EndAll();
    }

    // Another program copies: xclip owns the clipboard with the bytes under the target. Returns
    // once the clipboard reported the change and offers the target.
    void OtherProgramCopies(const QByteArray& bytes, const QString& target = {})
    {
        m_clipboard.ContentHandled(); // the copy before is done with
        const int before = int(m_changes.count());
        m_peers.StartXclip(bytes, target);
        const QString format = target.isEmpty() ? QStringLiteral("text/plain") : target;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_changes.count() > before && Offered(format); },
                                    kPeerTimeoutMs))
            << "the copy was not reported";
    }

    // Another program takes the clipboard and exits before Qt has handled a single event about
    // it: Qt's idea of the server's time is then older than the clipboard's last change of
    // owner, and the server ignores a take made with that time. This is what happens when the
    // program puts the last copy back the moment its owner went away.
    void ClipboardTakenAndLeftUnheard()
    {
        QTemporaryFile input;
        ASSERT_TRUE(input.open());
        input.write("a brief copy");
        input.flush();
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-i"), input.fileName()});
        ASSERT_TRUE(xclip.waitForStarted(kPeerTimeoutMs));
        // Only requests and replies from here on: no event reaches Qt.
        const auto ownedNow = [] { return SelectionOwner(QtX11Display(), "CLIPBOARD") != 0; };
        ASSERT_TRUE(PollWithoutEvents(ownedNow)) << "xclip did not take the clipboard";
        xclip.kill();
        ASSERT_TRUE(xclip.waitForFinished(kPeerTimeoutMs));
        ASSERT_TRUE(PollWithoutEvents([&] { return !ownedNow(); })) << "the clipboard kept an owner";
    }

    // Each check is a round trip to the X server, which paces the loop; Qt sees no event meanwhile.
    static bool PollWithoutEvents(const std::function<bool()>& condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.hasExpired(kPeerTimeoutMs))
                return false;
            QThread::yieldCurrentThread();
        }
        return true;
    }

    // A copy of another program's is at hand and kept, and its owner has gone.
    void KeptCopyWhoseOwnerLeft(const QByteArray& text)
    {
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(text));
        m_clipboard.KeepContentForRestore();
        m_clipboard.ContentHandled();
        const int before = int(m_changes.count());
        m_peers.EndAll();
        ASSERT_TRUE(WaitForSignals(m_changes, before + 1));
        ASSERT_TRUE(m_clipboard.IsEmpty());
        m_clipboard.ContentHandled();
    }

    static bool Offered(const QString& format)
    {
        const QMimeData* content = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return content && content->formats().contains(format);
    }

    X11Clipboard m_clipboard;
    QSignalSpy m_changes{&m_clipboard, &Clipboard::changed};
    PeerProcesses m_peers;
};

TEST_F(X11ClipboardTest, ReadsTextAnotherProgramCopied)
{
    const QByteArray text = Utf8("Grüße – 5 €\nzweite Zeile");
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(text));
    EXPECT_TRUE(m_clipboard.HasText());
    EXPECT_EQ(m_clipboard.ReadText(), QString::fromUtf8(text));
    EXPECT_FALSE(m_clipboard.HasHtml());
    EXPECT_FALSE(m_clipboard.HasRtf());
    EXPECT_FALSE(m_clipboard.HasPicture());
    EXPECT_FALSE(m_clipboard.HasFileList());
    EXPECT_FALSE(m_clipboard.IsSecret());
    EXPECT_FALSE(m_clipboard.IsEmpty());
    EXPECT_EQ(m_clipboard.OwnerExecutableName(), QStringLiteral("xclip"));
}

TEST_F(X11ClipboardTest, ReadsHtmlAsAClipboardBlock)
{
    struct HtmlCase {
        const char* name;
        QByteArray bytes;
        QByteArray fragment;
    };
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const HtmlCase cases[] = {
        {"UTF-8 fragment", Utf8("<b>Grüße</b> 5 €"), Utf8("<b>Grüße</b> 5 €")},
        {"document ending in NUL", QByteArray("<html><body class=\"x\">Text</body></html>") + '\0', "Text"},
        {"UTF-16 with byte-order mark", utf16(QStringLiteral("<i>Köln</i>")), Utf8("<i>Köln</i>")},
    };
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(c.bytes, QStringLiteral("text/html")));
        EXPECT_TRUE(m_clipboard.HasHtml());
        EXPECT_FALSE(m_clipboard.HasText());
        ExpectHtmlBlock(m_clipboard.ReadHtmlBlock(), c.fragment, {}, {}, c.name);
    }
}

TEST_F(X11ClipboardTest, ReadsRichTextUpToTheNul)
{
    const QByteArray rtf = "{\\rtf1\\ansi Gr\\'fc\\'dfe}";
    for (const char* target : {"text/rtf", "application/rtf", "text/richtext"}) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(rtf + '\0' + "junk", QString::fromLatin1(target)));
        EXPECT_TRUE(m_clipboard.HasRtf());
        EXPECT_EQ(m_clipboard.ReadRtf(), rtf);
        EXPECT_FALSE(m_clipboard.HasHtml());
    }
}

TEST_F(X11ClipboardTest, ReadsAPicture)
{
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(Png(SamplePicture()), QStringLiteral("image/png")));
    EXPECT_TRUE(m_clipboard.HasPicture());
    EXPECT_FALSE(m_clipboard.HasText());
    ExpectSamplePicture(m_clipboard.ReadPicture());
}

TEST_F(X11ClipboardTest, ReadsFileListsAsLocalPaths)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names = {QStringLiteral("plain.txt"), QStringLiteral("Grüße mit Leerzeichen.txt")};
    QStringList paths;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        paths << file.fileName();
    }
    const QByteArray base = "file://" + QUrl::toPercentEncoding(folder.path(), "/");
    const QByteArray plain = base + "/plain.txt";
    const QByteArray nonAscii = base + "/Gr%C3%BC%C3%9Fe%20mit%20Leerzeichen.txt";

    struct ListCase {
        const char* target;
        QByteArray bytes;
    };
    const ListCase cases[] = {
        {"text/uri-list", plain + "\r\n" + nonAscii + "\r\n"},
        {"x-special/gnome-copied-files", "copy\n" + plain + '\n' + nonAscii},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(c.bytes, QString::fromLatin1(c.target)));
        EXPECT_TRUE(m_clipboard.HasFileList());
        EXPECT_EQ(m_clipboard.ReadFileList(), paths);
        EXPECT_FALSE(m_clipboard.HasText());
    }

    // Web addresses alone are no file list.
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("https://example.com/\r\n", QStringLiteral("text/uri-list")));
    EXPECT_FALSE(m_clipboard.HasFileList());
    EXPECT_TRUE(m_clipboard.ReadFileList().isEmpty());
}

TEST_F(X11ClipboardTest, RecognisesThePasswordManagersHint)
{
    const std::pair<QByteArray, bool> cases[] = {{"secret", true}, {"public", false}};
    for (const auto& [hint, secret] : cases) {
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(hint, QStringLiteral("x-kde-passwordManagerHint")));
        EXPECT_EQ(m_clipboard.IsSecret(), secret) << hint.toStdString();
    }
}

TEST_F(X11ClipboardTest, IsEmptyOnceTheOwnerIsGone)
{
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("text"));
    ASSERT_FALSE(m_clipboard.IsEmpty());
    m_clipboard.ContentHandled();
    const int before = int(m_changes.count());
    m_peers.EndAll();
    ASSERT_TRUE(WaitForSignals(m_changes, before + 1)) << "the owner's exit was not reported";
    EXPECT_TRUE(m_clipboard.IsEmpty());
    EXPECT_FALSE(m_clipboard.HasText());
    EXPECT_EQ(m_clipboard.ReadText(), QString());
    EXPECT_EQ(m_clipboard.ReadHtmlBlock(), QByteArray());
}

TEST_F(X11ClipboardTest, SignalsEveryChangeOnce)
{
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("one"));
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("two"));
    m_clipboard.ContentHandled();
    m_clipboard.WriteText(QStringLiteral("three"));
    ASSERT_TRUE(WaitForSignals(m_changes, 3));
    EXPECT_EQ(m_clipboard.ReadText(), QStringLiteral("three"));
    m_clipboard.ContentHandled(); // nothing waits behind it
    // A round trip through another program: whatever the server still had to say has arrived.
    EXPECT_EQ(ReadClipboardWithXclip(), "three");
    QCoreApplication::processEvents();
    EXPECT_EQ(m_changes.count(), 3);
}

struct WriteCase {
    const char* name;
    std::function<void(Clipboard&)> write;
    // Targets other programs must find, with their bytes.
    QList<std::pair<QString, QByteArray>> targets;
    // What the clipboard itself reads back.
    std::function<void(const Clipboard&)> readBack;
};

TEST_F(X11ClipboardTest, WritesTargetsOtherProgramsRead)
{
    const QString text = QStringLiteral("Grüße 5 €");
    const QByteArray block = HtmlClipboardBlockFromHtml(Utf8("<b>Grüße</b>"), QStringLiteral("https://example.com/"));
    const QByteArray rtf = "{\\rtf1\\ansi Gr\\'fc\\'dfe}";
    const QStringList paths = {QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/Grüße.txt")};
    const QByteArray plainUrl = "file:///tmp/a%20b.txt";
    const QByteArray nonAsciiUrl = "file:///tmp/Gr%C3%BC%C3%9Fe.txt";
    const WriteCase cases[] = {
        {"text", [&](Clipboard& c) { c.WriteText(text); },
         {{"UTF8_STRING", text.toUtf8()}, {"text/plain;charset=utf-8", text.toUtf8()}},
         [&](const Clipboard& c) { EXPECT_EQ(c.ReadText(), text); }},
        {"HTML with text", [&](Clipboard& c) { c.WriteHtml(block, text); },
         {{"text/html", Utf8("<b>Grüße</b>")}, {"HTML Format", block}, {"UTF8_STRING", text.toUtf8()}},
         [&](const Clipboard& c) {
             EXPECT_EQ(HtmlClipboardFragment(c.ReadHtmlBlock()), Utf8("<b>Grüße</b>"));
             EXPECT_EQ(c.ReadText(), text);
         }},
        {"RTF with text", [&](Clipboard& c) { c.WriteRtf(rtf, text); },
         {{"text/rtf", rtf}, {"application/rtf", rtf}, {"UTF8_STRING", text.toUtf8()}},
         [&](const Clipboard& c) { EXPECT_EQ(c.ReadRtf(), rtf); }},
        {"file list", [&](Clipboard& c) { c.WriteFileList(paths); },
         {{"text/uri-list", plainUrl + "\r\n" + nonAsciiUrl + "\r\n"},
          {"x-special/gnome-copied-files", "copy\n" + plainUrl + '\n' + nonAsciiUrl},
          {"UTF8_STRING", paths.join(QLatin1Char('\n')).toUtf8()}},
         [&](const Clipboard& c) { EXPECT_EQ(c.ReadFileList(), paths); }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_clipboard.ContentHandled();
        const int before = int(m_changes.count());
        c.write(m_clipboard);
        EXPECT_TRUE(WaitForSignals(m_changes, before + 1));
        const QList<QByteArray> offered = ReadClipboardWithXclip(QStringLiteral("TARGETS")).split('\n');
        for (const auto& [target, bytes] : c.targets) {
            EXPECT_TRUE(offered.contains(target.toLatin1())) << target.toStdString();
            EXPECT_EQ(ReadClipboardWithXclip(target), bytes) << target.toStdString();
        }
        c.readBack(m_clipboard);
        EXPECT_EQ(m_clipboard.OwnerExecutableName(), OwnExecutableName());
    }
}

TEST_F(X11ClipboardTest, WritesAPictureAsPng)
{
    m_clipboard.WritePicture(SamplePicture());
    ASSERT_TRUE(WaitForSignals(m_changes, 1));
    EXPECT_TRUE(ReadClipboardWithXclip(QStringLiteral("TARGETS")).split('\n').contains("image/png"));
    ExpectSamplePicture(QImage::fromData(ReadClipboardWithXclip(QStringLiteral("image/png")), "PNG"));
    EXPECT_TRUE(m_clipboard.HasPicture());
    ExpectSamplePicture(m_clipboard.ReadPicture());
}

// One copy offers the picture and its file: an image editor pastes the picture, a file
// manager the file. The paths do not go as the program's own text, so a text-first program does
// not paste them instead of the picture.
TEST_F(X11ClipboardTest, WritesAPictureWithItsFileList)
{
    const QStringList paths = {QStringLiteral("/tmp/Grüße 1.png")};
    const QByteArray url = "file:///tmp/Gr%C3%BC%C3%9Fe%201.png";
    m_clipboard.WritePictureAndFileList(SamplePicture(), paths);
    ASSERT_TRUE(WaitForSignals(m_changes, 1));
    const QList<QByteArray> offered = ReadClipboardWithXclip(QStringLiteral("TARGETS")).split('\n');
    for (const char* target : {"image/png", "text/uri-list", "x-special/gnome-copied-files"})
        EXPECT_TRUE(offered.contains(target)) << target;
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
        EXPECT_FALSE(offered.contains(target)) << target;
    ExpectSamplePicture(QImage::fromData(ReadClipboardWithXclip(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("text/uri-list")), url + "\r\n");
    EXPECT_EQ(ReadClipboardWithXclip(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + url);
    EXPECT_TRUE(m_clipboard.HasPicture());
    ExpectSamplePicture(m_clipboard.ReadPicture());
    EXPECT_EQ(m_clipboard.ReadFileList(), paths);
}

TEST_F(X11ClipboardTest, ReadsLargeCopiesWhole)
{
    struct LargeCase {
        const char* name;
        QByteArray bytes;
        QString target;
    };
    const LargeCase cases[] = {
        {"2 MB text", NumberedLines(2 * 1024 * 1024), {}},
        {"20 MB text", NumberedLines(20 * 1024 * 1024), {}},
        {"2 MB HTML", NumberedLines(2 * 1024 * 1024, "<p>line", "</p>\n"), QStringLiteral("text/html")},
    };
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_clipboard.ContentHandled();
        const int before = int(m_changes.count());
        QProcess& xclip = m_peers.StartXclip(c.bytes, c.target);
        ASSERT_TRUE(WaitForSignals(m_changes, before + 1));
        EXPECT_EQ(m_clipboard.OwnerExecutableName(), QStringLiteral("xclip"));
        EXPECT_FALSE(m_clipboard.IsTooLarge());
        if (c.target.isEmpty()) {
            ASSERT_TRUE(m_clipboard.HasText());
            ExpectSameBytes(m_clipboard.ReadText().toUtf8(), c.bytes);
        } else {
            ASSERT_TRUE(m_clipboard.HasHtml());
            ExpectSameBytes(HtmlClipboardFragment(m_clipboard.ReadHtmlBlock()), c.bytes);
        }
        // The transfer came to its end: taking the clipboard ends xclip.
        m_clipboard.ContentHandled();
        m_clipboard.WriteText(QStringLiteral("taken"));
        EXPECT_TRUE(WaitForExit(xclip));
        ASSERT_TRUE(WaitForSignals(m_changes, before + 2));
    }
}

// The only reader here: xclip answers one large copy at a time, so a second reader would wait.
TEST(X11ClipboardLimitTest, RefusesACopyOverTheLimit)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    struct LimitCase {
        const char* name;
        qint64 limit;
        qsizetype size;
    };
    // xclip sends more than about a megabyte in pieces, announcing the size first.
    const LimitCase cases[] = {
        {"in pieces", 1024 * 1024, 2 * 1024 * 1024},
        {"in one answer", 64 * 1024, 256 * 1024},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerProcesses peers;
        X11Clipboard limited(nullptr, c.limit);
        QSignalSpy changes(&limited, &Clipboard::changed);
        limited.ContentHandled();
        QProcess& large = peers.StartXclip(NumberedLines(c.size));
        ASSERT_TRUE(WaitForSignals(changes, 1));
        EXPECT_TRUE(limited.IsTooLarge());
        EXPECT_FALSE(limited.IsEmpty());
        EXPECT_FALSE(limited.HasText());
        EXPECT_EQ(limited.ReadText(), QString());
        EXPECT_EQ(limited.OwnerExecutableName(), QStringLiteral("xclip"));

        // The owner is not left waiting: the next copy is read, and the refused owner, having
        // lost the clipboard, ends.
        limited.ContentHandled();
        peers.StartXclip("small after large");
        ASSERT_TRUE(WaitForSignals(changes, 2));
        EXPECT_FALSE(limited.IsTooLarge());
        EXPECT_EQ(limited.ReadText(), QStringLiteral("small after large"));
        EXPECT_TRUE(WaitForExit(large));

        limited.ContentHandled();
        limited.WriteText(QStringLiteral("end of case"));
        ASSERT_TRUE(WaitForSignals(changes, 3));
    }
}

TEST_F(X11ClipboardTest, ReadsThePictureOfTheCopyEvenAfterItsOwnerLeft)
{
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        SamplePicture().save(&buffer, "BMP");
    }
    struct PictureCase {
        const char* name;
        QByteArray bytes;
        QString target;
        bool decodes;
    };
    const PictureCase cases[] = {
        {"PNG", Png(SamplePicture()), QStringLiteral("image/png"), true},
        {"BMP when there is no PNG", bmp, QStringLiteral("image/bmp"), true},
        {"bytes that are no picture", "not a picture", QStringLiteral("image/png"), false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(c.bytes, c.target));
        EXPECT_TRUE(m_clipboard.HasPicture());
        // The owner goes before the picture is read: it was read with the copy.
        m_peers.EndAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_clipboard.HasNoOwnerNow(); }, kPeerTimeoutMs));
        const QImage picture = m_clipboard.ReadPicture();
        if (c.decodes) {
            ExpectSamplePicture(picture);
        } else {
            EXPECT_TRUE(picture.isNull());
        }
        // The owner's exit is the next content.
        const int before = int(m_changes.count());
        m_clipboard.ContentHandled();
        ASSERT_TRUE(WaitForSignals(m_changes, before + 1));
        EXPECT_TRUE(m_clipboard.IsEmpty());
        EXPECT_FALSE(m_clipboard.HasPicture());
    }
}

TEST_F(X11ClipboardTest, CopiesWaitInOrderUntilHandled)
{
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("at hand"));
    const int before = int(m_changes.count());
    const QByteArray texts[] = {"first", "second", "third"};
    for (const QByteArray& text : texts) {
        // Each is read before the next replaces it (xclip says when it served the text).
        QProcess& xclip = m_peers.StartXclip(text, {}, true);
        ASSERT_TRUE(WaitForServedRequests(xclip, 1)) << text.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m_changes.count(), before);
    EXPECT_EQ(m_clipboard.ReadText(), QStringLiteral("at hand"));
    for (int i = 0; i < 3; ++i) {
        m_clipboard.ContentHandled();
        // Signalled from the event loop, not from inside ContentHandled().
        EXPECT_EQ(m_changes.count(), before + i);
        ASSERT_TRUE(WaitForSignals(m_changes, before + i + 1));
        EXPECT_EQ(m_clipboard.ReadText(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(m_clipboard.OwnerExecutableName(), QStringLiteral("xclip"));
    }
    // Handling the last one brings nothing more.
    m_clipboard.ContentHandled();
    EXPECT_EQ(ReadClipboardWithXclip(), "third");
    QCoreApplication::processEvents();
    EXPECT_EQ(m_changes.count(), before + 3);
}

TEST_F(X11ClipboardTest, KeepsNeitherOwnWritesNorSecrets)
{
    // Nothing kept yet.
    EXPECT_FALSE(m_clipboard.RestoreKeptContent());
    const int before = int(m_changes.count());
    m_clipboard.WriteText(QStringLiteral("own write"));
    ASSERT_TRUE(WaitForSignals(m_changes, before + 1));
    ASSERT_TRUE(m_clipboard.OwnsContent());
    m_clipboard.KeepContentForRestore();
    EXPECT_FALSE(m_clipboard.RestoreKeptContent());

    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("secret", QStringLiteral("x-kde-passwordManagerHint")));
    ASSERT_TRUE(m_clipboard.IsSecret());
    m_clipboard.KeepContentForRestore();
    EXPECT_FALSE(m_clipboard.RestoreKeptContent());

    // A plain copy is kept, and a secret one after it is not put back in its place.
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("kept text"));
    m_clipboard.KeepContentForRestore();
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("secret", QStringLiteral("x-kde-passwordManagerHint")));
    m_clipboard.KeepContentForRestore();
    EXPECT_FALSE(m_clipboard.RestoreKeptContent());
}

TEST_F(X11ClipboardTest, TakingTheClipboardBackIsTriedAgainWhenTheServerIgnoredIt)
{
    ASSERT_NO_FATAL_FAILURE(KeptCopyWhoseOwnerLeft("kept text"));
    QSignalSpy failures(&m_clipboard, &Clipboard::ownWriteFailed);
    ASSERT_NO_FATAL_FAILURE(ClipboardTakenAndLeftUnheard());

    ASSERT_TRUE(m_clipboard.RestoreKeptContent());
    EXPECT_TRUE(QTest::qWaitFor([] { return SelectionOwner(QtX11Display(), "CLIPBOARD") != 0; }, kPeerTimeoutMs))
        << "nobody took the clipboard";
    EXPECT_EQ(ReadClipboardWithXclip(), "kept text");
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(X11ClipboardTest, AWriteThatCannotTakeTheClipboardIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(KeptCopyWhoseOwnerLeft("kept text"));
    QSignalSpy failures(&m_clipboard, &Clipboard::ownWriteFailed);
    m_clipboard.ownWriteTries = 1; // no second try, so the ignored take stays the last word
    ASSERT_NO_FATAL_FAILURE(ClipboardTakenAndLeftUnheard());

    ASSERT_TRUE(m_clipboard.RestoreKeptContent());
    ASSERT_TRUE(WaitForSignals(failures, 1));
    EXPECT_TRUE(m_clipboard.HasNoOwnerNow());
    // A write that takes the clipboard brings no second word about the first.
    m_clipboard.ownWriteTries = 4;
    m_clipboard.WriteText(QStringLiteral("taken"));
    ASSERT_TRUE(QTest::qWaitFor([] { return SelectionOwner(QtX11Display(), "CLIPBOARD") != 0; }, kPeerTimeoutMs));
    EXPECT_EQ(ReadClipboardWithXclip(), "taken");
    EXPECT_EQ(failures.count(), 1);
}

} // namespace
