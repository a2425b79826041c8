/*
 * Checks the summary card of a Pokemon offered in a trade, which can come from colon-separated
 * wire text, from a party record or from plain values. The wire table decides only whether a text
 * is accepted. Later tests look at the values it yields, and some use a parsed display as the
 * expected result for one built another way. The last table covers the separate decoding of name
 * bytes into text.
 */
#include "PrylTrade/GameTradePokemonDisplay.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace pryltrade {
namespace {

using Numbers = std::vector<std::int64_t>;

// Both limits go to the parser along with the text, and they count differently: speciesLimit is
// exclusive, so 411 passes under 412 and 412 does not, while moveLimit is inclusive, so 354 passes
// under 354.
struct WireCase {
    const char* name;
    std::string wire;
    std::int64_t speciesLimit;
    // A limit of 0 behaves like 1: move 1 is accepted and move 2 is refused.
    std::int64_t moveLimit;
    bool parses;
};

class GameTradePokemonDisplayWire : public testing::TestWithParam<WireCase> { };

TEST_P(GameTradePokemonDisplayWire, ParsesOnlyWellFormedTexts)
{
    const auto& param = GetParam();
    EXPECT_EQ(GameTradePokemonDisplay::parse(param.wire, param.speciesLimit, param.moveLimit).has_value(),
        param.parses);
}

// The fields are species, level, held item, moves, six stats and nature. Most rows change one
// field of a valid text to sit on or just past a limit. The length limit is 64 bytes: the text
// before the nature takes 30, so 33 zeros and the digit 3 make 64, and one more zero makes 65.
// Leading zeros are otherwise allowed, an empty move field means no moves, and a number too large
// for the integer type is refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(Cases, GameTradePokemonDisplayWire,
    testing::Values(WireCase { "example", "25:5:0:84.45:20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "leadingZeros", "0025:05:0:084:20.11.9.14.10.10:03", 412, 354, true },
        WireCase {
            "sixtyFourBytes", "25:5:0:84.45:20.11.9.14.10.10:" + std::string(33, '0') + "3", 412, 354, true },
        WireCase { "sixtyFiveBytes", "25:5:0:84.45:20.11.9.14.10.10:" + std::string(34, '0') + "3", 412, 354,
            false },
        WireCase { "fiveFields", "25:5:0:84.45:20.11.9.14.10.10", 412, 354, false },
        WireCase { "sevenFields", "25:5:0:84.45:20.11.9.14.10.10:3:", 412, 354, false },
        WireCase { "noMoves", "25:5:0::20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "twoDots", "25:5:0:84..45:20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "fourMoves", "25:5:0:1.2.3.4:20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "fiveMoves", "25:5:0:1.2.3.4.5:20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "moveLimitZeroTakesMove1", "25:5:0:1:20.11.9.14.10.10:3", 412, 0, true },
        WireCase { "moveLimitZeroRefusesMove2", "25:5:0:2:20.11.9.14.10.10:3", 412, 0, false },
        WireCase { "moveLimitOneRefusesMove2", "25:5:0:2:20.11.9.14.10.10:3", 412, 1, false },
        WireCase { "move354", "25:5:0:354:20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "move355", "25:5:0:355:20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "moveZero", "25:5:0:0:20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "species411", "411:5:0::20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "species412", "412:5:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "speciesZero", "0:5:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "speciesLimitOne", "1:5:0::20.11.9.14.10.10:3", 1, 354, false },
        WireCase { "fiveStats", "25:5:0::20.11.9.14.10:3", 412, 354, false },
        WireCase { "sevenStats", "25:5:0::20.11.9.14.10.10.1:3", 412, 354, false },
        WireCase { "stat999", "25:5:0::999.11.9.14.10.10:3", 412, 354, true },
        WireCase { "stat1000", "25:5:0::1000.11.9.14.10.10:3", 412, 354, false },
        WireCase { "signedNumber", "25:+5:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "spacedNumber", "25: 5:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "level0", "25:0:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "level101", "25:101:0::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "item1000", "25:5:1000::20.11.9.14.10.10:3", 412, 354, true },
        WireCase { "item1001", "25:5:1001::20.11.9.14.10.10:3", 412, 354, false },
        WireCase { "nature24", "25:5:0::20.11.9.14.10.10:24", 412, 354, true },
        WireCase { "nature25", "25:5:0::20.11.9.14.10.10:25", 412, 354, false },
        WireCase { "overflow", "99999999999999999999:5:0::1.1.1.1.1.1:3", 412, 354, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameTradePokemonDisplay, ParsedAndRecordDisplaysAgree)
{
    // These numbers must match the defaults of MonFields, because the record below sets only its
    // personality. A changed fixture default needs the same change in this text.
    const auto parsed = GameTradePokemonDisplay::parse("25:5:0:84.45:20.11.9.14.10.10:3", 412, 354);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->species(), 25);
    EXPECT_EQ(parsed->moves(), (Numbers { 84, 45 }));
    EXPECT_EQ(parsed->stats(), (Numbers { 20, 11, 9, 14, 10, 10 }));
    // Personality 28 has nature 3.
    const GameTradePokemonDisplay fromRecord(fixtures::encryptedMon({ .personality = 28 }));
    EXPECT_EQ(fromRecord, *parsed);
}

TEST(GameTradePokemonDisplay, CardNamesItemsMovesAndStats)
{
    // The wire puts speed fourth, but the card prints it last: 20.11.9.14.10.12 gives SPEED 14,
    // SP. ATK 10 and SP. DEF 12. The last two stats differ here so that swapping them would show.
    const auto display = GameTradePokemonDisplay::parse("25:5:13:84.45.99:20.11.9.14.10.12:2", 412, 354);
    ASSERT_TRUE(display);
    const auto itemName
        = [](std::int64_t id) { return id == 13 ? std::optional<std::string>("ORAN BERRY") : std::nullopt; };
    // Move 99 is left without a name on purpose, to show that it keeps its place in the list as
    // "Unknown move" instead of being dropped.
    const auto moveName = [](std::int64_t id) {
        return id == 84 ? std::optional<std::string>("THUNDERSHOCK")
            : id == 45  ? std::optional<std::string>("GROWL")
                        : std::nullopt;
    };
    EXPECT_EQ(display->detail(itemName, moveName),
        "LV5  BRAVE NATURE\nHOLDS ORAN BERRY\nMOVES: THUNDERSHOCK, GROWL, Unknown move\n"
        "HP 20  ATTACK 11  DEFENSE 9\nSP. ATK 10  SP. DEF 12  SPEED 14");
    // Item 14 has no name in the lookup above, and the empty move field gives the line "NO MOVES".
    // Nature 24 is the highest accepted number.
    const auto unknownItem = GameTradePokemonDisplay::parse("25:5:14::1.2.3.4.5.6:24", 412, 354);
    EXPECT_EQ(unknownItem->detail(itemName, moveName),
        "LV5  QUIRKY NATURE\nHOLDS Unknown item\nNO MOVES\nHP 1  ATTACK 2  DEFENSE 3\nSP. ATK 5  SP. DEF 6  "
        "SPEED 4");
}

// A display made from its values keeps the promise of the parsed ones: a nature that names a card line and
// six stats to print.
TEST(GameTradePokemonDisplay, ValuesOutsideACardAreRefused)
{
    // Species, level, item and moves stay fixed at acceptable values, so a refusal can only come
    // from the nature or the stats.
    const auto make = [](std::int64_t nature, std::vector<std::int64_t> stats) {
        return GameTradePokemonDisplay(25, 5, 0, nature, {}, std::move(stats));
    };
    const Numbers six { 1, 2, 3, 4, 5, 6 };
    // The right side is an optional, which equals a value only when it holds one, so a text that
    // fails to parse fails this check as well.
    EXPECT_EQ(make(24, six), GameTradePokemonDisplay::parse("25:5:0::1.2.3.4.5.6:24", 412, 354));
    EXPECT_THROW(make(25, six), std::invalid_argument);
    // The nature is signed here, so the lower bound needs its own check. The wire text cannot
    // reach it, since signs are refused there.
    EXPECT_THROW(make(-1, six), std::invalid_argument);
    EXPECT_THROW(make(0, { 1, 2, 3, 4, 5 }), std::invalid_argument);
    EXPECT_THROW(make(0, { 1, 2, 3, 4, 5, 6, 7 }), std::invalid_argument);
}

TEST(GameTradePokemonDisplay, CardWithoutItemNeverAsksForItsName)
{
    const auto display = GameTradePokemonDisplay::parse("25:5:0::1.2.3.4.5.6:0", 412, 354);
    // Item 0 means that nothing is held. The counter catches a lookup whose answer is thrown away,
    // which the printed text alone would not reveal.
    int itemLookups = 0;
    const auto text = display->detail(
        [&](std::int64_t) {
            ++itemLookups;
            return std::optional<std::string>("X");
        },
        [](std::int64_t) { return std::nullopt; });
    EXPECT_EQ(text,
        "LV5  HARDY NATURE\nHOLDS NOTHING\nNO MOVES\nHP 1  ATTACK 2  DEFENSE 3\nSP. ATK 5  SP. DEF 6  SPEED "
        "4");
    EXPECT_EQ(itemLookups, 0);
}

// An absent text means that the bytes give no usable name.
struct NameCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> text;
};

class GameTradePokemonDisplayName : public testing::TestWithParam<NameCase> { };

TEST_P(GameTradePokemonDisplayName, DecodesKnownCharacters)
{
    EXPECT_EQ(GameTradePokemonDisplay::name(GetParam().bytes), GetParam().text);
}

// Byte 0xFF ends the name and 0x00 is a space, kept between letters but dropped at the end: BB C1
// 00 FF BB gives "AG", and the BB after the end byte is ignored. At most ten bytes are read, so
// the eleventh letter disappears. One byte without a known character, such as 0xAB, refuses the
// whole name instead of leaving a gap.
INSTANTIATE_TEST_SUITE_P(Cases, GameTradePokemonDisplayName,
    testing::Values(NameCase { "stopsAtEnd", { 0xBB, 0xC1, 0x00, 0xFF, 0xBB }, "AG" },
        NameCase { "innerSpace", { 0xBB, 0x00, 0xC1 }, "A G" },
        NameCase { "tenOfEleven", { 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5 },
            "ABCDEFGHIJ" },
        NameCase { "exclamation", { 0xAB }, std::nullopt },
        NameCase { "blank", { 0x00, 0x00 }, std::nullopt }, NameCase { "empty", {}, std::nullopt },
        NameCase { "symbols", { 0xC7, 0xCC, 0xAD, 0xAE, 0xA1, 0xAA, 0xB4, 0xB5, 0xB6, 0xD5 }, "MR.-09’♂♀a" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pryltrade
