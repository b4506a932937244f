#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <set>

namespace {

constexpr int kCopies = 20;

QString Marker(int copy)
{
    return QStringLiteral("burst copy %1 ").arg(copy, 2, 10, QLatin1Char('0'));
}

// Each copy's picture has a colour of its own, so its stored item tells which copy it was.
QColor PictureColour(int copy)
{
    return QColor(copy * 10, 60, 160);
}

QByteArray PictureOf(int copy)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(PictureColour(copy));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// A copy of cells in a spreadsheet program: text, HTML, rich text and a picture together. By the
// watcher's order it is kept as an HTML item and a picture item; never as text or rich text.
void WriteSpreadsheetCopy(const QString& folder, int copy)
{
    const QByteArray marker = Marker(copy).toUtf8();
    WriteRecordingFolder(folder, {{QStringLiteral("text/plain;charset=utf-8"), marker + "cells"},
                                  {QStringLiteral("UTF8_STRING"), marker + "cells"},
                                  {QStringLiteral("image/png"), PictureOf(copy)},
                                  {QStringLiteral("text/html"), "<table><tr><td>" + marker + "cells</td></tr></table>"},
                                  {QStringLiteral("text/rtf"), "{\\rtf1\\ansi " + marker + "cells\\par}"}});
}

struct BurstCase {
    const char* name;
    int apartMs;
    // Every copy is read whole in time: none may be cut short.
    bool everyCopyWhole;
};

void PrintTo(const BurstCase& burst, std::ostream* out)
{
    *out << burst.name;
}

class FastCopiesEndToEnd : public ::testing::TestWithParam<BurstCase> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        xclip = std::make_unique<Xclip>();
        xclip->Copy(QByteArray());
        program = std::make_unique<RunningProgram>(home.path(), userData.path());
        ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
    }

    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir recordings;
    std::unique_ptr<Xclip> xclip;
    std::unique_ptr<RunningProgram> program;
};

TEST_P(FastCopiesEndToEnd, EachCopyIsStoredAsItsOwnKindOrToldAsSuperseded)
{
    const BurstCase& c = GetParam();
    // The copies replace one another every few milliseconds, and their owner is slow to answer,
    // as an office program is: a copy may be replaced before all of it was read.
    QStringList arguments = {QStringLiteral("--answer-after"), QStringLiteral("1")};
    for (int copy = 1; copy <= kCopies; ++copy) {
        const QString folder = recordings.filePath(QStringLiteral("copy%1").arg(copy));
        WriteSpreadsheetCopy(folder, copy);
        if (copy > 1)
            arguments << QStringLiteral("--after") << QString::number(c.apartMs);
        arguments << folder;
    }
    QProcess replay;
    replay.start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY), arguments);
    QByteArray replayOutput;
    ASSERT_TRUE(WaitUntil([&] {
        replay.waitForReadyRead(50);
        replayOutput += replay.readAllStandardOutput();
        return replayOutput.count("ready\n") == kCopies;
    })) << replayOutput.toStdString();
    // Nothing replaces the last copy, so it is read whole; the copies are examined in order, so
    // once it is stored every copy before it was seen.
    QJsonArray items;
    std::set<int> withHtml;
    std::set<int> withPicture;
    const auto sort = [&](const QJsonArray& all) {
        withHtml.clear();
        withPicture.clear();
        for (const QJsonValue& value : all) {
            const QJsonObject item = value.toObject();
            const int type = item[QStringLiteral("ContentType")].toInt();
            const QString content = item[QStringLiteral("TheContent")].toString();
            for (int copy = 1; copy <= kCopies; ++copy) {
                if (type == 5 && content.contains(Marker(copy)))
                    withHtml.insert(copy);
            }
            if (type == 3 || type >= 7) {
                const QImage stored(home.path() + QStringLiteral("/data/") + item[QStringLiteral("Caption")].toString());
                for (int copy = 1; copy <= kCopies; ++copy) {
                    if (!stored.isNull() && stored.pixelColor(0, 0) == PictureColour(copy))
                        withPicture.insert(copy);
                }
            }
        }
        return withHtml.count(kCopies) && withPicture.count(kCopies);
    };
    ASSERT_TRUE(WaitForItems(home.path(), sort, &items))
        << QJsonDocument(items).toJson().toStdString() << program->AllErrors().toStdString();

    // Of a copy, only the kinds its whole list of formats asks for.
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const int type = item[QStringLiteral("ContentType")].toInt();
        const QString content = item[QStringLiteral("TheContent")].toString();
        for (int copy = 1; copy <= kCopies; ++copy) {
            if (content.contains(Marker(copy)) || item[QStringLiteral("Caption")].toString().contains(Marker(copy))) {
                EXPECT_EQ(type, 5) << "copy " << copy << " was stored as kind " << type << ": " << content.toStdString();
            }
        }
        if (type == 3 || type >= 7) {
            EXPECT_FALSE(QImage(home.path() + QStringLiteral("/data/") + item[QStringLiteral("Caption")].toString()).isNull())
                << item[QStringLiteral("Caption")].toString().toStdString();
        }
    }
    // A copy told as superseded is one that was not stored at all.
    const QByteArray errors = program->AllErrors();
    const int superseded = int(errors.count("was replaced by the next copy before"));
    for (const int copy : withPicture)
        EXPECT_TRUE(withHtml.count(copy)) << "copy " << copy << " kept its picture but not its HTML";
    EXPECT_EQ(int(withHtml.size()) + superseded, kCopies) << errors.toStdString();
    if (c.everyCopyWhole) {
        for (int copy = 1; copy <= kCopies; ++copy) {
            EXPECT_TRUE(withHtml.count(copy) && withPicture.count(copy)) << "copy " << copy << " was not kept whole";
        }
        EXPECT_EQ(superseded, 0) << errors.toStdString();
    }
    replay.terminate();
    EXPECT_TRUE(replay.waitForFinished(10000));
    EXPECT_TRUE(program->Stop());
}

const BurstCase kBursts[] = {
    {"FiveMillisecondsApart", 5, false},
    {"FiftyMillisecondsApart", 50, true},
};

INSTANTIATE_TEST_SUITE_P(Bursts, FastCopiesEndToEnd, ::testing::ValuesIn(kBursts),
                         [](const ::testing::TestParamInfo<BurstCase>& burst) { return std::string(burst.param.name); });

} // namespace
