/*
 * Plays direct trades between two players, ash and gary, against the fake service and checks the
 * state each side is told. The fixture joins both and enrols a ledger save for each before a test
 * body runs. The tests open with request(), which returns the id that accepting, declining or
 * cancelling needs. Actions pass through send(), which checks whom and what a reply is for and
 * hands back its state alone.
 */
#include "JoinedPlayerFixture.hpp"

#include "PrylServices/ServiceTradeClient.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace directtrade {

using namespace prylservices;
using pryltrade::PartyMon;
using pryltrade::ServiceTradeAction;
using pryltrade::ServiceTradeContext;
using pryltrade::ServiceTradeError;
using pryltrade::ServiceTradeReply;
using Reply = ServiceTradeReply;

// A signed-in player with a joined character known to the fake, and a direct trade client on the character's
// device credential.
struct Player {
    std::string id;
    std::shared_ptr<ServiceAccount> credential;
    std::shared_ptr<trade::ServiceTradeClient> client;
};

class DirectTradeEndToEndTest : public JoinedPlayerTest {
protected:
    Player join(const std::string& login, std::uint64_t seed)
    {
        const JoinedCharacter character = joinCharacter(login);
        Player player { character.id, character.credential,
            trade::ServiceTradeClient::create(character.credential, http, clock) };
        player.client->setActive(true);
        // Each player's save is enrolled under the ROM and lineage the trades are sent with; the
        // seed, 1 or 2, keeps the two saves apart.
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(
                                character.account, player.id, context.romSHA1, hexID(seed), context.lineage),
            {});
        return player;
    }

    // Blocks until the client completes. A missing outcome or an error throws, since gtest's
    // ASSERT macros can't be used in a function that returns a value; any other state goes back to
    // the test to compare.
    Reply::State send(Player& player, ServiceTradeAction action)
    {
        const auto outcome = awaitOutcome<trade::ServiceTradeOutcome>([&](auto completion) {
            player.client->start(context, std::move(action), std::move(completion));
        });
        if (!outcome || std::holds_alternative<ServiceTradeError>(*outcome))
            throw std::runtime_error("The direct trade failed.");
        const auto& reply = std::get<ServiceTradeReply>(*outcome);
        EXPECT_EQ(reply.context, context);
        EXPECT_EQ(reply.playerID, player.id);
        return reply.state;
    }

    Reply::State poll(Player& player)
    {
        return send(player, ServiceTradeAction { ServiceTradeAction::Poll {} });
    }

    // Ash's request for Gary's slot 3; its id.
    std::string request()
    {
        const auto requested = std::get<Reply::Requested>(
            send(ash, ServiceTradeAction { ServiceTradeAction::Request { gary.id, pikachu, 3 } }));
        // Both sides are polled before a test goes on: the sender waits, the recipient sees the
        // sender's id, monster and slot, under one request id.
        EXPECT_EQ(poll(ash), Reply::State(Reply::Waiting { requested.requestID }));
        EXPECT_EQ(poll(gary), Reply::State(Reply::Incoming { ash.id, pikachu, 3, requested.requestID }));
        return requested.requestID;
    }

    // Members are initialized in the order written here, and join() reads `context`, so it has to
    // stay above ash and gary.
    ServiceTradeContext context = ServiceTradeContext::make(std::string(40, 'c'), "0000abcd");
    PartyMon pikachu = monster(25);
    PartyMon eevee = monster(133);
    Player ash = join("ash_d", 1);
    Player gary = join("gary_d", 2);
};

TEST_F(DirectTradeEndToEndTest, AnAcceptedRequestCommitsForBothUntilEachCollects)
{
    const std::string requestID = request();
    const auto commit = std::get<Reply::Commit>(
        send(gary, ServiceTradeAction { ServiceTradeAction::Accept { requestID, eevee } }));
    EXPECT_EQ(commit.mon, pikachu);
    EXPECT_EQ(commit.gave, eevee);
    // Each side is told the commit from its own view, so the pair is swapped: gary gets pikachu
    // for eevee, ash gets eevee for pikachu.
    EXPECT_EQ(poll(ash), Reply::State(Reply::Commit { eevee, pikachu, commit.tradeID, requestID }));
    for (Player* player : { &ash, &gary }) {
        EXPECT_EQ(send(*player, ServiceTradeAction { ServiceTradeAction::Collected { commit.tradeID } }),
            Reply::State(Reply::Plain::idle));
        EXPECT_EQ(poll(*player), Reply::State(Reply::Plain::idle));
    }
}

TEST_F(DirectTradeEndToEndTest, ADeclinedRequestIsReportedOnceAndCannotBeAccepted)
{
    const std::string requestID = request();
    EXPECT_EQ(send(gary, ServiceTradeAction { ServiceTradeAction::Decline { requestID } }),
        Reply::State(Reply::Plain::declined));
    EXPECT_EQ(send(gary, ServiceTradeAction { ServiceTradeAction::Accept { requestID, eevee } }),
        Reply::State(Reply::Plain::expired));
    // The first poll delivers the decline and uses it up; the second finds nothing left to report.
    EXPECT_EQ(poll(ash), Reply::State(Reply::Plain::declined));
    EXPECT_EQ(poll(ash), Reply::State(Reply::Plain::idle));
}

TEST_F(DirectTradeEndToEndTest, ACancelledRequestLeavesBothIdle)
{
    const std::string requestID = request();
    // One open request keeps ash busy, even for another monster and slot, and the refusal leaves
    // the first request in place to be cancelled.
    EXPECT_EQ(send(ash, ServiceTradeAction { ServiceTradeAction::Request { gary.id, eevee, 1 } }),
        Reply::State(Reply::Plain::busy));
    EXPECT_EQ(send(ash, ServiceTradeAction { ServiceTradeAction::Cancel { requestID } }),
        Reply::State(Reply::Plain::cancelled));
    EXPECT_EQ(poll(gary), Reply::State(Reply::Plain::idle));
    EXPECT_EQ(poll(ash), Reply::State(Reply::Plain::idle));
}

} // namespace directtrade
} // namespace fakeservice
