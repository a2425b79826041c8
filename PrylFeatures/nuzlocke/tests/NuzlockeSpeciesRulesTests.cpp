#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeTables.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using prylcore::ClaimedCartridgeImage;
using prylfeatures::NuzlockeError;
using prylfeatures::NuzlockeReplacementCatalog;
using prylfeatures::NuzlockeSpeciesRules;
using namespace nuzlocketest;

// The lines are indexed by national number with an unused index 0, hence the one extra entry: 386
// gives 387 entries, 0 to 386. The catalog must hold at least that many. The copy is a vector, so
// it compares directly with the rules' lines.
std::vector<std::int64_t> catalogLinesUpTo(std::size_t maxNational)
{
    const auto lines = NuzlockeReplacementCatalog::lines().first(maxNational + 1);
    return { lines.begin(), lines.end() };
}

// Passes only if make throws invalidBinding. It can't tell which check refused the image, so a
// caller should break just one thing in otherwise good tables.
void expectInvalidBinding(const prylcore::CartridgeImage& image)
{
    expectError(NuzlockeError::Case::invalidBinding, [&] { NuzlockeSpeciesRules::make(image); });
}

// One native cartridge to run the suite on: the hash its image claims and the offsets its tables
// are written at. `name` becomes part of the test's name, so it must be unique and made of letters
// and digits.
struct NativeCartridge {
    std::string name;
    std::string rom;
    TableOffsets offsets;

    // GoogleTest prints a parameter through this operator; without it a failure would show the raw
    // bytes of the struct.
    friend std::ostream& operator<<(std::ostream& out, const NativeCartridge& cartridge)
    {
        return out << cartridge.name;
    }
};

class NativeSpeciesRulesTest : public testing::TestWithParam<NativeCartridge> { };

TEST_P(NativeSpeciesRulesTest, ReadsTheCartridgesTablesIntoFamilies)
{
    // Both ways of listing the evolutions must give the same families, so a line can't depend on
    // the order in which its links are met.
    for (const auto listed : { Listed::byPreEvolution, Listed::byEvolution }) {
        const NativeTables tables(GetParam().offsets, listed);
        const auto rules = NuzlockeSpeciesRules::make(tables.image(GetParam().rom));
        EXPECT_EQ(rules.rom(), GetParam().rom);
        ASSERT_EQ(rules.national().size(), speciesCount);
        EXPECT_EQ(rules.national()[0], 0);
        // Internal and national numbers part after 251: internal 252 to 276 have no national
        // number, so 277 is the first after the gap, and 411 is the last internal species.
        EXPECT_EQ(rules.nationalSpecies(277), 252);
        EXPECT_EQ(rules.nationalSpecies(411), 358);
        EXPECT_EQ(rules.lines(), catalogLinesUpTo(nativeMaxNational));
        EXPECT_EQ(rules.evolutionLine(1), 1);
        // A line is named by its smallest member, so 292 answers 290, as 1 answers itself.
        EXPECT_EQ(rules.evolutionLine(292), 290);
        // Index 0 is no species and is skipped, so the set counts the distinct lines of species 1
        // and up.
        EXPECT_EQ(std::set(rules.lines().begin() + 1, rules.lines().end()).size(), 202u);
    }
}

TEST_P(NativeSpeciesRulesTest, AnImageCutShortOfTheEvolutionTableIsRefused)
{
    // The evolution table ends the image, so dropping one byte cuts its last entry and nothing
    // else.
    NativeTables tables(GetParam().offsets);
    tables.resize(tables.size() - 1);
    expectInvalidBinding(tables.image(GetParam().rom));
}

INSTANTIATE_TEST_SUITE_P(NuzlockeSpeciesRules, NativeSpeciesRulesTest,
    testing::Values(NativeCartridge { "fireRed", fireRed, fireRedOffsets },
        NativeCartridge { "liquidCrystal", liquidCrystal, fireRedOffsets },
        NativeCartridge { "emerald", emerald, emeraldOffsets }),
    [](const auto& info) { return info.param.name; });

TEST(NuzlockeSpeciesRules, EmeraldIsReadAtItsOwnOffsets)
{
    // Resized to Emerald's length so that the image isn't refused merely for being too short: what
    // is wrong is where the tables lie. The second check is the reverse, Emerald's layout under
    // FireRed's hash.
    NativeTables fireRedLayout(fireRedOffsets);
    fireRedLayout.resize(NativeTables(emeraldOffsets).size());
    expectInvalidBinding(fireRedLayout.image(emerald));
    expectInvalidBinding(NativeTables(emeraldOffsets).image(fireRed));
}

TEST(NuzlockeSpeciesRules, MalformedTablesAreRefused)
{
    struct Case {
        std::string name;
        std::function<void(NativeTables&)> breakTables;
    };
    // The last two cases have valid entries throughout and fail on the count of families, which
    // must be 202. Linking 83 to 84 merges two families and leaves 201; clearing the evolutions of
    // 1 cuts it from 2 and 3 and makes 203.
    const std::vector<Case> cases {
        // Species that evolve neither way, so that the families still add up.
        { "a national number named twice", [](auto& t) { t.setNational(t.internal(83), 115); } },
        { "a national number named by none", [](auto& t) { t.setNational(t.internal(83), 0); } },
        { "a national number above Hoenn", [](auto& t) { t.setNational(t.internal(26), 387); } },
        { "a method above 15", [](auto& t) { t.setEvolution(t.internal(1), 0, 16, t.internal(2)); } },
        { "a target of species 0", [](auto& t) { t.setEvolution(t.internal(83), 0, levelUp, 0); } },
        { "a target past the last species",
            [](auto& t) { t.setEvolution(t.internal(83), 0, levelUp, 412); } },
        { "a target without a national number",
            [](auto& t) { t.setEvolution(t.internal(83), 0, levelUp, 260); } },
        { "two families joined",
            [](auto& t) { t.setEvolution(t.internal(83), 0, levelUp, t.internal(84)); } },
        { "a family split", [](auto& t) { t.clearEvolutions(t.internal(1)); } },
    };
    for (const auto& [name, breakTables] : cases) {
        SCOPED_TRACE(name);
        // Built anew for each case, so one case's damage can't cause the refusal of the next.
        NativeTables tables(fireRedOffsets);
        breakTables(tables);
        expectInvalidBinding(tables.image(fireRed));
    }
}

TEST(NuzlockeSpeciesRules, AMethodOf15IsKnown)
{
    NativeTables tables(fireRedOffsets);
    // The highest method accepted, next to the refused 16 above. Only the method differs from a
    // plain link from 1 to 2, so the families stay whole.
    tables.setEvolution(tables.internal(1), 0, 15, tables.internal(2));
    EXPECT_EQ(NuzlockeSpeciesRules::make(tables.image(fireRed)).evolutionLine(2), 1);
}

TEST(NuzlockeSpeciesRules, EmptyEntriesBeforeUsedOnesAreSkipped)
{
    NativeTables tables(fireRedOffsets);
    const auto bulbasaur = tables.internal(1);
    // Leaves entries 0 to 2 empty and links 1 to both 2 and 3 from the last two of its five. A
    // reader that stopped at the first empty entry would miss both links.
    tables.clearEvolutions(bulbasaur);
    tables.setEvolution(bulbasaur, 3, levelUp, tables.internal(2));
    tables.setEvolution(bulbasaur, 4, levelUp, tables.internal(3));
    const auto rules = NuzlockeSpeciesRules::make(tables.image(fireRed));
    EXPECT_EQ(rules.evolutionLine(3), 1);
}

TEST(NuzlockeSpeciesRules, SpeciesOutsideTheDexAreNotRead)
{
    NativeTables tables(fireRedOffsets);
    // Species 0 and both ends of the gap after 251. Method 99 and target 9999 would each be
    // refused in a counted species, so acceptance shows that these entries are passed over.
    for (const std::uint16_t uncounted : { 0, 252, 276 }) {
        for (int entry = 0; entry < 5; ++entry)
            tables.setEvolution(uncounted, entry, 99, 9'999);
    }
    EXPECT_EQ(NuzlockeSpeciesRules::make(tables.image(fireRed)).lines(), catalogLinesUpTo(nativeMaxNational));
}

TEST(NuzlockeSpeciesRules, ImagesOfOtherCartridgesAreRefused)
{
    // Well-formed tables of a cartridge that carries no runs, such as a modified FireRed.
    expectInvalidBinding(NativeTables(fireRedOffsets).image(std::string(40, '0')));
    // Shorter than a cartridge header: not identified at all.
    expectInvalidBinding(ClaimedCartridgeImage::of(fireRed, std::vector<std::uint8_t>(191, 0)));
}

TEST(NuzlockeSpeciesRules, AStandInCartridgeCarriesRunsWithTheTablesWhereItKeepsThem)
{
    const std::string standIn(40, '5');
    const std::string miscounted(40, '6');
    // The offsets must match those registered below. Before the registration the same well-formed
    // tables are refused, since the hash is not yet one that carries runs.
    const NativeTables tables({ 0x200, 0x1000 });
    expectInvalidBinding(tables.image(standIn));
    EXPECT_FALSE(prylfeatures::NuzlockeBinding::roms().contains(standIn));

    // Only while registered, so the other tests see the cartridges that carry runs as the app does.
    struct StandIns {
        StandIns(const std::string& standIn, const std::string& miscounted)
            : roms { standIn, miscounted }
        {
            prylfeatures::standInNuzlockeCartridge(
                standIn, { .national = 0x200, .evolutions = 0x1000, .families = 202 });
            // Same tables, but one family fewer than they hold, so that only the count can be the
            // reason for the refusal.
            prylfeatures::standInNuzlockeCartridge(
                miscounted, { .national = 0x200, .evolutions = 0x1000, .families = 201 });
        }
        // Withdraws in a destructor so that the registration also ends when a fatal failure or an
        // exception leaves the test early.
        ~StandIns()
        {
            for (const auto& rom : roms)
                prylfeatures::withdrawNuzlockeCartridgeStandIn(rom);
        }
        std::vector<std::string> roms;
    } const registered(standIn, miscounted);
    EXPECT_TRUE(prylfeatures::NuzlockeBinding::roms().contains(standIn));
    const auto rules = NuzlockeSpeciesRules::make(tables.image(standIn));
    EXPECT_EQ(rules.rom(), standIn);
    EXPECT_EQ(rules.nationalSpecies(277), 252);
    EXPECT_EQ(rules.lines(), catalogLinesUpTo(nativeMaxNational));
    // Tables that do not hold the families the stand-in names are refused as a cartridge's would be.
    expectInvalidBinding(tables.image(miscounted));
}

TEST(NuzlockeSpeciesRules, LookupsOutsideTheTablesAreInvalidEvents)
{
    const auto nativeRules = NuzlockeSpeciesRules::make(NativeTables(fireRedOffsets).image(fireRed));
    const auto replacementRules = NuzlockeSpeciesRules::make(ClaimedCartridgeImage::of(radicalRed));
    const auto invalid = NuzlockeError::Case::invalidEvent;
    // Internal species 0 and those in the gap after Celebi have no national number.
    for (const std::int64_t internal : { -1, 0, 252, 276, 412 })
        expectError(invalid, [&] { nativeRules.nationalSpecies(internal); });
    for (const std::int64_t national : { -1, 0, 387, 494 })
        expectError(invalid, [&] { nativeRules.evolutionLine(national); });
    // The native lines end at 386 and the catalog's at 493, so 387 is refused above but is its own
    // line here. 471 belongs to the line of 133, which shows that a line may reach across 386.
    for (const std::int64_t national : { 0, 494 })
        expectError(invalid, [&] { replacementRules.evolutionLine(national); });
    EXPECT_EQ(replacementRules.evolutionLine(387), 387);
    EXPECT_EQ(replacementRules.evolutionLine(471), 133);
}

class ReplacementSpeciesRulesTest : public testing::TestWithParam<std::string> { };

TEST_P(ReplacementSpeciesRulesTest, TakesTheCatalogsTablesWithoutReadingTheImage)
{
    const auto rules = NuzlockeSpeciesRules::make(ClaimedCartridgeImage::of(GetParam()));
    // The optional is dereferenced unchecked, so each parameter of this suite must be a ROM the
    // catalog has a table for.
    const auto national = *NuzlockeReplacementCatalog::national(GetParam());
    ASSERT_EQ(rules.national().size(), national.size());
    for (std::size_t internal = 0; internal < national.size(); ++internal) {
        const auto species = static_cast<std::int64_t>(internal);
        // A zero in the table means no national number, and the lookup must throw rather than
        // return that zero.
        if (national[internal] == 0)
            expectError(NuzlockeError::Case::invalidEvent, [&] { rules.nationalSpecies(species); });
        else
            EXPECT_EQ(rules.nationalSpecies(species), national[internal]) << internal;
    }
    EXPECT_EQ(rules.lines(), catalogLinesUpTo(493));
}

INSTANTIATE_TEST_SUITE_P(
    NuzlockeSpeciesRules, ReplacementSpeciesRulesTest, testing::Values(radicalRed, redux, inclementEmerald));

TEST(NuzlockeSpeciesRules, FormsShareTheirSpeciesNumber)
{
    // Here several internal numbers may share one national number, whereas a native table that
    // names a number twice is refused.
    const auto rules = NuzlockeSpeciesRules::make(ClaimedCartridgeImage::of(radicalRed));
    EXPECT_EQ(rules.nationalSpecies(201), 201);
    EXPECT_EQ(rules.nationalSpecies(413), 201);
    EXPECT_EQ(rules.nationalSpecies(439), 201);
}

} // namespace
