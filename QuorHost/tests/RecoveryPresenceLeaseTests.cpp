/*
 * Follows a recovery presence lease from its creation through hello, acknowledgement, rosters and
 * heartbeat to the ways it can end. The account, socket and clock are doubles, so a test plays the
 * service by delivering socket events and moves time by setting a number. Thrown lease failures
 * are turned into values, which lets success and failure be compared in the same way. A lease
 * works on the doubles the fixture holds when it is made, so a test that needs fresh ones replaces
 * them first.
 */
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

#include "PrylPresenceNetwork/tests/PresenceSessionDoubles.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorhost::recoveryleasetests {
namespace {

using Case = RecoveryPresenceLeaseFailure::Case;
using prylpresence::PresenceSocketEvent;

const std::string rom = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
const std::string player = "player-1";

// The failure an action of the lease ends with; none when it succeeds.
template <typename Action> std::optional<Case> failureOf(Action action)
{
    // An exception of another type is not caught here and fails the test by itself.
    try {
        action();
    } catch (const RecoveryPresenceLeaseFailure& failure) {
        return failure.errorCase();
    }
    return std::nullopt;
}

// A lease of player-1 on FireRed over a socket and a clock the test drives.
class RecoveryPresenceLeaseTest : public ::testing::Test {
protected:
    // The two callbacks read the fixture at the time they are called, so setting `current` or
    // `clock.reading` later reaches a lease that already exists. The account and socket are handed
    // over now, and replacing them afterwards does not affect this lease.
    std::shared_ptr<RecoveryPresenceLease> make(std::string cartridge = rom, std::string profile = player)
    {
        return RecoveryPresenceLease::create(
            account, std::move(cartridge), std::move(profile), [this] { return current; }, socket,
            [this] { return clock.reading; });
    }

    // The nonce of the hello the lease sent when its socket opened.
    std::string nonce() const
    {
        // Call this after the socket has opened: with nothing sent, at(0) throws. The whole object
        // is compared, so an additional key in the hello fails too. A missing nonce also fails,
        // because the expected object has the key.
        const auto hello = nlohmann::json::parse(socket->sent.at(0));
        EXPECT_EQ(hello,
            (nlohmann::json { { "t", "hi" }, { "id", player }, { "rom", rom },
                { "recovery_nonce", hello.value("recovery_nonce", "") } }));
        return hello.value("recovery_nonce", "");
    }

    std::string ready(const std::string& nonce, nlohmann::json extra = nlohmann::json::object()) const
    {
        nlohmann::json frame { { "t", "recovery_ready" }, { "id", player }, { "rom", rom },
            { "nonce", nonce } };
        // Keys in `extra` overwrite those already set and new ones are added, so a caller can
        // falsify the id as well as append a fifth key.
        frame.update(extra);
        return frame.dump();
    }

    // Opens the socket and acknowledges the hello.
    void acknowledge()
    {
        // The order matters: the hello goes out on opening, and the acknowledgement has to repeat
        // the nonce found in it.
        socket->deliver(PresenceSocketEvent::opened());
        socket->deliver(PresenceSocketEvent::received(ready(nonce())));
    }

    // Connects a new lease; the test's `answer` plays the service while connect() waits.
    std::optional<Case> connect(
        const std::shared_ptr<RecoveryPresenceLease>& lease, const std::function<void()>& answer)
    {
        return failureOf([&] {
            // The task is started first, so the socket is already running when `answer` delivers
            // events to it. runTask then waits for the outcome, and a failure thrown by the lease
            // surfaces there.
            auto connecting = lease->connect();
            answer();
            testsupport::runTask(std::move(connecting));
        });
    }

    std::shared_ptr<prylservices::doubles::InMemoryAccount> account
        = std::make_shared<prylservices::doubles::InMemoryAccount>();
    std::shared_ptr<presencetest::ScriptedPresenceSocket> socket
        = std::make_shared<presencetest::ScriptedPresenceSocket>();
    presencetest::ManualPresenceClock clock;
    bool current = true;
};

TEST_F(RecoveryPresenceLeaseTest, IsMadeOnlyForTheAccountsCharacterOnAWellFormedCartridge)
{
    // The rows run in order on one fixture, and the last two change its state. The cartridge rows
    // are off by one property each: the valid digest has 40 lower-case hex digits, and the others
    // have upper case, 39 or 41.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals {
        { "upper-case cartridge", [&] { make("41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"); } },
        { "short cartridge", [&] { make(rom.substr(1)); } },
        { "long cartridge", [&] { make(rom + "0"); } },
        { "another character", [&] { make(rom, "player-2"); } },
        { "a holder no longer current",
            [&] {
                current = false;
                make();
            } },
        { "a disconnected account",
            [&] {
                // Put back from the row before, so that the disconnected account is the one reason
                // left for this refusal.
                current = true;
                account->setState(prylservices::ServiceAccountState::disconnected);
                make();
            } },
    };
    for (const auto& [name, construction] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(construction), Case::staleOwner);
    }
    // A refusal happens before the socket is touched.
    EXPECT_FALSE(socket->started);
}

TEST_F(RecoveryPresenceLeaseTest, IsLiveOnceTheServiceAcknowledgesItsOwnNonceAndConnectsOnce)
{
    auto lease = make();
    EXPECT_EQ(connect(lease,
                  [&] {
                      EXPECT_TRUE(socket->started);
                      socket->deliver(PresenceSocketEvent::opened());
                      socket->complete();
                      // Not acknowledged yet: not live, and not ended either.
                      EXPECT_EQ(failureOf([&] { lease->check(); }), Case::unavailable);
                      socket->deliver(PresenceSocketEvent::received(ready(nonce())));
                  }),
        std::nullopt);
    EXPECT_EQ(failureOf([&] { lease->check(); }), std::nullopt);
    // A second connect() is refused without harming the live lease: its socket is still not
    // cancelled.
    EXPECT_EQ(failureOf([&] { testsupport::runTask(lease->connect()); }), Case::staleOwner);
    EXPECT_FALSE(socket->cancelled);
    lease->invalidate();
    EXPECT_TRUE(socket->cancelled);
    EXPECT_EQ(failureOf([&] { lease->check(); }), Case::staleOwner);
}

TEST_F(RecoveryPresenceLeaseTest, AnAcknowledgementOfAnythingElseEndsTheLease)
{
    // The first answer has the right shape but a foreign nonce. The other two carry the right
    // nonce, which shows that it does not make up for a wrong field or an extra one.
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> answers {
        { "another nonce", [&](const std::string&) { return ready(std::string(32, '0')); } },
        { "a fifth key",
            [&](const std::string& nonce) {
                return ready(nonce, { { "money", 5 } });
            } },
        { "another character",
            [&](const std::string& nonce) {
                return ready(nonce, { { "id", "player-2" } });
            } },
    };
    for (const auto& [name, answerOf] : answers) {
        SCOPED_TRACE(name);
        // A named reference for the lambda below, since C++17 does not let a lambda capture a
        // structured binding.
        const auto& answer = answerOf;
        // The previous row's lease has cancelled its socket, so this one starts on a new one.
        socket = std::make_shared<presencetest::ScriptedPresenceSocket>();
        auto lease = make();
        EXPECT_EQ(connect(lease,
                      [&] {
                          socket->deliver(PresenceSocketEvent::opened());
                          socket->deliver(PresenceSocketEvent::received(answer(nonce())));
                      }),
            Case::unavailable);
        EXPECT_TRUE(socket->cancelled);
        EXPECT_EQ(failureOf([&] { lease->check(); }), Case::unavailable);
    }
}

TEST_F(RecoveryPresenceLeaseTest, WithoutAnAcknowledgementForTenSecondsConnectingTimesOut)
{
    auto lease = make();
    EXPECT_EQ(connect(lease,
                  [&] {
                      socket->deliver(PresenceSocketEvent::opened());
                      // Reaching the limit exactly is enough to time out here, unlike the roster
                      // and send limits below, which have to be passed.
                      clock.reading = RecoveryPresenceLease::acknowledgementSeconds;
                  }),
        Case::timedOut);
    EXPECT_TRUE(socket->cancelled);
}

TEST_F(RecoveryPresenceLeaseTest, StaysLiveWhileRostersArriveAtMostTwelveSecondsApart)
{
    auto lease = make();
    ASSERT_EQ(connect(lease, [&] { acknowledge(); }), std::nullopt);
    const std::string roster = R"({"t":"peers","peers":[]})";
    // At exactly the limit the lease is still live; half a second more makes it stale. Stale is
    // not ended: check() refuses, but the socket stays open, and a later roster revives the lease.
    // Unrelated text neither revives nor ends it.
    clock.reading = RecoveryPresenceLease::rosterSeconds;
    EXPECT_EQ(failureOf([&] { lease->check(); }), std::nullopt);
    clock.reading += 0.5;
    EXPECT_EQ(failureOf([&] { lease->check(); }), Case::unavailable) << "stale";
    socket->deliver(PresenceSocketEvent::received("not a roster"));
    EXPECT_EQ(failureOf([&] { lease->check(); }), Case::unavailable) << "a text that proves nothing";
    socket->deliver(PresenceSocketEvent::received(roster));
    EXPECT_EQ(failureOf([&] { lease->check(); }), std::nullopt) << "live again";
    EXPECT_FALSE(socket->cancelled);
}

TEST_F(RecoveryPresenceLeaseTest, AClosedConnectionEndsTheLeaseForGood)
{
    // One way for the connection to end, the failure that check() then reports, and whether the
    // account loses its token over it.
    struct Close {
        const char* name;
        PresenceSocketEvent event;
        Case failure;
        bool credentialDropped;
    };
    for (const Close& close :
        { Close { "replaced", PresenceSocketEvent::closedWith(4001), Case::replaced, false },
            Close { "credential", PresenceSocketEvent::closedWith(4401), Case::credentialRejected, true },
            Close { "rejected", PresenceSocketEvent::credentialRejected(), Case::credentialRejected, true },
            Close { "going away", PresenceSocketEvent::closedWith(1001), Case::unavailable, false },
            Close { "failed", PresenceSocketEvent::failed(), Case::unavailable, false } }) {
        SCOPED_TRACE(close.name);
        // A rejected credential costs the account its token, which would spoil the rows after it
        // if they shared the account.
        account = std::make_shared<prylservices::doubles::InMemoryAccount>();
        socket = std::make_shared<presencetest::ScriptedPresenceSocket>();
        auto lease = make();
        ASSERT_EQ(connect(lease, [&] { acknowledge(); }), std::nullopt);
        socket->deliver(close.event);
        EXPECT_TRUE(socket->cancelled);
        EXPECT_EQ(account->hasToken(), !close.credentialDropped);
        // Asked twice because the first reason has to stick: a lease that was replaced goes on
        // saying so and does not fall back to a general failure.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(failureOf([&] { lease->check(); }), close.failure);
    }
}

TEST_F(RecoveryPresenceLeaseTest, ALeaseWhoseHolderMovedOnIsEndedWithoutAFailure)
{
    auto lease = make();
    ASSERT_EQ(connect(lease, [&] { acknowledge(); }), std::nullopt);
    // The connection itself is still good. The changed credential alone makes the lease stale and
    // closes its socket.
    account->replaceCredential();
    EXPECT_EQ(failureOf([&] { lease->check(); }), Case::staleOwner);
    EXPECT_TRUE(socket->cancelled);
}

TEST_F(RecoveryPresenceLeaseTest, TheHeartbeatSendsOneFrameAtATimeAndEndsAStuckSend)
{
    auto lease = make();
    ASSERT_EQ(connect(lease, [&] { acknowledge(); }), std::nullopt);
    // Completes the hello's send, which leaves the way free for the first heartbeat. The beat is
    // then the second frame in `sent`.
    socket->complete();
    // A hidden position, once a second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket->sent.size() == 2; }));
    const auto beat = nlohmann::json::parse(socket->sent.back());
    // The defaults differ from the expected values, so a missing key fails the comparison and does
    // not throw.
    EXPECT_EQ(beat.value("t", ""), "p");
    EXPECT_EQ(beat.value("rom", ""), rom);
    EXPECT_EQ(beat.value("g", 0), -1);
    // That frame is never answered: nothing more goes out, and after five seconds the lease ends.
    clock.reading = RecoveryPresenceLease::sendSeconds;
    EXPECT_EQ(failureOf([&] { lease->check(); }), std::nullopt);
    clock.reading = RecoveryPresenceLease::sendSeconds + 0.5;
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket->cancelled; }));
    EXPECT_EQ(socket->sent.size(), 2u);
    EXPECT_EQ(failureOf([&] { lease->check(); }), Case::timedOut);
}

} // namespace
} // namespace quorhost::recoveryleasetests
