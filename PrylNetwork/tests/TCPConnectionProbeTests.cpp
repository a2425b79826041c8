/*
 * Probes loopback ports and unusable URLs and checks what the completion reports. The fixture
 * stores the last outcome and counts completions, so tests can tell one answer from two or none.
 */
#include "PrylNetwork/TCPConnectionProbe.hpp"
#include "tests/support/RunTask.hpp"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

using namespace prylnetwork;

namespace {

struct Outcome {
    bool reached;
    double seconds;
};

class TCPConnectionProbeTest : public ::testing::Test {
protected:
    // The lambda writes into the fixture. Callers keep the returned token for as long as they want
    // an answer.
    SpeechCancellation probe(const QUrl& url, double timeout)
    {
        return prober.start(url, timeout, [this](bool reached, double seconds) {
            ++completions;
            outcome = Outcome { reached, seconds };
        });
    }

    // The server is destroyed on return, which frees the port it was given, so a connection to it
    // is refused.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    TCPConnectionProbe prober;
    std::optional<Outcome> outcome;
    int completions = 0;
};

TEST_F(TCPConnectionProbeTest, ReachesAListeningServer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto token = probe(QUrl(QStringLiteral("https://127.0.0.1:%1/voice/status").arg(server.serverPort())), 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->reached);
    EXPECT_GE(outcome->seconds, 0);
    EXPECT_LT(outcome->seconds, 5);
}

TEST_F(TCPConnectionProbeTest, RefusedConnectionFailsWithoutWaitingForTheTimeOut)
{
    auto token = probe(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), 30);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->reached);
    EXPECT_LT(outcome->seconds, 5);
    // Turns the loop for 50 ms more, so a second completion would be counted.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(completions, 1);
}

TEST_F(TCPConnectionProbeTest, ZeroTimeOutGivesUpAtOnce)
{
    // The host lies in a block reserved for documentation, so no answer is expected from it.
    auto token = probe(QUrl("https://192.0.2.1/"), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->reached);
}

TEST_F(TCPConnectionProbeTest, UnusableURLIsReportedReachableAtOnce)
{
    for (const char* url : { "", "relative/path", "https:///nohost" }) {
        outcome.reset();
        // The outcome must be there when start returns; the cancel that follows cannot take it
        // back.
        probe(QUrl(url), 5).cancel();
        ASSERT_TRUE(outcome.has_value()) << url;
        EXPECT_TRUE(outcome->reached);
        EXPECT_EQ(outcome->seconds, 0);
    }
}

TEST_F(TCPConnectionProbeTest, CancelledOrReleasedProbeNeverCompletes)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));
    probe(url, 5).cancel();
    {
        // With a time-out of 0 this probe is due at once, but its token is gone before the loop
        // turns.
        auto released = probe(url, 0);
    }
    auto refused = probe(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), 0);
    refused.cancel();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(completions, 0);
}

} // namespace
