/*
 * Checks what WorldArt::load gives for different sets of player characters, and which hues a
 * stationary actor stores. The art comes from cartridgeArt(), altered where a case needs it, and
 * is loaded with cartridgeROM(). With drawsEachCharacter set the result is a book of sheets;
 * without it the result is one shared sheet or nothing at all.
 */
#include "PrylWorld/art/WorldArt.hpp"
#include "PrylWorld/art/WorldStationaryActor.hpp"

#include "PrylWorld/tests/CartridgeWorld.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace prylworld {
namespace {

using namespace testing;

PlayerArt sharedArt(std::map<PlayerArt::CharacterKey, PlayerArt::Character> characters)
{
    // Clearing the flag sends load down the shared-sheet path; with it set, the characters would
    // go into a book and shared() would be null.
    PlayerArt art = cartridgeArt();
    art.drawsEachCharacter = false;
    art.characters = std::move(characters);
    return art;
}

PlayerArt::Character emeraldWalker(std::int64_t graphicsId, std::uint32_t palette)
{
    return { graphicsId, palette, PlayerArt::Run::emerald, tables::walkingFrames, {} };
}

TEST(WorldArt, gamesThatDrawEachCharacterGetABookWhateverTheirPalettes)
{
    const PlayerArt art = cartridgeArt();
    // These palettes differ, which on the shared path gives no art at all, so a successful load
    // shows that the book does not depend on them.
    ASSERT_FALSE(art.charactersSharePalette());
    const auto loaded = WorldArt::load(cartridgeROM(), art);
    ASSERT_TRUE(loaded);
    ASSERT_NE(loaded->eachCharacter(), nullptr);
    EXPECT_EQ(loaded->eachCharacter()->sheetCount(), 4u);
    EXPECT_EQ(loaded->shared(), nullptr);

    // One character whose sheet cannot load fails the whole load; no book with the other sheets
    // comes back.
    PlayerArt broken = art;
    broken.characters[{ 0, std::nullopt }].graphicsId = tables::wideId;
    EXPECT_FALSE(WorldArt::load(cartridgeROM(), broken));
}

TEST(WorldArt, sharedSheetComesOnlyFromTheFirstCharacterOfOnePalette)
{
    const auto boy = emeraldWalker(tables::boyId, tables::boyPalette);
    const auto girl = emeraldWalker(tables::girlId, tables::boyPalette);
    struct Case {
        std::string what;
        std::map<PlayerArt::CharacterKey, PlayerArt::Character> characters;
        std::optional<std::int64_t> sharedId;
    };
    // The shared sheet belongs to the character with gender 0 and no region, so the girl wins the
    // second case although the boy is listed first. Without that key, or with a second palette,
    // there is no art.
    const std::vector<Case> cases = {
        { "one character", { { { 0, std::nullopt }, boy } }, tables::boyId },
        { "two characters of one palette", { { { 1, std::nullopt }, boy }, { { 0, std::nullopt }, girl } },
            tables::girlId },
        { "two palettes",
            { { { 0, std::nullopt }, boy },
                { { 1, std::nullopt }, emeraldWalker(tables::girlId, tables::girlPalette) } },
            std::nullopt },
        { "only a gender-1 character", { { { 1, std::nullopt }, boy } }, std::nullopt },
        { "only a character of a region", { { { 0, 2 }, boy } }, std::nullopt },
        { "no characters", {}, std::nullopt },
        { "a sheet that cannot load",
            { { { 0, std::nullopt }, emeraldWalker(tables::shortId, tables::boyPalette) } }, std::nullopt },
    };
    for (const auto& testCase : cases) {
        const PlayerArt art = sharedArt(testCase.characters);
        const auto loaded = WorldArt::load(cartridgeROM(), art);
        ASSERT_EQ(loaded.has_value(), testCase.sharedId.has_value()) << testCase.what;
        if (!loaded)
            continue;
        ASSERT_NE(loaded->shared(), nullptr) << testCase.what;
        // Both cases that load use the boy's palette, so it can be fixed here while the graphics
        // id varies.
        EXPECT_EQ(*loaded->shared(),
            PrylSpriteSheet::load(cartridgeROM(), art, *testCase.sharedId, tables::boyPalette,
                tables::walkingFrames, PlayerArt::Run::emerald))
            << testCase.what;
    }
}

TEST(WorldStationaryActor, keepsOnlyFiniteHues)
{
    struct Case {
        std::optional<double> hue;
        std::optional<double> stored;
    };
    // Zero and negative hues are finite and stay as given, with no wrapping into a range;
    // infinities and NaN become no hue.
    const std::vector<Case> cases = {
        { 0.5, 0.5 },
        { 0.0, 0.0 },
        { -30.0, -30.0 },
        { std::nullopt, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { -std::numeric_limits<double>::infinity(), std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
    };
    PrylSpriteSheet sheet;
    sheet.width = 16;
    for (const auto& testCase : cases) {
        const WorldStationaryActor actor(1, 2, 3, 4, "Guide", sheet, testCase.hue);
        EXPECT_EQ(actor.assignedHue(), testCase.stored) << (testCase.hue ? *testCase.hue : -1);
        EXPECT_EQ(actor.name(), "Guide");
        EXPECT_EQ(actor.sheet(), sheet);
        EXPECT_EQ(std::vector<std::int64_t>({ actor.mapGroup(), actor.mapNum(), actor.x(), actor.y() }),
            std::vector<std::int64_t>({ 1, 2, 3, 4 }));
    }
}

} // namespace
} // namespace prylworld
