// Two players exchange Pokémon as players do: they meet in the world, one chooses GIVE / EXCHANGE in the
// meeting menu and offers his first Pokémon, for the other's second or as a gift; the other's menu opens on
// the request and he accepts it. Each game then holds the Pokémon it received exactly once, in its battery
// save, in the save the service admitted and in the party it plays with, and the service holds one delivery
// for each. Afterwards the same two players can trade with each other.

#include "QuorHost/tests/LoggedMessages.hpp"
#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"
#include "tests/service/FakePreparations.hpp"
#include "tests/service/SocialExchangeRefusals.hpp"

namespace quorhost::testing {
namespace {

struct ExchangeCase {
    const char* name;
    bool gift;
    // What Gary's menu says he gives.
    QString garyGives;
    std::vector<std::int64_t> ashParty;
    std::vector<std::int64_t> garyParty;
};

class PlayerWorldExchangeTest : public PlayerWorldTradersTest,
                                public ::testing::WithParamInterface<ExchangeCase> {
protected:
    // Both play, meet and carry out the case's exchange; each is back in his game holding what he received.
    void exchangeAndPlayOn()
    {
        const ExchangeCase& exchange = GetParam();
        gary.makeModel(
            garyCharacter.profile, garyCharacter.authority, garyCharacter.credential, serviceHTTP, clock);
        ash.play();
        gary.play();
        const auto heads = std::pair(fake.ledger().current(ash.id), fake.ledger().current(gary.id));
        meet();
        offerExchange(exchange.gift);
        EXPECT_GT(fake.ledger().current(ash.id).revision, heads.first.revision)
            << "Ash's game saved for the exchange";
        EXPECT_GT(fake.ledger().current(gary.id).revision, heads.second.revision)
            << "Gary's game saved for the exchange";

        // Gary's menu opens on the request by itself, saying what goes each way; he accepts it.
        ASSERT_TRUE(waitFor([&] { return gary.menu.title().startsWith(QStringLiteral("EXCHANGE WITH ")); }))
            << gary.describe();
        EXPECT_TRUE(gary.menu.info().value(0).startsWith(QStringLiteral("You give: ") + exchange.garyGives))
            << gary.describe();
        EXPECT_TRUE(
            gary.menu.info().value(1).startsWith(QStringLiteral("You receive: BULBASAUR \u00B7 Lv. ")))
            << gary.describe();
        gary.choose(QStringLiteral("accept"));

        for (const auto& expected :
            { Expected { &ash, exchange.ashParty }, Expected { &gary, exchange.garyParty } }) {
            WorldTrader& trader = *expected.trader;
            SCOPED_TRACE(trader.name);
            // The menu stays until the exchange is saved on both sides, in view: the game readmitted for it
            // lifts the cover its continue put up. Then the player returns to the game.
            ASSERT_TRUE(waitFor([&] {
                return trader.menu.info().contains(
                    QStringLiteral("Exchange complete. Saved and synchronized."));
            })) << trader.describe();
            EXPECT_FALSE(trader.model->enteringAdventure()) << trader.describe();
            trader.choose(QStringLiteral("exit"));
            EXPECT_TRUE(waitFor([&] {
                return !trader.model->prylInteractionOpen() && !trader.model->paused()
                    && !trader.model->enteringAdventure() && trader.playingSpecies() == expected.party;
            })) << trader.describe();
            EXPECT_EQ(trader.storedSpecies(), expected.party);
            EXPECT_EQ(fake.ledger().socialDeliveries(trader.id), 1u);
            expectLedgerSaveAdmittedAndStored(trader);
        }
    }

    struct Expected {
        WorldTrader* trader;
        std::vector<std::int64_t> party;
    };
};

TEST_P(PlayerWorldExchangeTest, TwoPlayersWhoMetExchangeThroughTheInGameMenuAndBothGamesHoldWhatTheyReceived)
{
    exchangeAndPlayOn();
}

// The exchange used up what it was prepared with: the same two players, still facing each other, trade
// next, Ash's first Pokémon for Gary's second.
TEST_P(PlayerWorldExchangeTest, AfterTheExchangeTheSamePlayersTradeThroughTheInGameMenu)
{
    exchangeAndPlayOn();
    if (HasFatalFailure())
        return;
    const ExchangeCase& exchange = GetParam();
    auto ashAfter = exchange.ashParty;
    auto garyAfter = exchange.garyParty;
    std::swap(ashAfter.front(), garyAfter.at(1));

    ASSERT_TRUE(pressAToMeet(*ash.model, tradeDeadline)) << ash.describe();
    ASSERT_EQ(ash.model->prylInteraction()->peerID, gary.id);
    offerTrade();
    ASSERT_TRUE(waitFor([&] { return gary.menu.title() == QStringLiteral("TRADE REQUEST"); }))
        << gary.describe();
    gary.choose(QStringLiteral("accept"));
    ASSERT_TRUE(waitFor([&] { return ash.storedSpecies() == ashAfter && gary.storedSpecies() == garyAfter; }))
        << ash.describe() << "\n"
        << gary.describe();
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
    for (const auto& expected : { Expected { &ash, ashAfter }, Expected { &gary, garyAfter } }) {
        WorldTrader& trader = *expected.trader;
        SCOPED_TRACE(trader.name);
        expectLedgerSaveAdmittedAndStored(trader);
        EXPECT_TRUE(waitFor([&] { return trader.menu.info().contains(QStringLiteral("Trade complete.")); }))
            << trader.describe();
        trader.choose(QStringLiteral("exit"));
        EXPECT_TRUE(waitFor([&] {
            return !trader.model->prylInteractionOpen() && !trader.model->paused()
                && !trader.model->enteringAdventure() && trader.playingSpecies() == expected.party;
        })) << trader.describe();
    }
}

// Gary's character is one of Ash's account, which the service trades with no other of the account, but Ash's
// model was told of no character of his account: it offers the exchange, and the service refuses its
// preparation. The menu says so in the service's words, and the refusal is logged.
class PlayerWorldOwnAccountExchangeTest : public PlayerWorldTradersTest {
protected:
    PlayerWorldOwnAccountExchangeTest() { garyOnAshsAccount = true; }
};

TEST_F(PlayerWorldOwnAccountExchangeTest, AnExchangeTheServiceRefusesIsToldInItsWordsAndLogged)
{
    ASSERT_NO_FATAL_FAILURE(playAndMeet());
    LoggedMessages log;
    ASSERT_NO_FATAL_FAILURE(sendExchange());
    const QString refusal = QStringLiteral(
        "Exchange not possible: these two characters share an account, a player or a campaign.");
    EXPECT_TRUE(waitFor([&] { return ash.menu.info().contains(refusal); })) << ash.describe();
    EXPECT_TRUE(
        log.take().filter(QStringLiteral("The ledger refused the exchange's preparation")).size() == 1);
}

// The service began another save session of Ash's save behind his game's back: the exchange's list is
// refused in the service's words, which say how to go on, and the log keeps which step it refused and why.
TEST_F(PlayerWorldTradersTest, AnExchangeStepRefusedForAClosedSessionIsToldAndLogged)
{
    ASSERT_NO_FATAL_FAILURE(playAndMeet());
    LoggedMessages log;
    fake.ledger().openSession(ash.id);
    ash.menu.choose(QStringLiteral("GIVE / EXCHANGE"));
    const QString refusal = QString::fromLatin1(fakeservice::socialrefusals::saveSessionClosed);
    EXPECT_TRUE(waitFor([&] { return ash.menu.info().contains(refusal); })) << ash.describe();
    EXPECT_EQ(log.take()
                  .filter(QStringLiteral("The exchange service refused the inventory request: ") + refusal)
                  .size(),
        1);
}

// The preparation of Ash's exchange ends at the service before both games were ready for it, before or
// after his own was: nothing was proposed, his menu says so in words whose way on, sending again, it offers
// and takes, and the log says why.
struct EndedPreparation {
    const char* name;
    // Whether the service ends it once Ash's game saved for it.
    bool ashReady;
    QString told;
    QString logged;
};

class PlayerWorldEndedPreparationTest : public PlayerWorldTradersTest,
                                        public ::testing::WithParamInterface<EndedPreparation> {
protected:
    // Ash sends the request again, and it is sent. Gary's game may still be saving for the ended preparation
    // as he does: a preparation made before that save lands names Gary's earlier save, which his game then
    // ends, and Ash is told so. The send after that names the save Gary's game now has.
    void sendAgain()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto before = fake.ledger().held().preparations;
            ash.choose(QStringLiteral("send"));
            bool sent = false;
            std::optional<nlohmann::json> made;
            ASSERT_TRUE(waitFor([&] {
                sent = ash.menu.info().contains(exchangeSent);
                if (sent)
                    return true;
                for (const auto& [id, preparation] : fake.ledger().held().preparations) {
                    if (!before.contains(id))
                        made = preparation;
                }
                return made && !fakeservice::preparationLasts(*made) && ash.offers(QStringLiteral("send"));
            })) << ash.describe();
            if (sent)
                return;
            SCOPED_TRACE("refused again");
            ASSERT_FALSE(ash.menu.info().filter(QStringLiteral("Exchange not possible: ")).isEmpty())
                << ash.describe();
            ASSERT_TRUE((*made)["to_ready"].is_null()) << ash.describe();
            ASSERT_LT((*made)["to"]["revision"].get<std::int64_t>(), fake.ledger().current(gary.id).revision)
                << "only Gary's save landing after the preparation was made ends it; " << ash.describe();
        }
        FAIL() << "the send after Gary's save landed was refused too; " << ash.describe();
    }
};

TEST_P(PlayerWorldEndedPreparationTest, IsToldInWordsWhoseWayOnItOffersAndLogged)
{
    const EndedPreparation& ended = GetParam();
    ASSERT_NO_FATAL_FAILURE(playAndMeet());
    LoggedMessages log;
    ASSERT_NO_FATAL_FAILURE(sendExchange(true));
    ASSERT_TRUE(waitFor([&] {
        const auto held = fake.ledger().held();
        return !held.preparations.empty()
            && !held.preparations.begin()->second["from_ready"].is_null() == ended.ashReady;
    })) << ash.describe();
    auto held = fake.ledger().held();
    ASSERT_TRUE(held.preparations.begin()->second["to_ready"].is_null()) << "Gary's game was ready first";
    held.preparations.at(held.preparations.begin()->first)["state"] = "cancelled";
    fake.ledger().restore(held);
    EXPECT_TRUE(waitFor([&] { return ash.menu.info().contains(ended.told); })) << ash.describe();
    EXPECT_EQ(log.take().filter(ended.logged).size(), 1);
    EXPECT_TRUE(fake.ledger().held().exchanges.empty());
    ASSERT_NO_FATAL_FAILURE(sendAgain());
}

INSTANTIATE_TEST_SUITE_P(Moments, PlayerWorldEndedPreparationTest,
    ::testing::Values(EndedPreparation { "BeforeAshsGameWasReady", false,
                          QStringLiteral("Exchange not possible: the trade preparation is no longer open."),
                          QStringLiteral("The ledger refused the exchange's preparation") },
        EndedPreparation { "OnceAshsGameWasReady", true,
            QStringLiteral("Exchange not possible: the preparation ended before both games were ready. Send "
                           "the request again."),
            QStringLiteral("ended before both games were ready") }),
    [](const ::testing::TestParamInfo<EndedPreparation>& info) { return std::string(info.param.name); });

// A gift leaves the giver's party closed up behind the Pokémon given and joins the receiver's at its end.
INSTANTIATE_TEST_SUITE_P(Offers, PlayerWorldExchangeTest,
    ::testing::Values(
        ExchangeCase { "Exchange", false, QStringLiteral("PIKACHU \u00B7 Lv. "), { 25, 4 }, { 7, 1 } },
        ExchangeCase { "Gift", true, QStringLiteral("Nothing (gift)"), { 4 }, { 7, 25, 1 } }),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorhost::testing
