/*
 * Checks how the short texts that players publish about their parties become rows, cards and names
 * on the trade screen. The TradingCards tests call the parsing and wording functions directly with
 * values on both sides of each limit. The TradingPeers tests put a roster into the services'
 * snapshot, refresh the controller and read the resulting nearby players, so they cover the same
 * functions joined with the rules on who is listed and who can be selected.
 */
#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "QuorHost/trading/QuorTradingCards.hpp"

#include <stdexcept>

namespace quorhost::testing {
namespace {

using namespace quorhost::trading;

// Used as a romID, and matched by its exact spelling, including the case of its letters.
constexpr const char* fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
constexpr const char* liquidCrystal = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";

// An advisory is species:level in plain digits, with species from 1 to 411 under the default count
// and level from 1 to 100. Leading zeros are allowed within limits: 0025 reads as 25, but 000025
// is refused for its length although its value would fit.
TEST(TradingCards, advisoriesInBounds)
{
    const struct {
        const char* text;
        std::optional<Advisory> read;
    } cases[] = {
        { "25:12", Advisory { 25, 12 } },
        { "0025:100", Advisory { 25, 100 } },
        { "411:1", Advisory { 411, 1 } },
        { "412:1", std::nullopt },
        { "0:5", std::nullopt },
        { "25:0", std::nullopt },
        { "25:101", std::nullopt },
        { "+25:5", std::nullopt },
        { "25:5:1", std::nullopt },
        { "000025:5", std::nullopt },
        { "25", std::nullopt },
        { ":5", std::nullopt },
    };
    for (const auto& each : cases)
        EXPECT_EQ(advisory(each.text, defaultSpeciesCount), each.read) << each.text;
    // A species must be below the count, so a count of 1 leaves no valid number.
    EXPECT_FALSE(advisory("1:5", 1)) << "no species fits a limit below 2";
}

// The fields are species:level:item:moves:stats:nature, with dots inside moves and stats. An empty
// moves field means no moves, but an empty entry between two dots is refused.
TEST(TradingCards, detailsInBounds)
{
    const CardSummary pikachu { .species = 25,
        .level = 12,
        .item = 139,
        .nature = 24,
        .moves = { 84, 45 },
        .stats = { 35, 20, 15, 30, 18, 19 } };
    // Each refused row breaks one rule only: five moves, move 0, move 1101, a gap between moves,
    // five stats, a stat of 1000, item 1001, nature 25, or no nature field.
    const struct {
        const char* text;
        std::optional<CardSummary> read;
    } cases[] = {
        { "25:12:139:84.45:35.20.15.30.18.19:24", pikachu },
        { "25:12:0::35.20.15.30.18.19:0",
            CardSummary { .species = 25, .level = 12, .stats = { 35, 20, 15, 30, 18, 19 } } },
        { "25:12:139:1.2.3.4.5:35.20.15.30.18.19:24", std::nullopt },
        { "25:12:139:0:35.20.15.30.18.19:24", std::nullopt },
        { "25:12:139:1101:35.20.15.30.18.19:24", std::nullopt },
        { "25:12:139:84..45:35.20.15.30.18.19:24", std::nullopt },
        { "25:12:139:84:35.20.15.30.18:24", std::nullopt },
        { "25:12:139:84:35.20.15.30.18.1000:24", std::nullopt },
        { "25:12:1001:84:35.20.15.30.18.19:24", std::nullopt },
        { "25:12:139:84:35.20.15.30.18.19:25", std::nullopt },
        { "25:12:139:84:35.20.15.30.18.19", std::nullopt },
    };
    for (const auto& each : cases)
        EXPECT_EQ(cardSummary(each.text, defaultSpeciesCount), each.read) << each.text;
    // The first part has 29 characters, and 36 more zeros make 65. The nature still has the value
    // 0, so the length alone causes the refusal.
    const std::string long65 = "25:12:0:1.2.3.4:1.2.3.4.5.6:0" + std::string(36, '0');
    ASSERT_EQ(long65.size(), 65u);
    EXPECT_FALSE(cardSummary(long65, defaultSpeciesCount)) << "over 64 bytes";
    // Dropping the first character turns species 25 into 5, which is still valid, and leaves
    // exactly 64 bytes.
    EXPECT_TRUE(cardSummary(long65.substr(1), defaultSpeciesCount)) << "64 bytes";
}

TEST(TradingCards, theCardText)
{
    // The stats are stored as HP, attack, defense, speed, special attack, special defense. The
    // card prints speed last, so the fourth value, 30, ends the text.
    const CardSummary card { .species = 25,
        .level = 12,
        .item = 139,
        .nature = 3,
        .moves = { 84, 45 },
        .stats = { 35, 20, 15, 30, 18, 19 } };
    // With null as the first argument, items and moves have no names to show and read as unknown.
    EXPECT_EQ(cardDetails(nullptr, card),
        "LV12  ADAMANT NATURE\nHOLDS Unknown item\nMOVES: Unknown move, Unknown move\n"
        "HP 35  ATTACK 20  DEFENSE 15\nSP. ATK 18  SP. DEF 19  SPEED 30");
    // Item 0 and an empty move list are known to be nothing, so they must not read as unknown.
    auto bare = card;
    bare.item = 0;
    bare.moves.clear();
    EXPECT_EQ(cardDetails(nullptr, bare),
        "LV12  ADAMANT NATURE\nHOLDS NOTHING\nNO MOVES\nHP 35  ATTACK 20  DEFENSE 15\n"
        "SP. ATK 18  SP. DEF 19  SPEED 30");
}

// The card is the shared trade display's, which draws exactly six stats and a nature it can name: a
// summary outside that is refused rather than printed in part.
TEST(TradingCards, aCardNeedsANatureAndSixStats)
{
    // 24 is the highest nature with a name. cardSummary already refuses 25, but a summary can also
    // be built by hand as here, so cardDetails checks for itself.
    const CardSummary card { .species = 25, .level = 12, .nature = 24, .stats = { 35, 20, 15, 30, 18, 19 } };
    EXPECT_TRUE(cardDetails(nullptr, card).starts_with("LV12  QUIRKY NATURE"));
    auto unnamed = card;
    unnamed.nature = 25;
    EXPECT_THROW(cardDetails(nullptr, unnamed), std::invalid_argument);
    auto seventh = card;
    seventh.stats.push_back(1);
    EXPECT_THROW(cardDetails(nullptr, seventh), std::invalid_argument);
}

TEST(TradingCards, namesInTheGamesCharacterSet)
{
    using Bytes = std::vector<std::uint8_t>;
    // At most ten bytes are read: 0xAB spoils the two-byte row but does no harm as the eleventh
    // byte. 0xFF ends a name early, though a name of ten bytes needs none. 0x00 is a space inside
    // a name and is dropped at the ends, so ten of them give no name.
    const struct {
        Bytes bytes;
        std::optional<std::string> name;
    } cases[] = {
        { { 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF }, "PIKACHU" },
        { { 0xC7, 0xE3, 0xD8, 0x00, 0xB5, 0xAD, 0xAE, 0xB4, 0xA2, 0xB6 }, "Mod ♂.-’1♀" },
        { { 0x00, 0x00, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB }, "A" },
        { Bytes(10, 0x00), std::nullopt },
        { { 0xFF, 0xBB }, std::nullopt },
        { { 0xBB, 0xAB }, std::nullopt },
    };
    for (const auto& each : cases)
        EXPECT_EQ(gameName(each.bytes), each.name);
    EXPECT_EQ(speciesName(nullptr, 411), "Pokémon #411");
}

TEST(TradingCards, regionsAndTranslations)
{
    EXPECT_EQ(QuorTradingController::regionTitle(fireRed), "Classic Kanto");
    // The same identifier in capitals is not recognised.
    EXPECT_EQ(
        QuorTradingController::regionTitle("41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"), "another region");
    EXPECT_EQ(QuorTradingController::regionTitle("207ed266cf2ebd209da0c0076eeda9c828d880f1"), "Hoenn");
    EXPECT_TRUE(QuorTradingController::tradeable(fireRed, fireRed));
    EXPECT_FALSE(QuorTradingController::tradeable(std::string(40, 'a'), fireRed));

    // No translation gives no lines, while a translation without changes still gives a heading and
    // a line saying so.
    EXPECT_TRUE(translationLines(std::nullopt).empty());
    EXPECT_EQ(translationLines(pryltrade::ServiceLedgerTradeTranslation { "kanto", "hoenn", { "level 50" } }),
        (std::vector<std::string> { "Translated from Classic Kanto to Classic Hoenn:", "• level 50" }));
    EXPECT_EQ(translationLines(pryltrade::ServiceLedgerTradeTranslation { "kanto", "kanto", {} }),
        (std::vector<std::string> { "Changes on arrival:", "• No changes were needed." }));
}

using TradingPeers = TradingControllerTest;

// The nearby list: who is listed, in roster order, and what their rows say.
TEST_F(TradingPeers, theNearbyListComesFromTheRoster)
{
    // Seven entries go in and four come out. This one has the player's own identifier and is left
    // out.
    auto self = misty();
    self.id = inputs.account.playerID;
    // Keeps the identifier of the first entry, so it is dropped as a duplicate despite its other
    // name.
    auto twin = misty({ "1:1" });
    twin.name = "Other";
    auto busy = misty({ "7:30" });
    busy.id = "brock";
    // An empty name makes the row fall back to the identifier.
    busy.name = "";
    busy.position.inOverworld = false;
    auto stranger = misty();
    stranger.id = "gary";
    // A player whose romID is not recognised is not listed at all.
    stranger.romID = std::string(40, 'a');
    auto johto = misty({ "25:12", "garbage" });
    johto.id = "ethan";
    johto.romID = liquidCrystal;
    // Its only advisory is unreadable, which keeps the player listed but not selectable.
    auto blank = misty({ "0:0" });
    blank.id = "ash";
    // Details are matched to advisories by position. The third pair disagrees, level 30 against
    // 31, so that row stays but loses its card.
    services->snapshot.peers = { misty({ "25:12", "bad", "7:30" },
                                     { "25:12:0::35.20.15.30.18.19:3", "", "7:31:0::1.2.3.4.5.6:0" }),
        self, twin, busy, stranger, johto, blank };
    run(controller->refresh());
    const auto& players = controller->model().snapshot().nearbyPlayers;
    ASSERT_EQ(players.size(), 4u);
    const auto& first = players[0];
    EXPECT_EQ(first.displayName, "Misty");
    ASSERT_EQ(first.party.size(), 2u) << "a rejected advisory gives no row";
    EXPECT_EQ(first.party[0].slot, 0);
    EXPECT_EQ(first.party[1].slot, 2) << "later rows keep their party positions";
    EXPECT_EQ(first.party[0].speciesName, "Pokémon #25");
    EXPECT_EQ(first.party[0].levelText, "Level 12");
    EXPECT_TRUE(first.party[0].detail && first.party[0].detail->starts_with("LV12  ADAMANT NATURE"));
    EXPECT_FALSE(first.party[1].detail) << "a detail disagreeing with its advisory gives no card";
    EXPECT_TRUE(first.canSelect);
    EXPECT_EQ(first.detail, "Party preview");

    EXPECT_EQ(players[1].displayName, "brock");
    EXPECT_FALSE(players[1].canSelect);
    EXPECT_EQ(players[1].unavailableReason, "This player is busy");

    const auto& crossRegion = players[2];
    ASSERT_EQ(crossRegion.party.size(), 1u);
    // The advisory 25:12 is well formed, but for a player of another region the row shows only its
    // position and no species.
    EXPECT_EQ(crossRegion.party[0].speciesName, "Party Pokémon 1");
    EXPECT_FALSE(crossRegion.party[0].speciesID);
    EXPECT_EQ(crossRegion.party[0].detail,
        "From Classic Johto. Its details arrive translated for your game before you send.");

    EXPECT_FALSE(players[3].canSelect);
    EXPECT_EQ(players[3].unavailableReason, "Party details unavailable");
}

// Two Pokémon of one species and level read apart by their natures; one that reads like no other carries
// none.
TEST_F(TradingPeers, alikeRowsAreToldApartByTheirNatures)
{
    // The first two rows both read as species 25 at level 12, so natures 3 and 10 must separate
    // them. The third also has a nature, but nothing it could be confused with.
    services->snapshot.peers = { misty({ "25:12", "25:12", "7:12" },
        { "25:12:0::35.20.15.30.18.19:3", "25:12:0::35.20.15.30.18.19:10", "7:12:0::1.2.3.4.5.6:0" }) };
    run(controller->refresh());
    const auto& party = controller->model().snapshot().nearbyPlayers.at(0).party;
    ASSERT_EQ(party.size(), 3u);
    EXPECT_EQ(party[0].distinction, "ADAMANT NATURE");
    EXPECT_EQ(party[1].distinction, "TIMID NATURE");
    EXPECT_FALSE(party[2].distinction);
}

// arrivalName gives the species name only when a nickname hides it, so a missing nickname or one
// equal to the species gives nothing.
TEST(TradingCards, whatArrivesAndWhatTellsRowsApart)
{
    QuorTradePokemon named { .speciesName = "PIKACHU", .nickname = "SPARKY", .levelText = "Level 10" };
    const QuorTradePokemon plain { .speciesName = "PIKACHU", .levelText = "Level 10" };
    EXPECT_EQ(arrivalName(named), "PIKACHU");
    EXPECT_FALSE(arrivalName(plain));
    EXPECT_FALSE(arrivalName({ .speciesName = "PIKACHU", .nickname = "PIKACHU" }));

    auto samePlain = plain;
    samePlain.distinction = "HASTY NATURE";
    auto otherPlain = plain;
    otherPlain.distinction = "BOLD NATURE";
    named.distinction = "MILD NATURE";
    // All three rows start with a distinction, and the nicknamed one stands between the two alike,
    // so they must be found without being neighbours.
    std::vector<QuorTradePokemon> rows { samePlain, named, otherPlain };
    keepDistinctionsOfAlike(rows);
    EXPECT_EQ(rows[0].distinction, "HASTY NATURE");
    EXPECT_FALSE(rows[1].distinction) << "its nickname already tells it apart";
    EXPECT_EQ(rows[2].distinction, "BOLD NATURE");
}

TEST_F(TradingPeers, noPlayersWithoutTheAdmittedPresenceConnection)
{
    // Only the connection's generation changes here; the roster itself is left as it was.
    services->snapshot.context->connectionGeneration += 1;
    run(controller->refresh());
    EXPECT_TRUE(controller->model().snapshot().nearbyPlayers.empty());
}

} // namespace
} // namespace quorhost::testing
