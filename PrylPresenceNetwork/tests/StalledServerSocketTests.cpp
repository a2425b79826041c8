#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"
#include "PrylPresenceNetwork/tests/StalledWebSocketServer.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using prylpresence::PresenceSocketEvent;
using prylpresence::URLSessionPresenceSocket;

// More frames of the largest size than the kernel buffers of both ends hold together (16 MiB, where a send
// buffer grows to 4 MiB by default): a queue without a bound takes them all long after the writes stalled.
constexpr std::size_t framesPastEveryBuffer = 4096;

// A socket whose server stops reading once the WebSocket is open.
class StalledServerSocketTest : public ::testing::Test {
protected:
    void open()
    {
        socket.start(prylpresence::PresenceConfiguration(server.origin(),
                         prylnetwork::SpeechTLSPolicy::pinnedSPKI({ server.pin() }), "me",
                         "stalled-test-token-0001", 1, ""),
            [this, witness = witness](const PresenceSocketEvent& event) { events.push_back(event); });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !events.empty(); }));
        ASSERT_EQ(events, std::vector { PresenceSocketEvent::opened() });
    }

    // Hands over frames until one is answered before send() returns: the index of that frame, or
    // framesPastEveryBuffer when every frame was taken.
    std::size_t sendUntilRefused()
    {
        const std::string frame(prylpresence::TLSPresenceCodec::maximumOutgoingBytes, 'a');
        for (std::size_t index = 0; index < framesPastEveryBuffer; ++index) {
            socket.send(frame, [this, index, witness = witness](bool sent) { answers[index] = sent; });
            if (answers.contains(index))
                return index;
        }
        return framesPastEveryBuffer;
    }

    presencetest::StalledWebSocketServer server;
    // Held by the connection's event handler and by every frame handed to it: it expires once the connection
    // and everything it queued are gone.
    std::shared_ptr<int> witness = std::make_shared<int>();
    std::vector<PresenceSocketEvent> events;
    std::map<std::size_t, bool> answers;
    URLSessionPresenceSocket socket;
};

TEST_F(StalledServerSocketTest, SendPastTheWaitingFramesIsRefusedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto refused = sendUntilRefused();
    ASSERT_LT(refused, framesPastEveryBuffer) << "every frame was taken, though the server reads none";
    EXPECT_EQ(answers, (std::map<std::size_t, bool> { { refused, false } }));
    // Frames written meanwhile made room for others, so at least the bound was taken.
    EXPECT_GE(refused, URLSessionPresenceSocket::maximumWaitingSends);
}

TEST_F(StalledServerSocketTest, CancelWithStalledWritesTearsTheConnectionDown)
{
    ASSERT_NO_FATAL_FAILURE(open());
    sendUntilRefused();
    socket.cancel();
    std::weak_ptr<int> watched = std::exchange(witness, nullptr);
    // The connection's thread holds the connection, and with it the event handler, until it ends.
    EXPECT_TRUE(testsupport::waitUntil([&] { return watched.expired(); },
        URLSessionPresenceSocket::closingDeadline + std::chrono::seconds(20)));
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::opened() });
}

} // namespace
