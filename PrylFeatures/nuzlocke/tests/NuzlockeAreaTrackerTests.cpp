/*
 * Checks the titles shown for area keys and the texts shown for encounter outcomes. A title
 * depends on the cartridge as well as the key, since the same number names different places on
 * different cartridges. The title tests feed tables of rows to one helper, with rows placed at the
 * edges of the known ranges to catch a bound that is off by one.
 */
#include "PrylFeatures/nuzlocke/NuzlockeAreaTracker.hpp"

#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using prylfeatures::NuzlockeAreaTracker;
using namespace nuzlocketest;

struct TitleCase {
    std::string rom;
    std::string areaKey;
    std::string title;
};

// Uses EXPECT, so one wrong row does not hide the rest, and prints the cartridge and key to tell
// which row failed.
void expectTitles(const std::vector<TitleCase>& cases)
{
    for (const auto& [rom, areaKey, title] : cases)
        EXPECT_EQ(NuzlockeAreaTracker::title(rom, areaKey), title) << rom << " " << areaKey;
}

TEST(NuzlockeAreaTracker, KeysThatNameNoAreaNumber)
{
    // What follows "static:" is shown as it stands, even "area:5", and the cartridge plays no
    // part. After "area:" the whole rest must be one signed 64-bit number with at most one sign;
    // 9223372036854775808 is one above the largest.
    expectTitles({
        { fireRed, "static:", "Special encounter · " },
        { fireRed, "static:area:5", "Special encounter · area:5" },
        { "", "static:mewtwo", "Special encounter · mewtwo" },
        { fireRed, "area:", "Unknown area" },
        { fireRed, "area:x", "Unknown area" },
        { fireRed, "area:5a", "Unknown area" },
        { fireRed, "area: 5", "Unknown area" },
        { fireRed, "area:+", "Unknown area" },
        { fireRed, "area:-", "Unknown area" },
        { fireRed, "area:+-3", "Unknown area" },
        { fireRed, "area:++3", "Unknown area" },
        { fireRed, "area:9223372036854775808", "Unknown area" },
        { fireRed, "zone:5", "Unknown area" },
        { fireRed, "Area:5", "Unknown area" },
    });
}

TEST(NuzlockeAreaTracker, FireRedRoutesAndPlaces)
{
    // Routes are the number less 100, so 101 is Route 1 and 125 is Route 25, while 100 does not
    // become Route 0. Towns lie between 87 and 99, which both fall back to the bare number. "+101"
    // and "0101" parse to 101, and negative numbers are valid but unnamed.
    expectTitles({
        { fireRed, "area:101", "Route 1" },
        { fireRed, "area:125", "Route 25" },
        { fireRed, "area:100", "Area 100" },
        { fireRed, "area:88", "Pallet Town" },
        { fireRed, "area:91", "Cerulean City" },
        { fireRed, "area:96", "Cinnabar Island" },
        { fireRed, "area:98", "Saffron City" },
        { fireRed, "area:87", "Area 87" },
        { fireRed, "area:99", "Area 99" },
        { fireRed, "area:126", "Viridian Forest" },
        { fireRed, "area:127", "Area 127" },
        { fireRed, "area:+101", "Route 1" },
        { fireRed, "area:0101", "Route 1" },
        { fireRed, "area:-3", "Area -3" },
        { fireRed, "area:-9223372036854775808", "Area -9223372036854775808" },
    });
}

TEST(NuzlockeAreaTracker, EmeraldRoutesAndPlaces)
{
    // Routes here are the number plus 85: 16 gives 101 and 49 gives 134. Number 101 is Route 1 on
    // FireRed, so its row shows that the two tables stay apart.
    expectTitles({
        { emerald, "area:0", "Littleroot Town" },
        { emerald, "area:6", "Pacifidlog Town" },
        { emerald, "area:15", "Ever Grande City" },
        { emerald, "area:16", "Route 101" },
        { emerald, "area:49", "Route 134" },
        { emerald, "area:50", "Area 50" },
        { emerald, "area:101", "Area 101" },
        { emerald, "area:-1", "Area -1" },
    });
}

TEST(NuzlockeAreaTracker, OtherCartridgesAskTheReplacementCatalog)
{
    // Cartridge identifiers match by exact case, so the upper-case form must not get FireRed's
    // names. The cast to unsigned char is needed because `toupper` is undefined for negative
    // values.
    std::string upperFireRed = fireRed;
    for (auto& c : upperFireRed)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The large number is 2^32 + 131; cut to 32 bits it would become 131 and be titled Diglett’s
    // Cave. Numbers without a name still give "Area" and the number, as 87 does.
    expectTitles({
        { radicalRed, "area:131", "Diglett’s Cave" },
        { radicalRed, "area:87", "Area 87" },
        { inclementEmerald, "area:49", "Route 134" },
        // Not section 131 by wrapping around the catalog's range.
        { radicalRed, "area:4294967427", "Area 4294967427" },
        { liquidCrystal, "area:101", "Area 101" },
        { upperFireRed, "area:101", "Area 101" },
        { upperFireRed, "area:88", "Area 88" },
    });
}

TEST(NuzlockeAreaTracker, Outcomes)
{
    // Statuses match exactly, with no trimming or case folding, so "Caught" and "caught " count as
    // unknown. Unknown and absent statuses share the text "Catch used".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases {
        { "caught", "Caught" },
        { "active", "Encounter in progress" },
        { "fled", "Lost · fled" },
        { "defeated", "Lost · defeated" },
        { "interrupted", "Lost · interrupted" },
        { std::nullopt, "Catch used" },
        { "Caught", "Catch used" },
        { "", "Catch used" },
        { "caught ", "Catch used" },
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(NuzlockeAreaTracker::outcome(status), text) << status.value_or("absent");
}

} // namespace
