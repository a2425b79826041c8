// A trade request that is never answered strands neither player: the receiver who leaves its menu, whose
// app dies while it is open, or who joins on another device, plays on and is offered it again; a requester
// whose trade journal was lost withdraws it when his app starts again; and a request left alone expires,
// which both menus say.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <filesystem>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// Whether the fake's ledger traded nothing and holds no open request.
bool settledUntraded(const fakeservice::FakeLedgerState& ledger)
{
    return ledger.trades.empty() && !ledger.requests.empty()
        && std::ranges::none_of(
            ledger.requests, [](const auto& entry) { return entry.second["state"] == "open"; });
}

class TwoPlayersRequestTest : public TwoPlayersTest {
protected:
    TwoPlayersRequestTest() = default;
    explicit TwoPlayersRequestTest(const QStringList& serviceOptions)
        : TwoPlayersTest(serviceOptions)
    {
    }

    // Both players join, meet, and Ash asks Misty for her Charmander for his Pikachu.
    void joinMeetAndRequest()
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
        ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
        ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    }

    // Both players back in their games, no menu over them, each game's save the one the service admitted,
    // with the party each started with, and the ledger settled without a trade.
    void expectBothPlayOnUntraded()
    {
        for (const auto& kept : { Holding { players[0], { game::pikachu.species, game::bulbasaur.species } },
                 Holding { players[1], { game::squirtle.species, game::charmander.species } } }) {
            SCOPED_TRACE(kept.player.login);
            auto& machine = *kept.player.machine;
            EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }))
                << machine.errors().toStdString();
            EXPECT_TRUE(showsTheGame(machine));
            EXPECT_TRUE(savedAndAdmitted(
                machine, kept.player.id, kept.party, settledUntraded, "no trade and no open request"));
        }
    }
};

TEST_F(TwoPlayersRequestTest, AnUnansweredRequestIsOfferedAgainUntilTheRequesterWithoutItsJournalWithdrawsIt)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& ash = players[0];
    auto& misty = players[1];

    // Misty leaves the request with EXIT: her game is admitted again and the request offered again.
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return !misty.machine->locate(QStringLiteral("pryl-menu")).has_value(); }));
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();

    // Her app dies while the request is open; started again, it joins and offers the request again. The
    // menu is drawn in the running game, over its dimmed picture, and may come before the picture is seen
    // bare: it is what shows that the game started.
    misty.machine->kill();
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();

    // She joins her character on a second device while the request is still open: it is offered there too.
    misty.machine = std::make_unique<PlayerMachine>(
        folder() / "misty-second-device", *service.profile(), misty.settings);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();

    // Ash's app dies and his trade journal is lost: started again, it withdraws the request it holds no
    // history of, and Misty's menu goes with it.
    const auto character = ash.machine->characterFolder();
    ASSERT_TRUE(character);
    ash.machine->kill();
    std::filesystem::remove_all(*character / "Tellurim" / "Trades");
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    expectBothPlayOnUntraded();
}

// A request stays open for a short while here, so that it expires while both menus show it.
class TwoPlayersExpiringRequestTest : public TwoPlayersRequestTest {
protected:
    TwoPlayersExpiringRequestTest()
        : TwoPlayersRequestTest({ QStringLiteral("--request-seconds"), QStringLiteral("30") })
    {
    }
};

TEST_F(TwoPlayersExpiringRequestTest, ARequestLeftAloneExpiresAndBothMenusSaySo)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(menuSays(*player.machine, QStringLiteral("The trade request expired.")))
            << player.machine->errors().toStdString();
        ASSERT_TRUE(player.machine->chooseInMenu(QStringLiteral("exit")));
    }
    expectBothPlayOnUntraded();
}

} // namespace
} // namespace quorhost::twoapps
