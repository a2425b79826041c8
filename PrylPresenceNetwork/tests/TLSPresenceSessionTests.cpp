/*
 * Drives a presence session through its whole life without network or real waiting. The session
 * gets its sockets from a factory that records them, and its time from a clock that the tests set
 * by hand. A test delivers socket events, completes the send in flight, or moves the clock and
 * calls tick(), since deadlines are acted on there. It then reads the frames in the newest
 * socket's sent list and the snapshots and rejections that the callbacks collected.
 */
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/TLSPresenceSession.hpp"
#include "PrylPresenceNetwork/tests/PresenceSessionDoubles.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using presencetest::ScriptedPresenceSocket;
using prylpresence::PresenceError;
using prylpresence::PresenceSocketEvent;
using prylpresence::PresenceStatus;
using prylpresence::TLSPresenceSession;

// The one ROM the fixture's session is allowed to use, in the lowercase 40-digit form that start()
// demands.
const std::string sessionROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

class PresenceSessionTest : public ::testing::Test {
protected:
    PresenceSessionTest()
    {
        // Each connection attempt adds a socket to the list, so the length of the list counts the
        // attempts and its last element is the current connection.
        session = std::make_shared<TLSPresenceSession>(
            "May", std::set<std::string> { sessionROM }, clock, [this] {
                sockets.push_back(std::make_shared<ScriptedPresenceSocket>());
                return sockets.back();
            });
        session->onChange
            = [this](const prylpresence::PresenceSnapshot& snapshot) { changes.push_back(snapshot); };
        session->onCredentialRejected = [this](std::uint64_t revision, const std::string& player) {
            rejections.emplace_back(revision, player);
        };
    }

    // The revision 5 and the player "me" come back in the credential rejection callback, where a
    // test compares them.
    static prylpresence::PresenceConfiguration configuration()
    {
        return prylpresence::PresenceConfiguration(QUrl("https://presence.example"),
            prylnetwork::SpeechTLSPolicy::systemTrust(), "me", "session-token-00001", 5, "");
    }

    // The newest connection's socket, so the session must have made one before. After a reconnect
    // the same call gives another socket; a test that still needs the old one keeps its reference,
    // which stays valid because the list holds pointers.
    ScriptedPresenceSocket& socket() { return *sockets.back(); }

    // Leaves the session connected with nothing in flight and the hello as the sole frame in sent.
    // That is why later tests count from one. Without the completion the next frame would wait
    // behind the hello.
    void startConnected()
    {
        session->start(configuration(), sessionROM);
        socket().deliver(PresenceSocketEvent::opened());
        socket().complete(); // hello
    }

    // One valid peer, with money always present so a test can see it vanish with the roster.
    std::string roster(std::int64_t money = 10) const
    {
        return json {
            { "t", "peers" }, { "money", money },
            { "peers",
                { { { "o", true }, { "id", "red" }, { "rom", sessionROM }, { "g", 1 }, { "m", 2 }, { "x", 3 },
                    { "y", 4 } } } }
        }.dump();
    }

    // Fails the current connection, then moves the clock by half seconds until a tick makes the
    // next socket, and records the time that took. The new socket is never opened, so the failures
    // follow one another without a success between them. Halves are exact in a double, so the sums
    // can be compared with ==. The loop doesn't end if the session has given up reconnecting.
    std::vector<double> reconnectDelays(int failures)
    {
        std::vector<double> delays;
        for (int failure = 0; failure < failures; ++failure) {
            double failedAt = clock->reading;
            socket().deliver(PresenceSocketEvent::failed());
            auto before = sockets.size();
            while (sockets.size() == before) {
                clock->reading += 0.5;
                session->tick();
            }
            delays.push_back(clock->reading - failedAt);
        }
        return delays;
    }

    std::shared_ptr<presencetest::ManualPresenceClock> clock
        = std::make_shared<presencetest::ManualPresenceClock>();
    std::vector<std::shared_ptr<ScriptedPresenceSocket>> sockets;
    std::shared_ptr<TLSPresenceSession> session;
    std::vector<prylpresence::PresenceSnapshot> changes;
    std::vector<std::pair<std::uint64_t, std::string>> rejections;
};

TEST_F(PresenceSessionTest, DisplayNameRules)
{
    auto makeSocket = [] { return std::make_shared<ScriptedPresenceSocket>(); };
    // The constructor itself refuses a bad name, so no session exists that could send one: 33
    // characters are too many, and a control character isn't allowed.
    EXPECT_THROW(TLSPresenceSession(std::string(33, 'a'), {}, clock, makeSocket), PresenceError);
    EXPECT_THROW(TLSPresenceSession("a\tb", {}, clock, makeSocket), PresenceError);
    auto unnamed
        = std::make_shared<TLSPresenceSession>("", std::set<std::string> { sessionROM }, clock, [this] {
              sockets.push_back(std::make_shared<ScriptedPresenceSocket>());
              return sockets.back();
          });
    // This session's factory fills the fixture's list too, so socket() now means the socket of the
    // unnamed session. Its empty name goes out as "Player".
    unnamed->start(configuration(), sessionROM);
    socket().deliver(PresenceSocketEvent::opened());
    EXPECT_EQ(json::parse(socket().sent.at(0))["name"], "Player");
}

// Being in the allowed set isn't enough. The uppercase ROM and "abc" are in it but have the wrong
// form, while forty times 'e' has the right form but isn't in the set. Each refusal leaves the
// session stopped.
TEST_F(PresenceSessionTest, StartRefusesMalformedROMsAndLeavesTheSessionStopped)
{
    auto upper = "F3AE088181BF583E55DAF962A92BB46F4F1D07B7";
    auto refusing
        = std::make_shared<TLSPresenceSession>("May", std::set<std::string> { sessionROM, upper, "abc" },
            clock, [] { return std::make_shared<ScriptedPresenceSocket>(); });
    for (std::string rom : { std::string(upper), std::string("abc"), std::string(40, 'e') })
        EXPECT_THROW(refusing->start(configuration(), rom), PresenceError) << rom;
    EXPECT_EQ(refusing->snapshot().status, PresenceStatus::stopped);
}

TEST_F(PresenceSessionTest, HelloFirstThenOneCoalescedPosition)
{
    session->start(configuration(), sessionROM);
    EXPECT_EQ(changes.back().status, PresenceStatus::connecting);
    prylpresence::PresencePosition position;
    position.inOverworld = true;
    position.trainerName = "MAY";
    // Nothing can be sent yet, so each new position replaces the one waiting. Each call returns
    // true because x changed; the repeat after the loop returns false.
    for (int x = 1; x <= 3; ++x) {
        position.x = x;
        EXPECT_TRUE(session->publish(position));
    }
    EXPECT_FALSE(session->publish(position));
    socket().deliver(PresenceSocketEvent::opened());
    EXPECT_EQ(changes.back().status, PresenceStatus::connected);
    // Opening sends the hello alone. The position stays back until the hello completes, so the
    // server learns who is there first.
    ASSERT_EQ(socket().sent.size(), 1u);
    EXPECT_EQ(json::parse(socket().sent[0])["t"], "hi");
    socket().complete();
    ASSERT_EQ(socket().sent.size(), 2u);
    // Only the last of the three positions goes out; x 1 and 2 were overwritten while they waited.
    EXPECT_EQ(json::parse(socket().sent[1])["x"], 3);
    socket().complete();
    EXPECT_EQ(socket().sent.size(), 2u);
}

TEST_F(PresenceSessionTest, PublishOfNothingQueuesOnce)
{
    startConnected();
    // Publishing nothing counts as news the first time, even though no position came before, and
    // sends the frame for a player off the map. The second call changes nothing and returns false.
    EXPECT_TRUE(session->publish(std::nullopt));
    EXPECT_FALSE(session->publish(std::nullopt));
    EXPECT_EQ(json::parse(socket().sent.back())["o"], false);
}

// The beat falls due exactly at the third second: nothing at 2.9, a position frame at 3.0,
// although nothing was published. The next one is due at 6.0, counted from the last.
TEST_F(PresenceSessionTest, HeartbeatEveryThreeSeconds)
{
    startConnected();
    clock->reading = 2.9;
    session->tick();
    EXPECT_EQ(socket().sent.size(), 1u);
    clock->reading = 3.0;
    session->tick();
    ASSERT_EQ(socket().sent.size(), 2u);
    EXPECT_EQ(json::parse(socket().sent[1])["t"], "p");
    // Ends the beat in flight, so that the next one isn't held up behind it.
    socket().complete();
    clock->reading = 5.9;
    session->tick();
    EXPECT_EQ(socket().sent.size(), 2u);
    clock->reading = 6.0;
    session->tick();
    EXPECT_EQ(socket().sent.size(), 3u);
}

// One limit of five seconds covers both waiting for the connection to open and waiting for a send
// to complete. It is reached at exactly 5.0, and the stalled socket is cancelled.
TEST_F(PresenceSessionTest, StalledConnectAndSendFailAfterFiveSeconds)
{
    session->start(configuration(), sessionROM);
    clock->reading = 4.99;
    session->tick();
    EXPECT_EQ(session->snapshot().status, PresenceStatus::connecting);
    clock->reading = 5.0;
    session->tick();
    EXPECT_EQ(session->snapshot().status, PresenceStatus::reconnecting);
    EXPECT_TRUE(sockets.back()->cancelled);

    // The first retry comes one second after the failure at 5.0. This tick makes the new socket;
    // without it the next event would go to the cancelled one.
    clock->reading = 6.0;
    session->tick();
    socket().deliver(PresenceSocketEvent::opened()); // hello now in flight and never answered
    clock->reading = 10.99;
    session->tick();
    // Connected means that the socket opened, not that the hello arrived. The hello began at 6.0,
    // so its five seconds end at 11.0.
    EXPECT_EQ(session->snapshot().status, PresenceStatus::connected);
    clock->reading = 11.0;
    session->tick();
    EXPECT_EQ(session->snapshot().status, PresenceStatus::reconnecting);
}

TEST_F(PresenceSessionTest, BackOffGrowsAndMaintenanceLengthensIt)
{
    startConnected();
    // The delay doubles with each failure in a row and stops at 30 seconds, where 32 would be
    // next.
    EXPECT_EQ(reconnectDelays(7), (std::vector<double> { 1, 2, 4, 8, 16, 30, 30 }));

    // A connection that opens and delivers a roster ends the run of failures, so the delays below
    // start afresh instead of going on from 30.
    socket().deliver(PresenceSocketEvent::opened());
    socket().complete();
    socket().deliver(PresenceSocketEvent::received(roster()));
    socket().deliver(PresenceSocketEvent::closedWith(1012));
    auto before = sockets.size();
    double failedAt = clock->reading;
    // Measured by hand, because reconnectDelays() would report a plain failure, and the close code
    // is what matters here.
    while (sockets.size() == before) {
        clock->reading += 0.5;
        session->tick();
    }
    // Close code 1012 announces a service restart. The first wait is then 15 seconds instead of 1.
    EXPECT_EQ(clock->reading - failedAt, 15);
    // These are plain failures again, yet they continue the longer series: 15 doubles to 30, 60
    // and 120 and stays there. The maintenance flag also stays, as no roster has come in since.
    EXPECT_EQ(reconnectDelays(4), (std::vector<double> { 30, 60, 120, 120 }));
    EXPECT_TRUE(session->chatSnapshot().maintenance);
}

TEST_F(PresenceSessionTest, RosterIsKeptTwelveSeconds)
{
    startConnected();
    clock->reading = 100;
    socket().deliver(PresenceSocketEvent::received(roster(42)));
    auto held = session->snapshot();
    EXPECT_TRUE(held.hasReceivedRoster);
    ASSERT_EQ(held.peers.size(), 1u);
    EXPECT_EQ(held.money, 42);
    // Twelve seconds after the roster came at 100, it is still held. Only beyond that, at 112.01,
    // does a tick drop it, and the peers and the money go with it in one notification.
    clock->reading = 112.0;
    session->tick();
    EXPECT_TRUE(changes.back().hasReceivedRoster);
    clock->reading = 112.01;
    session->tick();
    EXPECT_FALSE(changes.back().hasReceivedRoster);
    EXPECT_TRUE(changes.back().peers.empty());
    EXPECT_FALSE(changes.back().money);
}

// snapshot() checks the age of the roster itself, so a caller sees no stale peers even if no tick
// has run since the roster expired. Reading it doesn't call onChange, so a handler that reads a
// snapshot isn't called again for that.
TEST_F(PresenceSessionTest, SnapshotDropsAStaleRosterWithoutNotifying)
{
    startConnected();
    clock->reading = 100;
    socket().deliver(PresenceSocketEvent::received(roster()));
    auto notified = changes.size();
    clock->reading = 112.5;
    auto snapshot = session->snapshot();
    EXPECT_FALSE(snapshot.hasReceivedRoster);
    EXPECT_TRUE(snapshot.peers.empty());
    EXPECT_EQ(changes.size(), notified);
}

TEST_F(PresenceSessionTest, CloseCodesStopOrPark)
{
    startConnected();
    // Code 4001 ends the session for good: the context is gone, and a tick long after makes no new
    // socket.
    socket().deliver(PresenceSocketEvent::closedWith(4001));
    EXPECT_EQ(session->snapshot().status, PresenceStatus::stopped);
    EXPECT_FALSE(session->snapshot().context);
    clock->reading = 100;
    session->tick();
    EXPECT_EQ(sockets.size(), 1u);

    // A stopped session can be started again, which makes the second socket.
    startConnected();
    socket().deliver(PresenceSocketEvent::closedWith(4401));
    EXPECT_EQ(session->snapshot().status, PresenceStatus::credentialRejected);
    EXPECT_EQ(rejections, (std::vector<std::pair<std::uint64_t, std::string>> { { 5, "me" } }));
    // Far beyond the longest back-off of 120 seconds, so a retry that was merely waiting would
    // have happened by now. With a rejected credential the session stays parked, and publishing
    // raises an error instead of returning false.
    clock->reading = 1000;
    session->tick();
    EXPECT_EQ(sockets.size(), 2u);
    EXPECT_THROW(session->publish(std::nullopt), PresenceError);
}

TEST_F(PresenceSessionTest, StartWhileConnectedSaysGoodbyeAndBeginsANewGeneration)
{
    auto first = session->start(configuration(), sessionROM);
    socket().deliver(PresenceSocketEvent::opened());
    socket().complete();
    // Taken before the second start, after which socket() means the new connection.
    auto& old = socket();
    auto second = session->start(configuration(), sessionROM);
    // Starting again takes leave of the server on the old connection before cancelling it.
    EXPECT_EQ(json::parse(old.sent.back()), (json { { "t", "bye" }, { "id", "me" } }));
    EXPECT_TRUE(old.cancelled);
    EXPECT_EQ(second.generation, first.generation + 1);
    // Events of the old connection no longer count.
    old.deliver(PresenceSocketEvent::failed());
    // A late failure from the replaced socket must not push the new connection into reconnecting.
    EXPECT_EQ(session->snapshot().status, PresenceStatus::connecting);
}

// A handler may stop the session from inside the notification. The socket has been made by then
// but not started, so start() has to look at the state again after notifying, or it would open a
// connection for a stopped session.
TEST_F(PresenceSessionTest, StopDuringConnectNotifyCancelsTheNewSocket)
{
    // Replaces the recording handler, so changes isn't filled in this test.
    session->onChange = [this](const prylpresence::PresenceSnapshot& snapshot) {
        if (snapshot.status == PresenceStatus::connecting)
            session->stop();
    };
    session->start(configuration(), sessionROM);
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_TRUE(socket().cancelled);
    EXPECT_FALSE(socket().started);
}

// Events count only in the state they belong to. A roster before the opening is ignored, and a
// second opening doesn't send a second hello.
TEST_F(PresenceSessionTest, TextWhileConnectingAndOpenedWhileConnectedAreIgnored)
{
    session->start(configuration(), sessionROM);
    socket().deliver(PresenceSocketEvent::received(roster()));
    EXPECT_FALSE(session->snapshot().hasReceivedRoster);
    socket().deliver(PresenceSocketEvent::opened());
    socket().deliver(PresenceSocketEvent::opened());
    EXPECT_EQ(socket().sent.size(), 1u);
}

// Chat.

std::string capabilitiesFrame(bool local, bool global)
{
    // The tests vary just the two channel flags; the other members stay fixed, so two frames with
    // equal flags are equal.
    return json {
        { "t", "chat_capabilities" }, { "v", 1 }, { "local", local }, { "global", global },
        { "max_length", 280 }, { "local_hops", 0 }
    }.dump();
}

std::string chatFrame(const std::string& id, const std::string& channel, const std::string& rom,
    std::optional<std::string> system = std::nullopt)
{
    json frame { { "t", "chat" }, { "v", 1 }, { "id", id }, { "channel", channel },
        { "player", system ? "quor" : "ash" }, { "name", "Ash" }, { "text", "hi" }, { "sent_at", 5 },
        { "g", 0 }, { "m", 0 }, { "rom", rom } };
    // The member is added for system lines alone. An ordinary line lacks it altogether instead of
    // carrying null.
    if (system)
        frame["system"] = *system;
    return frame.dump();
}

// Chat is closed until the server names its capabilities, and then open per channel: here local
// works and global is refused. A refused line returns false and sends nothing.
TEST_F(PresenceSessionTest, ChatNeedsCapabilitiesAndKeepsOneLineASecond)
{
    startConnected();
    EXPECT_FALSE(session->sendChat(prylpresence::PresenceChatChannel::local, "hello"));
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, false)));
    EXPECT_FALSE(session->sendChat(prylpresence::PresenceChatChannel::global, "hello"));
    EXPECT_TRUE(session->sendChat(prylpresence::PresenceChatChannel::local, "hello"));
    ASSERT_EQ(socket().sent.size(), 2u);
    auto frame = json::parse(socket().sent[1]);
    EXPECT_EQ(frame["text"], "hello");
    // Each line carries a nonce as long as a UUID in text form. A chat error from the server
    // refers to a line by it.
    EXPECT_EQ(frame["nonce"].get<std::string>().size(), 36u);
    socket().complete();
    // The line before went out at 0, so half a second later is too early and exactly one second is
    // enough. The send had already completed, so the refusal comes from the pace alone.
    clock->reading = 0.5;
    EXPECT_FALSE(session->sendChat(prylpresence::PresenceChatChannel::local, "again"));
    clock->reading = 1.0;
    EXPECT_TRUE(session->sendChat(prylpresence::PresenceChatChannel::local, "again"));
}

TEST_F(PresenceSessionTest, ChatErrorsNameOnlyTheLastSixteenLines)
{
    startConnected();
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, true)));
    std::vector<std::string> nonces;
    // Seventeen lines, one second apart because of the pace limit. Each is completed before the
    // next, and no tick runs in between, so the last frame sent is the chat line and not a
    // heartbeat.
    for (int line = 0; line < 17; ++line) {
        clock->reading = line * 1.0;
        ASSERT_TRUE(session->sendChat(prylpresence::PresenceChatChannel::local, "line"));
        nonces.push_back(json::parse(socket().sent.back())["nonce"]);
        socket().complete();
    }
    auto errorFrame = [](const std::string& nonce) {
        return json {
            { "t", "chat_error" }, { "v", 1 }, { "code", "rate_limited" }, { "nonce", nonce }
        }.dump();
    };
    // The session remembers the nonces of the last sixteen lines. The first of the seventeen is
    // forgotten, so an error naming it is ignored; the second is the oldest one still known.
    socket().deliver(PresenceSocketEvent::received(errorFrame(nonces.front())));
    EXPECT_FALSE(session->chatSnapshot().error);
    socket().deliver(PresenceSocketEvent::received(errorFrame(nonces[1])));
    EXPECT_EQ(session->chatSnapshot().error, "rate_limited");
}

TEST_F(PresenceSessionTest, ChangedCapabilitiesDropTheWaitingLine)
{
    session->start(configuration(), sessionROM);
    socket().deliver(PresenceSocketEvent::opened()); // hello in flight
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, true)));
    // Accepted but not sent, because the hello is still in flight.
    ASSERT_TRUE(session->sendChat(prylpresence::PresenceChatChannel::local, "waiting"));
    int chatCalls = 0;
    session->onChatChange = [&](const prylpresence::PresenceChatSnapshot&) { ++chatCalls; };
    // Equal capabilities leave the waiting line alone, though the handler is still called once.
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, true)));
    EXPECT_EQ(chatCalls, 1);
    EXPECT_FALSE(session->chatSnapshot().error);
    // Global is withdrawn while the line waits for local, which stays open. Any change drops the
    // waiting line, and the sender learns of it through the error. Completing the hello afterwards
    // therefore sends nothing more.
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, false)));
    EXPECT_EQ(session->chatSnapshot().error, "channel_unavailable");
    socket().complete();
    EXPECT_EQ(socket().sent.size(), 1u);
}

TEST_F(PresenceSessionTest, ChatLinesAreKeptUniqueNewestHundredAndSystemLinesOutliveReconnects)
{
    startConnected();
    socket().deliver(PresenceSocketEvent::received(capabilitiesFrame(true, true)));
    socket().deliver(PresenceSocketEvent::received(chatFrame("sys", "global", sessionROM, "notice")));
    // With the system line these are 102 lines, and the newest hundred are kept: "sys" and m0 fall
    // out, and m1 is the oldest left. A system line has no privilege against this limit.
    for (int line = 0; line < 101; ++line)
        socket().deliver(
            PresenceSocketEvent::received(chatFrame("m" + std::to_string(line), "global", sessionROM)));
    auto entries = session->chatSnapshot().entries;
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front().id(), "m1");
    int chatCalls = 0;
    session->onChatChange = [&](const prylpresence::PresenceChatSnapshot&) { ++chatCalls; };
    // A line whose id is already held is dropped without a notification.
    socket().deliver(PresenceSocketEvent::received(chatFrame("m100", "global", sessionROM)));
    EXPECT_EQ(chatCalls, 0);
    const std::string otherROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
    socket().deliver(PresenceSocketEvent::received(chatFrame("local-other", "local", otherROM)));
    socket().deliver(PresenceSocketEvent::received(chatFrame("global-other", "global", otherROM)));
    EXPECT_EQ(session->chatSnapshot().entries.back().id(), "global-other");

    // Only a system line that is still held survives a reconnect.
    socket().deliver(PresenceSocketEvent::received(chatFrame("sys2", "global", sessionROM, "notice")));
    // Losing the connection clears the ordinary lines and keeps "sys2". "sys" doesn't return,
    // since the limit had already removed it. Stopping the session then clears system lines as
    // well.
    socket().deliver(PresenceSocketEvent::failed());
    entries = session->chatSnapshot().entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id(), "sys2");
    session->stop();
    EXPECT_TRUE(session->chatSnapshot().entries.empty());
}

// The flag can be set by a frame while the connection is up, not just by a close code. The next
// roster shows that the service works again and clears it.
TEST_F(PresenceSessionTest, MaintenanceFrameSetsAndRosterClears)
{
    startConnected();
    socket().deliver(PresenceSocketEvent::received(R"({"t":"maintenance","v":1,"retry_after":60})"));
    EXPECT_TRUE(session->chatSnapshot().maintenance);
    socket().deliver(PresenceSocketEvent::received(roster()));
    EXPECT_FALSE(session->chatSnapshot().maintenance);
}

} // namespace
