/*
 * Follows presence, chat, refused credentials and reconnecting from one end to the other, judging
 * them by session snapshots and by the frames the fake service recorded. Two kinds of time are at
 * work: network events come in real time and are polled for, while the sessions' own clock stands
 * still until a test sets its reading and calls tick(). A fixture gives each test one fake, one
 * clock and two accepted accounts. A step that needs an earlier result waits for it first, since
 * the two ends move independently.
 */
#include "PrylPresenceNetwork/TLSPresenceSession.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"
#include "PrylPresenceNetwork/tests/PresenceSessionDoubles.hpp"
#include "tests/service/FakePresenceService.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fakeservice::FakePresenceService;
using prylpresence::PresenceStatus;
using prylpresence::TLSPresenceSession;

const std::string roomROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

// Sessions over the real transport against the fake service over pinned TLS; their clock is the test's.
class PresenceEndToEndTest : public ::testing::Test {
protected:
    PresenceEndToEndTest()
    {
        // The token decides which id and name the service gives a player. Tokens other than these
        // two are unknown to it.
        fake.acceptToken("ash-token-0000000001", { "ash", "Ash" });
        fake.acceptToken("misty-token-00000001", { "misty", "Misty" });
    }

    std::shared_ptr<TLSPresenceSession> makeSession(const std::string& name)
    {
        // The last argument makes a new socket at each call, so a reconnecting session need not
        // reuse one that has ended. The clock is shared, so a new reading holds for every session
        // of the test.
        return std::make_shared<TLSPresenceSession>(name, std::set<std::string> { roomROM }, clock,
            [] { return std::make_shared<prylpresence::URLSessionPresenceSocket>(); });
    }

    // Player and token are separate arguments so that a test can claim an id that is not the
    // token's. The 1 is the revision that a rejection reports back.
    prylpresence::PresenceConfiguration configuration(const std::string& player, const std::string& token)
    {
        return prylpresence::PresenceConfiguration(
            fake.origin(), prylnetwork::SpeechTLSPolicy::pinnedSPKI({ fake.pin() }), player, token, 1, "");
    }

    static bool hasStatus(TLSPresenceSession& session, PresenceStatus status)
    {
        return testsupport::waitUntil([&] { return session.snapshot().status == status; });
    }

    static bool seesPeerAt(TLSPresenceSession& session, const std::string& peer, std::int64_t x)
    {
        // Looks for the id and x in the same entry, so neither the order of the roster nor an
        // older position of that peer can mislead the wait.
        return testsupport::waitUntil([&] {
            auto peers = session.snapshot().peers;
            return std::any_of(peers.begin(), peers.end(),
                [&](const auto& entry) { return entry.id == peer && entry.position.x == x; });
        });
    }

    // Counts over everything the fake has recorded for the player, so the number carries on across
    // reconnects. The player is the credential's, not the one the client claims.
    std::size_t framesOfKind(const std::string& player, const std::string& kind) const
    {
        auto frames = fake.framesFrom(player);
        return static_cast<std::size_t>(std::count_if(
            frames.begin(), frames.end(), [&](const auto& frame) { return frame["t"] == kind; }));
    }

    // Only x varies. Two players placed by this helper share map group 0, map 9 and row 7, and are
    // told apart by x alone.
    static prylpresence::PresencePosition standingAt(std::int64_t x)
    {
        prylpresence::PresencePosition position;
        position.inOverworld = true;
        position.mapGroup = 0;
        position.mapNum = 9;
        position.x = x;
        position.y = 7;
        position.facing = 1;
        return position;
    }

    FakePresenceService fake;
    std::shared_ptr<presencetest::ManualPresenceClock> clock
        = std::make_shared<presencetest::ManualPresenceClock>();
};

TEST_F(PresenceEndToEndTest, TwoPlayersSeeEachOtherChatAndLeave)
{
    auto ash = makeSession("Ash");
    auto misty = makeSession("Misty");
    ash->start(configuration("ash", "ash-token-0000000001"), roomROM);
    misty->start(configuration("misty", "misty-token-00000001"), roomROM);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
    ASSERT_TRUE(hasStatus(*misty, PresenceStatus::connected));
    // The status above is the session's own view; this waits until the service has recorded the
    // hello too, and only one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesOfKind("ash", "hi") == 1; }));

    ASSERT_TRUE(ash->publish(standingAt(5)));
    ASSERT_TRUE(misty->publish(standingAt(8)));
    ASSERT_TRUE(seesPeerAt(*misty, "ash", 5));
    ASSERT_TRUE(seesPeerAt(*ash, "misty", 8));
    EXPECT_EQ(misty->snapshot().peers.at(0).name, "Ash");

    // The heartbeat re-sends the unchanged position after 3 seconds.
    auto positionsBefore = framesOfKind("ash", "p");
    // The clock has stood at 0 until now, so this makes exactly 3 seconds pass. tick() then lets
    // the session act on it. The count is compared with the one taken just before, because earlier
    // position frames are in it as well.
    clock->reading = 3.0;
    ash->tick();
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesOfKind("ash", "p") == positionsBefore + 1; }));

    // Chat waits for the capabilities the service announces, which may come later than the
    // connected status.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ash->chatSnapshot().capabilities.has_value(); }));
    ASSERT_TRUE(ash->sendChat(prylpresence::PresenceChatChannel::local, "hello/there"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !misty->chatSnapshot().entries.empty(); }));
    auto line = misty->chatSnapshot().entries.at(0).message;
    EXPECT_EQ(line.text, "hello/there");
    EXPECT_EQ(line.player, "ash");
    EXPECT_EQ(line.senderLabel(), "Ash");

    ash->stop();
    // Checks that the goodbye reached the service, not only that the session stopped locally.
    // After it the other player's roster must empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesOfKind("ash", "bye") == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return misty->snapshot().peers.empty(); }));
}

TEST_F(PresenceEndToEndTest, OthersSeeAndReadAPlayerAsItsCredentialNamesItWhateverItsFramesClaim)
{
    // Ash's credential in a client that calls itself Brock, "Player" by name.
    auto impostor = makeSession("Player");
    auto misty = makeSession("Misty");
    impostor->start(configuration("brock", "ash-token-0000000001"), roomROM);
    misty->start(configuration("misty", "misty-token-00000001"), roomROM);
    ASSERT_TRUE(hasStatus(*impostor, PresenceStatus::connected));
    ASSERT_TRUE(hasStatus(*misty, PresenceStatus::connected));

    ASSERT_TRUE(impostor->publish(standingAt(5)));
    // The configuration says brock, but the peer appears under ash, the id that belongs to the
    // token.
    ASSERT_TRUE(seesPeerAt(*misty, "ash", 5));
    const auto peers = misty->snapshot().peers;
    ASSERT_EQ(peers.size(), 1U);
    EXPECT_EQ(peers[0].name, "Ash");
    // The service files the frames under the credential's player, so nothing is recorded for the
    // claimed id.
    EXPECT_TRUE(fake.framesFrom("brock").empty());

    ASSERT_TRUE(testsupport::waitUntil([&] { return impostor->chatSnapshot().capabilities.has_value(); }));
    ASSERT_TRUE(impostor->sendChat(prylpresence::PresenceChatChannel::local, "it is me"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !misty->chatSnapshot().entries.empty(); }));
    const auto line = misty->chatSnapshot().entries.at(0).message;
    EXPECT_EQ(line.player, "ash");
    EXPECT_EQ(line.senderLabel(), "Ash");
}

TEST_F(PresenceEndToEndTest, RefusedTokenParksTheSession)
{
    auto ash = makeSession("Ash");
    std::vector<std::pair<std::uint64_t, std::string>> rejections;
    // Set before start(), so a refusal cannot arrive while there is no callback. It reports the
    // revision and player of the refused configuration, here 1 and ash.
    ash->onCredentialRejected = [&](std::uint64_t revision, const std::string& player) {
        rejections.emplace_back(revision, player);
    };
    ash->start(configuration("ash", "stale-token-00000001"), roomROM);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::credentialRejected));
    EXPECT_EQ(rejections, (std::vector<std::pair<std::uint64_t, std::string>> { { 1, "ash" } }));
    // Far beyond the 1 and 15 second waits of the reconnect tests, so a session that still meant
    // to retry would be due by now.
    clock->reading = 100;
    ash->tick();
    EXPECT_EQ(ash->snapshot().status, PresenceStatus::credentialRejected);
}

TEST_F(PresenceEndToEndTest, ServiceRestartReconnectsAfterTheMaintenanceBackOff)
{
    auto ash = makeSession("Ash");
    ash->start(configuration("ash", "ash-token-0000000001"), roomROM);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ash->snapshot().hasReceivedRoster; }));
    fake.sendMaintenance(30);
    // The notice has to be taken in before the close, so that the close finds a session that knows
    // of the maintenance.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ash->chatSnapshot().maintenance; }));

    fake.closeAll(1012);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::reconnecting));
    // The connection was closed at reading 0, so the reading equals the time waited. At 14.9
    // nothing may happen; at 15.0 the wait is over, the bound included.
    clock->reading = 14.9;
    ash->tick();
    EXPECT_EQ(ash->snapshot().status, PresenceStatus::reconnecting);
    clock->reading = 15.0;
    ash->tick();
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
    // One hello for each connection: the first from start(), the second from the reconnect. The
    // new connection also has to clear the maintenance flag.
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesOfKind("ash", "hi") == 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ash->chatSnapshot().maintenance; }));
}

TEST_F(PresenceEndToEndTest, BrokenConnectionReconnectsAfterOneSecond)
{
    auto ash = makeSession("Ash");
    ash->start(configuration("ash", "ash-token-0000000001"), roomROM);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
    fake.closeAll(1000);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::reconnecting));
    // After an ordinary close with code 1000 and no maintenance notice, one second from reading 0
    // is enough.
    clock->reading = 1.0;
    ash->tick();
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
}

TEST_F(PresenceEndToEndTest, OversizedFrameBreaksTheConnection)
{
    auto ash = makeSession("Ash");
    ash->start(configuration("ash", "ash-token-0000000001"), roomROM);
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::connected));
    // One byte more than the codec's limit. The session must give up the connection and not merely
    // skip the frame.
    fake.sendToAll(std::string(prylpresence::TLSPresenceCodec::maximumIncomingBytes + 1, ' '));
    ASSERT_TRUE(hasStatus(*ash, PresenceStatus::reconnecting));
}

} // namespace
