// Players who traded go on to exchange, or give a gift, and then trade again, with each other and with a
// third player, judged by what their windows show on top: each menu that says an exchange or a trade is
// complete shows under no cover, and each player returns to the game, its picture on top, before the next.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// What Ash gives Misty after their first trade, and what she gives him for it (none: a gift), by species.
struct Offer {
    const char* name;
    const char* given;
    const char* received;
};

class ExchangeAfterTradeTest : public TwoPlayersTest, public ::testing::WithParamInterface<Offer> {
protected:
    // Brock, whose new game drew its partners, Pikachu and Bulbasaur, apart from Ash's.
    Player brock { "brock", "brock_trainer", "Up", {}, nullptr, {} };
};

TEST_P(ExchangeAfterTradeTest, LeavesBothPlayersInTheGameUnderNoCoverFreeToTradeWithEachOtherAndAThird)
{
    const Offer& offer = GetParam();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, brock));
    ASSERT_TRUE(brock.machine->hold(QString::fromLatin1(brock.partnerKey)));
    ASSERT_TRUE(saveInTheGame(*brock.machine)) << brock.machine->errors().toStdString();
    Player& ash = players[0];
    Player& misty = players[1];

    // Ash meets Misty and trades his Pikachu for her Charmander: Ash holds Charmander and Bulbasaur, Misty
    // Squirtle and Pikachu. Brock walks up behind Ash, to the tile north of him, and faces him.
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &ash, &misty }, QStringLiteral("Trade complete.")));
    for (const auto* key : { "Right", "Right", "Down", "Down" })
        ASSERT_TRUE(brock.machine->hold(QString::fromLatin1(key)));
    ASSERT_TRUE(toldStanding(brock.id, 12, 12, south)) << brock.machine->errors().toStdString();

    // Ash gives Misty his Bulbasaur, for her Squirtle or as a gift.
    ASSERT_TRUE(meetWithA(*ash.machine, "exchangeMeetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerExchange(QString::fromLatin1(offer.given),
        offer.received ? std::optional(QString::fromLatin1(offer.received)) : std::nullopt));
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(
        seeAndReturn({ &ash, &misty }, QStringLiteral("Exchange complete. Saved and synchronized.")));
    // Each game continues from the save made for the exchange, on the tile it was saved on but facing south,
    // as the world cartridge loads a save. The world follows the continued game as Ash turns east, then back
    // to Misty.
    for (const auto& [key, facing] : { std::pair { "Right", east }, std::pair { "Left", west } }) {
        ASSERT_TRUE(ash.machine->hold(QString::fromLatin1(key)));
        EXPECT_TRUE(toldStanding(ash.id, 12, 13, facing)) << ash.machine->errors().toStdString();
    }

    // After a gift Ash holds Charmander alone: giving it too is refused in words before anything is sent,
    // drawn in the smallest window too; asking for Misty's Squirtle in return makes the offer valid and the
    // refusal goes; he leaves the menus.
    if (!offer.received) {
        const QString refusal
            = QStringLiteral("Your party keeps at least one Pokémon that is not an egg. Ask for a "
                             "Pokémon in return, or give another one.");
        ASSERT_TRUE(ash.machine->resize({ 502, 310 }));
        ASSERT_TRUE(meetWithA(*ash.machine, "lastPokemonMeetingPresses"));
        ASSERT_NO_FATAL_FAILURE(sendExchange(*ash.machine, QStringLiteral("CHARMANDER"), std::nullopt));
        ASSERT_TRUE(menuSays(*ash.machine, refusal)) << ash.machine->errors().toStdString();
        EXPECT_TRUE(showsOnTop(*ash.machine, QStringLiteral("pryl-menu")));
        EXPECT_TRUE(waitFor([&] {
            return ash.machine->drawnTexts(QStringLiteral("pryl-menu"))
                .value_or(QStringList {})
                .contains(refusal);
        })) << "the refusal is not drawn";
        ash.machine->keepScreenshot(QStringLiteral("last-pokemon-refused"));
        const auto ledger = service.ledger();
        ASSERT_TRUE(ledger);
        EXPECT_EQ(ledger->exchanges.size(), 1u) << "the refused gift reached the service";
        ASSERT_TRUE(ash.machine->chooseInMenu(QStringLiteral("side"))) << ash.machine->errors().toStdString();
        const auto squirtle = rowNaming(
            *ash.machine, QStringLiteral("pokemon:"), exchangeListing(QStringLiteral("SQUIRTLE")));
        ASSERT_FALSE(squirtle.isEmpty()) << ash.machine->errors().toStdString();
        ASSERT_TRUE(ash.machine->chooseInMenu(squirtle)) << ash.machine->errors().toStdString();
        EXPECT_TRUE(waitFor([&] {
            const auto menu = ash.machine->menu();
            return menu && !menu->info.contains(refusal);
        })) << "the refusal stayed after the offer was made valid";
        ash.machine->keepScreenshot(QStringLiteral("last-pokemon-mended"));
        ASSERT_TRUE(ash.machine->resize({ 1080, 680 }));
        EXPECT_TRUE(waitFor([&] {
            if (!ash.machine->menu())
                return true;
            ash.machine->chooseInMenu(QStringLiteral("exit"));
            return false;
        })) << "the menus stay";
    }

    // Ash then trades his Charmander for Misty's Pikachu, and Brock his Bulbasaur for that Pikachu.
    ASSERT_NO_FATAL_FAILURE(trade(ash, misty, QStringLiteral("CHARMANDER"), QStringLiteral("PIKACHU")));
    ASSERT_NO_FATAL_FAILURE(trade(brock, ash, QStringLiteral("BULBASAUR"), QStringLiteral("PIKACHU")));

    // Ash: Brock's Bulbasaur, and Squirtle after an exchange; Misty: Charmander, beside Ash's Bulbasaur after
    // an exchange, and after Squirtle with the Bulbasaur last after a gift; Brock: both Pikachu.
    const bool gift = !offer.received;
    const std::vector<std::int64_t> ashParty = gift
        ? std::vector<std::int64_t> { game::bulbasaur.species }
        : std::vector<std::int64_t> { game::bulbasaur.species, game::squirtle.species };
    const std::vector<std::int64_t> mistyParty = gift
        ? std::vector<std::int64_t> { game::squirtle.species, game::charmander.species,
              game::bulbasaur.species }
        : std::vector<std::int64_t> { game::bulbasaur.species, game::charmander.species };
    const auto settled = [](const fakeservice::FakeLedgerState& ledger) {
        return ledger.trades.size() == 3 && ledger.exchanges.size() == 1
            && ledger.exchanges.begin()->second["state"] == "collected";
    };
    for (const auto& held : { Holding { ash, ashParty }, Holding { misty, mistyParty },
             Holding { brock, { game::pikachu.species, game::pikachu.species } } }) {
        SCOPED_TRACE(held.player.login);
        EXPECT_TRUE(savedAndAdmitted(
            *held.player.machine, held.player.id, held.party, settled, "three trades and one exchange"));
    }
}

INSTANTIATE_TEST_SUITE_P(Offers, ExchangeAfterTradeTest,
    ::testing::Values(Offer { "Exchange", "BULBASAUR", "SQUIRTLE" }, Offer { "Gift", "BULBASAUR", nullptr }),
    [](const ::testing::TestParamInfo<Offer>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorhost::twoapps
