/*
 * Pins the menu layouts that GameTextReader keeps by game key, comparing the FireRed and LeafGreen
 * entries with one another and checking Emerald's on its own. Lookups go through at(), which
 * throws for a missing key and so fails the test.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

TEST(MenuLayouts, HoldTheFourSupportedLayoutKeys)
{
    const auto& layouts = GameTextReader::menuLayouts();
    EXPECT_EQ(layouts.size(), 4U);
    EXPECT_FALSE(layouts.contains("AXVE"));
    EXPECT_FALSE(layouts.contains("BPEE-expansion"));
    // LeafGreen prints from FireRed's ROM tables; FireRed 1.1 has its own.
    EXPECT_EQ(layouts.at("BPGE"), layouts.at("BPRE"));
    EXPECT_EQ(layouts.at("BPRE").moveNames, 0x08247094U);
    // The move names of this layout start 0x70 bytes after those of BPRE, while gMain stays the
    // same.
    EXPECT_EQ(layouts.at("BPRE1").moveNames, 0x08247104U);
    EXPECT_EQ(layouts.at("BPRE1").gMain, layouts.at("BPRE").gMain);
    EXPECT_EQ(layouts.at("BPRE1").trainerCardStrings, layouts.at("BPRE").trainerCardStrings);
}

TEST(MenuLayouts, EmeraldHasItsOwnMenus)
{
    const auto& emerald = GameTextReader::menuLayouts().at("BPEE");
    EXPECT_EQ(emerald.gMain, 0x030022C0U);
    EXPECT_EQ(emerald.startMenuPlayerRows, (std::set<std::int64_t> { 4, 9 }));
    EXPECT_EQ(emerald.mainMenuShapes.size(), 4U);
    EXPECT_EQ(emerald.mainMenuShapes[3][3], "Mystery Events");
    EXPECT_EQ(emerald.bagPocketNames[2], "TMs and HMs");
    EXPECT_TRUE(emerald.bagPocketIsByte);
    EXPECT_EQ(emerald.bagBerriesPocket, 3);
    // Seven empty optionals: there is a slot for each option row, but no value table in any of
    // them.
    EXPECT_EQ(emerald.optionValueTables, std::vector<std::optional<std::uint32_t>>(7));
    EXPECT_TRUE(emerald.trainerCardStrings.empty());
    EXPECT_EQ(emerald.pokedexData, 0U);
    EXPECT_EQ(emerald.speciesCount, 412);
}

} // namespace
} // namespace prylfeatures
