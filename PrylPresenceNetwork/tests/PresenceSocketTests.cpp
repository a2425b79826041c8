/*
 * Pins down which events URLSessionPresenceSocket reports, in which order, and how it answers
 * sends, over connections to the fake service. The usual pattern is to start a socket whose
 * handler appends to a shared list, make the service do something, wait for an event and compare
 * the whole list, so an extra event fails as surely as a missing one. A connection that succeeds
 * reports opened, then its texts, then a single ending. One that fails during the handshake
 * reports only the ending.
 */
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"
#include "tests/service/FakePresenceService.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using fakeservice::FakePresenceService;
using prylpresence::PresenceConfiguration;
using prylpresence::PresenceSocketEvent;
using prylpresence::URLSessionPresenceSocket;
using Kind = PresenceSocketEvent::Kind;

const std::string socketTestToken = "socket-test-token-0001";
const std::string socketTestROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

class PresenceSocketTest : public ::testing::Test {
protected:
    // The token belongs to player "me", the name under which the fake records the frames of these
    // sockets.
    PresenceSocketTest() { fake.acceptToken(socketTestToken, { "me", "Me" }); }

    PresenceConfiguration configuration(const std::string& token = socketTestToken)
    {
        return PresenceConfiguration(
            fake.origin(), prylnetwork::SpeechTLSPolicy::pinnedSPKI({ fake.pin() }), "me", token, 3, "");
    }

    void start(URLSessionPresenceSocket& socket, const PresenceConfiguration& with)
    {
        // Events are kept in order of arrival. Sockets started through this helper share one list,
        // so a test with several must clear it or use handlers of its own.
        socket.start(with, [this](const PresenceSocketEvent& event) { events.push_back(event); });
    }

    bool sawKind(Kind kind) const
    {
        return std::any_of(
            events.begin(), events.end(), [kind](const auto& event) { return event.kind == kind; });
    }

    // Counts the events that end a connection, such as failed and closedWith; opened and text do
    // not count.
    std::size_t terminalCount() const
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [](const auto& event) { return event.ends(); }));
    }

    bool waitForKind(Kind kind)
    {
        // Searches the whole list, so it returns at once if the kind was seen earlier. It cannot
        // be used to wait for a second event of the same kind.
        return testsupport::waitUntil([&] { return sawKind(kind); });
    }

    FakePresenceService fake;
    std::vector<PresenceSocketEvent> events;
};

TEST_F(PresenceSocketTest, OpensPinnedAndCarriesTextBothWays)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    EXPECT_EQ(events.front(), PresenceSocketEvent::opened());

    // Empty until the completion runs, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> sent;
    socket.send(
        prylpresence::TLSPresenceCodec::hello("me", "May", socketTestROM), [&](bool ok) { sent = ok; });
    // Waits for the completion and for three events, since either may be last: opened, then the
    // two replies to the hello, chat capabilities before the roster.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.has_value() && events.size() >= 3; }));
    EXPECT_TRUE(*sent);
    ASSERT_EQ(fake.framesFrom("me").size(), 1u);
    EXPECT_EQ(fake.framesFrom("me")[0]["t"], "hi");
    EXPECT_EQ(events[1].kind, Kind::text);
    EXPECT_NE(events[1].text.find("chat_capabilities"), std::string::npos);
    EXPECT_NE(events[2].text.find("\"peers\""), std::string::npos);
    EXPECT_EQ(terminalCount(), 0u);
}

TEST_F(PresenceSocketTest, ARecoveryHelloIsAcknowledgedForTheCredentialsPlayerWithItsCartridgeAndNonce)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    // The hello claims another id. The answer must name "me", the token's player, while ROM and
    // nonce come back as they were sent.
    const nlohmann::json hello { { "t", "hi" }, { "id", "someone else" }, { "rom", socketTestROM },
        { "recovery_nonce", "0f1e2d3c4b5a69788796a5b4c3d2e1f0" } };
    socket.send(hello.dump(), [](bool) {});
    ASSERT_TRUE(waitForKind(Kind::text));
    const auto answer
        = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::text; });
    // Compared as parsed JSON, so spacing and the order of members do not matter.
    EXPECT_EQ(nlohmann::json::parse(answer->text),
        (nlohmann::json { { "t", "recovery_ready" }, { "id", "me" }, { "rom", socketTestROM },
            { "nonce", "0f1e2d3c4b5a69788796a5b4c3d2e1f0" } }));
}

TEST_F(PresenceSocketTest, RefusedTokenIsACredentialRejection)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration("another-token-000000"));
    ASSERT_TRUE(waitForKind(Kind::credentialRejected));
    // The rejection is the only event: the socket never reported opened.
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::credentialRejected() });
}

TEST_F(PresenceSocketTest, OnlyTheExactRejectionIsACredentialRejection)
{
    struct Case {
        int status;
        std::optional<std::string> verdict;
    };
    // Each row misses the exact rejection in one way: a capital letter in the verdict, no verdict,
    // another status, or a redirect. All of them must end as a plain failure, which does not blame
    // the credential.
    for (const auto& item : std::vector<Case> {
             { 401, "Rejected" }, { 401, std::nullopt }, { 403, "rejected" }, { 302, std::nullopt } }) {
        fake.setRefusal(item.status, item.verdict);
        // Without this the failure left by the previous row would satisfy the wait below at once.
        events.clear();
        URLSessionPresenceSocket socket;
        start(socket, configuration("another-token-000000"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return terminalCount() == 1; })) << item.status;
        EXPECT_EQ(events, std::vector { PresenceSocketEvent::failed() }) << item.status;
    }
}

TEST_F(PresenceSocketTest, UnpinnedKeyFailsBeforeTheTokenLeaves)
{
    URLSessionPresenceSocket socket;
    // The pin has the right length of 32 bytes but does not match the fake's key. The token is one
    // the fake accepts, so the key alone makes this fail.
    start(socket,
        PresenceConfiguration(fake.origin(),
            prylnetwork::SpeechTLSPolicy::pinnedSPKI({ std::vector<std::uint8_t>(32, 1) }), "me",
            socketTestToken, 3, ""));
    ASSERT_TRUE(waitForKind(Kind::failed));
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::failed() });
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(PresenceSocketTest, UnansweredHandshakeFailsAtTheDeadline)
{
    fake.setHandshake(FakePresenceService::Handshake::silent);
    // A deadline of 300 ms keeps the test short; the other tests use the default.
    URLSessionPresenceSocket socket(std::chrono::milliseconds(300));
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::failed));
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::failed() });
}

TEST_F(PresenceSocketTest, HandshakeWithoutTheSubprotocolFails)
{
    fake.setHandshake(FakePresenceService::Handshake::withoutSubprotocol);
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::failed));
    // The server does answer here, yet opened must not be reported before the subprotocol has been
    // checked.
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::failed() });
}

TEST_F(PresenceSocketTest, FrameOfTheLimitIsDeliveredOneMoreFails)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    // Exactly at the limit, so it must arrive whole. The frame sent after it is one byte longer
    // and must bring the failure instead of a text.
    fake.sendToAll(std::string(prylpresence::TLSPresenceCodec::maximumIncomingBytes, 'a'));
    ASSERT_TRUE(waitForKind(Kind::text));
    EXPECT_EQ(events.back().text.size(), prylpresence::TLSPresenceCodec::maximumIncomingBytes);
    fake.sendToAll(std::string(prylpresence::TLSPresenceCodec::maximumIncomingBytes + 1, 'b'));
    ASSERT_TRUE(waitForKind(Kind::failed));
    // Opened, the text at the limit, and the failure: no part of the longer frame was delivered.
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(terminalCount(), 1u);
}

TEST_F(PresenceSocketTest, ServerHangingUpMidFrameFails)
{
    fake.setHandshake(FakePresenceService::Handshake::cutMidFrame);
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::failed));
    // The part of the frame that arrived is not passed on as text, and a cut without a close frame
    // counts as failed, not closed.
    EXPECT_EQ(events, (std::vector { PresenceSocketEvent::opened(), PresenceSocketEvent::failed() }));
}

TEST_F(PresenceSocketTest, BinaryFrameFailsTheConnection)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    // A text frame goes first to show that it is still delivered, and in order, before the binary
    // frame ends the connection.
    fake.sendToAll("{}");
    fake.sendBinaryToAll("\x01\x02");
    ASSERT_TRUE(waitForKind(Kind::failed));
    EXPECT_EQ(events,
        (std::vector { PresenceSocketEvent::opened(), PresenceSocketEvent::received("{}"),
            PresenceSocketEvent::failed() }));
    // Reporting the failure is not enough; the socket must also let go of the connection on the
    // service's side.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fake.connectionCount() == 0; }));
}

TEST_F(PresenceSocketTest, ServerCloseIsOneClosedEvent)
{
    URLSessionPresenceSocket socket;
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    fake.closeAll(1012);
    ASSERT_TRUE(testsupport::waitUntil([&] { return terminalCount() == 1; }));
    EXPECT_EQ(events, (std::vector { PresenceSocketEvent::opened(), PresenceSocketEvent::closedWith(1012) }));
    // A send after the end gets no answer at all, and nothing else arrives.
    bool answered = false;
    socket.send("{}", [&](bool) { answered = true; });
    // Silence cannot be waited for directly. A second socket's connection gives a late answer or
    // event time to appear before the checks.
    URLSessionPresenceSocket other;
    other.start(configuration(), [](const PresenceSocketEvent&) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.connectionCount() == 1; }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(terminalCount(), 1u);
}

TEST_F(PresenceSocketTest, ServerClosingEveryConnectionClosesEachOnce)
{
    // Sized up front because each handler keeps a reference to its own inner list, which would
    // dangle if the outer one grew.
    std::vector<std::vector<PresenceSocketEvent>> seen(3);
    std::vector<std::unique_ptr<URLSessionPresenceSocket>> sockets;
    for (auto& received : seen) {
        // Held by pointer, so a growing vector does not move sockets that have already started.
        sockets.push_back(std::make_unique<URLSessionPresenceSocket>());
        sockets.back()->start(
            configuration(), [&received](const PresenceSocketEvent& event) { received.push_back(event); });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.connectionCount() == seen.size(); }));
    fake.closeAll(1012);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(
            seen.begin(), seen.end(), [](const auto& received) { return received.size() == 2; });
    }));
    for (const auto& received : seen)
        EXPECT_EQ(
            received, (std::vector { PresenceSocketEvent::opened(), PresenceSocketEvent::closedWith(1012) }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return fake.connectionCount() == 0; }));
}

TEST_F(PresenceSocketTest, OversizedOrEarlySendIsRefusedAtOnce)
{
    URLSessionPresenceSocket socket;
    std::optional<bool> beforeStart;
    // The result is checked with no wait in between, so the completion must run before send()
    // returns.
    socket.send("{}", [&](bool ok) { beforeStart = ok; });
    EXPECT_EQ(beforeStart, false);

    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    std::optional<bool> oversized;
    socket.send(std::string(prylpresence::TLSPresenceCodec::maximumOutgoingBytes + 1, 'a'),
        [&](bool ok) { oversized = ok; });
    EXPECT_EQ(oversized, false);

    socket.cancel();
    std::optional<bool> afterCancel;
    // After cancel() a send is answered false at once, unlike one after the server's close, which
    // gets no answer.
    socket.send("{}", [&](bool ok) { afterCancel = ok; });
    EXPECT_EQ(afterCancel, false);
}

TEST_F(PresenceSocketTest, RestartClosesTheOldConnectionAndSilencesIt)
{
    URLSessionPresenceSocket socket;
    std::vector<PresenceSocketEvent> firstEvents;
    socket.start(configuration(), [&](const PresenceSocketEvent& event) { firstEvents.push_back(event); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !firstEvents.empty(); }));
    // There is no wait between this frame and the restart, so it belongs to a connection that is
    // being replaced.
    fake.sendToAll("late");
    start(socket, configuration());
    ASSERT_TRUE(waitForKind(Kind::opened));
    // A count of one shows that the old connection was really closed and not just ignored.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.connectionCount() == 1; }));
    // The first handler gets neither the late frame nor a closing event for the connection it
    // lost.
    EXPECT_EQ(firstEvents, std::vector { PresenceSocketEvent::opened() });
    EXPECT_EQ(events, std::vector { PresenceSocketEvent::opened() });
}

} // namespace
