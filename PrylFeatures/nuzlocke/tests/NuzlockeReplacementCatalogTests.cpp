/*
 * Checks the catalog's fixed tables for three cartridges: national numbers by species index, area
 * names by area number, and the evolution line of each national number. The parameterized suite
 * tests size and coverage once per cartridge, and the plain tests pin layout, single entries and
 * refused ROM names. The lookups are static calls that share no state here, so the tests can run
 * in any order.
 */
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"

#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using prylfeatures::NuzlockeReplacementCatalog;
using namespace nuzlocketest;

// Highest national number the tables may hold; 0 stands for an index without one. Since index 0 is
// kept for that case, a table over the national numbers has 494 entries.
constexpr std::uint16_t maxNational = 493;

// What one cartridge must give. The areaNames count is of area numbers with a name, not of
// different names: Radical Red's 99 and 104 are both "Route 4" and count twice.
struct Cartridge {
    std::string rom;
    std::size_t speciesEntries;
    int areaNames;
};

class ReplacementCartridgeTest : public testing::TestWithParam<Cartridge> { };

// With no entry above 493 and 493 different non-zero ones, every number from 1 to 493 must occur.
// The set drops repeats, so forms that share a number pass.
TEST_P(ReplacementCartridgeTest, NationalTableNamesEverySpeciesOnce)
{
    const auto national = NuzlockeReplacementCatalog::national(GetParam().rom);
    // Stops here on an empty result, which the lines below would dereference.
    ASSERT_TRUE(national);
    EXPECT_EQ(national->size(), GetParam().speciesEntries);
    EXPECT_EQ(national->front(), 0);
    EXPECT_LE(std::ranges::max(*national), maxNational);
    std::set<std::uint16_t> named(national->begin(), national->end());
    // The entry for no species would otherwise bring the count to 494.
    named.erase(0);
    EXPECT_EQ(named.size(), maxNational);
}

TEST_P(ReplacementCartridgeTest, AreaTableHasItsNames)
{
    int names = 0;
    // Starts below zero so that a negative area is asked for too; each area with a name adds 1.
    for (int area = -1; area <= 1'000; ++area)
        names += NuzlockeReplacementCatalog::areaName(GetParam().rom, area).has_value();
    EXPECT_EQ(names, GetParam().areaNames);
}

INSTANTIATE_TEST_SUITE_P(Catalog, ReplacementCartridgeTest,
    testing::Values(Cartridge { radicalRed, 1'376, 109 }, Cartridge { redux, 760, 133 },
        Cartridge { inclementEmerald, 1'214, 217 }));

TEST(NuzlockeReplacementCatalog, OtherROMsHaveNoTables)
{
    auto upperCase = radicalRed;
    std::ranges::transform(
        upperCase, upperCase.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    // Area 99 has a name on Radical Red, so a lookup that ignored case or a trailing space would
    // show up here.
    for (const auto& rom : { fireRed, emerald, upperCase, radicalRed + " ", std::string() }) {
        EXPECT_FALSE(NuzlockeReplacementCatalog::national(rom)) << rom;
        EXPECT_FALSE(NuzlockeReplacementCatalog::areaName(rom, 99)) << rom;
    }
}

TEST(NuzlockeReplacementCatalog, NationalTablesKeepTheirLayout)
{
    const auto radical = *NuzlockeReplacementCatalog::national(radicalRed);
    const auto crystal = *NuzlockeReplacementCatalog::national(redux);
    const auto inclement = *NuzlockeReplacementCatalog::national(inclementEmerald);
    for (std::size_t index = 0; index <= 546; ++index) {
        // The two tables agree up to index 546 except for the 27 entries from 413 to 439.
        if (index >= 413 && index < 440) {
            EXPECT_EQ(radical[index], 201) << index;
            EXPECT_EQ(crystal[index], 0) << index;
        } else {
            EXPECT_EQ(radical[index], crystal[index]) << index;
        }
    }
    // Index 493 gives 493, while 494 to 898 give 0.
    for (std::size_t index = 0; index <= 898; ++index)
        EXPECT_EQ(inclement[index], index <= maxNational ? index : 0) << index;
    // Alternative forms share their species' number.
    EXPECT_EQ(radical[1'040], 386);
    EXPECT_EQ(crystal[620], 128);
    EXPECT_EQ(inclement[1'213], 230);
}

TEST(NuzlockeReplacementCatalog, LinesNameEachFamilyByItsSmallestMember)
{
    const auto lines = NuzlockeReplacementCatalog::lines();
    ASSERT_EQ(lines.size(), maxNational + 1u);
    EXPECT_EQ(lines[0], 0);
    std::set<std::uint16_t> families;
    std::set<std::uint16_t> familiesUpToHoenn;
    for (std::uint16_t species = 1; species <= maxNational; ++species) {
        EXPECT_LE(lines[species], species);
        // A line's number must stand for itself: 26 gives 25, and 25 gives 25 again.
        EXPECT_EQ(lines[lines[species]], lines[species]) << species;
        families.insert(lines[species]);
        if (species <= 386)
            familiesUpToHoenn.insert(lines[species]);
    }
    // 45 of these families have their smallest member above 386. A later species that joined two
    // older families would lower the count of 202 below.
    EXPECT_EQ(families.size(), 247u);
    // The Sinnoh species add to older families without joining two of them.
    EXPECT_EQ(familiesUpToHoenn.size(), 202u);
}

TEST(NuzlockeReplacementCatalog, LinesOfBabiesBranchesAndLaterEvolutions)
{
    const std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> families {
        { 1, { 1, 2, 3 } },
        { 25, { 25, 26, 172 } },
        { 183, { 183, 184, 298 } },
        { 106, { 106, 107, 236, 237 } },
        { 133, { 133, 134, 196, 470, 471 } },
        { 290, { 290, 291, 292 } },
        { 113, { 113, 242, 440 } },
        { 122, { 122, 439 } },
        { 143, { 143, 446 } },
        { 202, { 202, 360 } },
        { 185, { 185, 438 } },
        { 489, { 489 } },
        { 490, { 490 } },
        { 493, { 493 } },
    };
    const auto lines = NuzlockeReplacementCatalog::lines();
    for (const auto& [line, members] : families) {
        for (const auto species : members)
            EXPECT_EQ(lines[species], line) << species;
    }
}

TEST(NuzlockeReplacementCatalog, AreaNames)
{
    struct Case {
        std::string rom;
        int area;
        std::optional<std::string> name;
    };
    // The cases without a name cover a negative area as well as gaps inside a table, such as 87 on
    // Inclement Emerald, which lies between the named 49 and 219.
    const std::vector<Case> cases {
        { radicalRed, 99, "Route 4" },
        { radicalRed, 104, "Route 4" },
        { radicalRed, 131, "Diglett’s Cave" },
        { radicalRed, 157, "Oak’s Lab" },
        { radicalRed, 87, std::nullopt },
        { radicalRed, 197, std::nullopt },
        { redux, 173, std::nullopt },
        { redux, 229, "Underwater Sevii" },
        { inclementEmerald, 0, "Littleroot Town" },
        { inclementEmerald, 49, "Route 134" },
        { inclementEmerald, 87, std::nullopt },
        { inclementEmerald, 219, "Verdant Glade" },
        { inclementEmerald, -1, std::nullopt },
    };
    for (const auto& [rom, area, name] : cases)
        EXPECT_EQ(NuzlockeReplacementCatalog::areaName(rom, area), name) << rom << " " << area;
}

} // namespace
