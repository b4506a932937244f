#include "platform/fake/FakeConnectivity.h"
#include "platform/x11/NetConnectivity.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString RunIp(const QStringList& arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("/usr/sbin/ip"), arguments);
    if (!ip.waitForFinished(30000) || ip.exitCode() != 0)
        return QString();
    return QString::fromUtf8(ip.readAllStandardOutput());
}

// The same question answered by the system's own network tool: an interface that is not
// loopback, administratively up, operationally up (or unknown, as virtual links report), with
// an inet or inet6 address.
bool ConnectedByIpTool(bool* answered)
{
    const QString links = RunIp({QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")});
    const QString addresses = RunIp({QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show")});
    *answered = !links.isEmpty() && !addresses.isEmpty();
    static const QRegularExpression linkLine(
        QStringLiteral(R"(^\d+:\s+([^:@\s]+)[^<]*<([^>]*)>.*\sstate\s+(\S+))"));
    static const QRegularExpression addressLine(QStringLiteral(R"(^\d+:\s+(\S+)\s+inet6?\s)"));
    QSet<QString> usable;
    for (const QString& line : links.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = linkLine.match(line);
        if (!match.hasMatch())
            continue;
        const QStringList flags = match.captured(2).split(QLatin1Char(','));
        const QString state = match.captured(3);
        if (!flags.contains(QLatin1String("LOOPBACK")) && flags.contains(QLatin1String("UP"))
            && (state == QLatin1String("UP") || state == QLatin1String("UNKNOWN")))
            usable.insert(match.captured(1));
    }
    for (const QString& line : addresses.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = addressLine.match(line);
        if (match.hasMatch() && usable.contains(match.captured(1)))
            return true;
    }
    return false;
}

TEST(NetConnectivityTest, AgreesWithTheSystemsNetworkTool)
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/ip")))
        GTEST_SKIP() << "the ip tool is not installed";
    bool answered = false;
    const bool expected = ConnectedByIpTool(&answered);
    if (!answered)
        GTEST_SKIP() << "the ip tool gave no answer";
    NetConnectivity connectivity;
    EXPECT_EQ(connectivity.IsConnected(), expected);
    // Asking again gives the same answer on an unchanged machine.
    EXPECT_EQ(connectivity.IsConnected(), expected);
}

TEST(FakeConnectivityTest, FollowsItsFlagAndCountsTheQuestions)
{
    FakeConnectivity connectivity;
    Connectivity& asInterface = connectivity;
    EXPECT_TRUE(asInterface.IsConnected());
    connectivity.connected = false;
    EXPECT_FALSE(asInterface.IsConnected());
    connectivity.connected = true;
    EXPECT_TRUE(asInterface.IsConnected());
    EXPECT_EQ(connectivity.asked, 3);
}

} // namespace
