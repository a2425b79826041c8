/*
 * Checks the 15-bit colour arithmetic, the palette transforms and the search that works backwards
 * from a base palette and a changed one to the transform or tint between them. Most inputs come
 * from two generators, a 16-colour palette and a six-stage drought table. Inference tests usually
 * apply a known change, infer one from the result and apply that again, because several changes
 * can give the same colours. Exact answers are expected only where the order of preference
 * decides. The memo tests then cover how results of that search are stored and dropped.
 */
#include "PrylWorld/colour/PrylLighting.hpp"

#include <gtest/gtest.h>

namespace prylworld {
namespace {

using namespace PrylLighting;

std::uint16_t withBit15(std::uint16_t colour)
{
    return static_cast<std::uint16_t>(colour | 0x8000);
}

// Sixteen distinct colours with every channel in use.
Palette spritePalette()
{
    // Red rises by 2 per entry, which alone makes the entries distinct: entry 0 is (0, 31, 0) and
    // entry 15 is (30, 16, 9). Every red is even, which the halving test further down relies on.
    Palette palette;
    for (int index = 0; index < 16; ++index)
        palette.push_back(pack(index * 2, 31 - index, (index * 7) % 32));
    return palette;
}

// Six stages of scrambled colours, bit 15 set on every entry.
std::vector<std::uint16_t> droughtTable()
{
    std::vector<std::uint16_t> table;
    // The 32-bit product wraps, and the shift by 17 leaves 15 bits, so the scrambled colour never
    // reaches bit 15, which is then set separately.
    for (std::uint32_t index = 0; index < 6 * 4096; ++index)
        table.push_back(static_cast<std::uint16_t>(0x8000 | ((index * 2654435761U) >> 17)));
    return table;
}

TEST(PrylLightingTest, ChannelArithmetic)
{
    EXPECT_EQ(channels(0xFFFF), (Channels { 31, 31, 31 }));
    EXPECT_EQ(channels(pack(1, 2, 3)), (Channels { 1, 2, 3 }));
    // Each channel is cut to five bits rather than clamped or carried into its neighbour: 33
    // becomes 1 and 66 becomes 2.
    EXPECT_EQ(pack(32 + 1, 64 + 2, 3), pack(1, 2, 3));
    struct Case {
        int value, target, k, result;
    };
    // The move is (target - value) * k / 16, rounded down even when negative. From 31 toward 0 by
    // 1 it is -31/16, rounded to -2, giving 29; rounding toward zero would give 30. Likewise 11
    // toward 0 by 8 moves -5.5, rounded to -6, giving 5.
    for (const auto& [value, target, k, result] : std::vector<Case> { { 31, 0, 1, 29 }, { 0, 31, 16, 31 },
             { 10, 20, 8, 15 }, { 11, 0, 8, 5 }, { 5, 5, 16, 5 }, { 0, 31, 1, 1 }, { 20, 10, 0, 20 } })
        EXPECT_EQ(blend(value, target, k), result) << value << " toward " << target << " by " << k;
    EXPECT_EQ(bgr555(0xFFF8F8F8), 0x7FFF);
    // Only the top five bits of each 8-bit channel count, so 0x08 becomes 1 and 0x07 becomes 0.
    // Red sits in bits 16 to 23, and the top byte has no effect, as the 0x12 in the next case
    // shows.
    EXPECT_EQ(bgr555(0x00080000), pack(1, 0, 0));
    EXPECT_EQ(bgr555(0x12000800), pack(0, 1, 0));
    EXPECT_EQ(bgr555(0x00000007), 0);
}

TEST(PrylLightingTest, BlendTintsKeepTheLargestCoefficient)
{
    const BlendTint common(1, 2, 3, 9);
    EXPECT_EQ(common.redCoefficient, 9);
    EXPECT_EQ(common.blueCoefficient, 9);
    const BlendTint separate(1, 2, 3, 4, 12, 0);
    // With separate coefficients 4, 12 and 0, the general coefficient is their largest, 12.
    EXPECT_EQ(separate.coefficient, 12);
    EXPECT_EQ(separate.greenCoefficient, 12);
    EXPECT_EQ(Transform::identity, (Transform { Transform::None {}, 0, 0 }));
}

TEST(PrylLightingTest, ColorMaps)
{
    struct Case {
        bool darkened;
        int map, value, result;
    };
    // The darkened set first dips and then brightens: 16 maps to 15, 14 and 13 in maps 0 to 2, is
    // back at 14 in map 3 and reaches 31 in map 18. The plain set starts to lift black at map 4.
    for (const auto& [darkened, map, value, result] :
        std::vector<Case> { { false, 3, 0, 0 }, { false, 4, 0, 1 }, { false, 3, 20, 20 },
            { false, 18, 20, 31 }, { false, 18, 31, 31 }, { true, 0, 16, 15 }, { true, 1, 16, 14 },
            { true, 2, 16, 13 }, { true, 3, 16, 14 }, { true, 18, 16, 31 } })
        EXPECT_EQ(buildColorMaps(darkened)[map][value], result)
            << (darkened ? "darkened " : "") << "map " << map << " at " << value;
    const auto& plain = contrastMaps();
    for (int value = 0; value < 32; ++value)
        for (int map = 0; map < 3; ++map)
            EXPECT_EQ(plain[map][value], value);
    // A result above 31 would not fit a five-bit channel and would lose its high bits when packed.
    for (const auto* maps : { &contrastMaps(), &darkenedContrastMaps() })
        for (const auto& map : *maps)
            for (const auto value : map)
                EXPECT_LE(value, 31);
    EXPECT_EQ(darkenedContrastMaps(), buildColorMaps(true));
}

TEST(PrylLightingTest, MappingRefusesWhatCannotBeApplied)
{
    const Palette palette = spritePalette();
    const auto table = droughtTable();
    // The numbers in a transform have both a lower and an upper bound: 0 is refused for all three
    // kinds, as are contrast 20 and drought 7, one past the six stages.
    const std::vector<Transform::Map> inapplicable { Transform::Contrast { 0 }, Transform::Contrast { 20 },
        Transform::DarkenedContrast { 0 }, Transform::DarkenedContrast { 20 }, Transform::Drought { 0 },
        Transform::Drought { 7 } };
    for (const auto& map : inapplicable)
        EXPECT_FALSE(mapped(palette, map, table)) << map.index();
    EXPECT_FALSE(mapped(palette, Transform::Drought { 1 }, {}));
    // Stage 3 needs the first three stages of 4096 entries, 12,288 in all. One entry fewer is
    // refused, and exactly that many is enough, although the later stages are absent.
    EXPECT_FALSE(mapped(palette, Transform::Drought { 3 }, DroughtTable(table).first(3 * 4096 - 1)));
    EXPECT_TRUE(mapped(palette, Transform::Drought { 3 }, DroughtTable(table).first(3 * 4096)));
    EXPECT_TRUE(mapped(palette, Transform::Contrast { 19 }, {}));
}

TEST(PrylLightingTest, DroughtLooksUpTheTopFourBitsOfEachChannel)
{
    // Each entry holds its own index, so the mapped colour reveals which entry was read. The
    // largest index, 24,575, stays below bit 15, and that bit is gone from the expected results.
    std::vector<std::uint16_t> table;
    for (std::uint16_t index = 0; index < 6 * 4096; ++index)
        table.push_back(0x8000 | index);
    // Red 22 (top bits 0xB), green 9 (0x4), blue 31 (0xF): index 0xF4B of stage 2.
    EXPECT_EQ(mapped({ pack(22, 9, 31) }, Transform::Drought { 2 }, table), (Palette { 4096 + 0xF4B }));
    // A channel value of 1 has only its lowest bit set, which the lookup drops, so the colour
    // reads entry 0 of stage 1.
    EXPECT_EQ(mapped({ pack(1, 1, 1) }, Transform::Drought { 1 }, table), (Palette { 0 }));
}

TEST(PrylLightingTest, FogLightensTowardItsCeilings)
{
    // The expected values fit a move of three quarters of the way to 28 in red and blue and to 31
    // in green, rounded down. Black gets 21, 23 and 21; green 10 gains 15 of the missing 21 and
    // becomes 25. Channels above a ceiling come down to it: 29 and 31 both end at 28.
    EXPECT_EQ(mapped({ pack(0, 0, 0), pack(31, 31, 31), pack(28, 10, 29) }, Transform::FogLighten {}, {}),
        (Palette { pack(21, 23, 21), pack(28, 31, 28), pack(28, 25, 28) }));
}

TEST(PrylLightingTest, IdentifyFindsTheTransformThatExplainsTheFadedPalette)
{
    const Palette base = spritePalette();
    const auto table = droughtTable();
    const std::vector<Transform> applied {
        { Transform::None {}, 6, pack(31, 31, 31) },
        { Transform::Contrast { 7 }, 0, 0 },
        { Transform::Contrast { 12 }, 4, pack(0, 0, 10) },
        { Transform::DarkenedContrast { 2 }, 0, 0 },
        { Transform::DarkenedContrast { 15 }, 9, pack(3, 20, 31) },
        { Transform::Drought { 4 }, 0, 0 },
        { Transform::FogLighten {}, 0, 0 },
        { Transform::FogLighten {}, 12, pack(31, 0, 0) },
    };
    // The inferred transform may differ from the applied one when both give the same colours, so
    // the palettes they produce are compared, not the transforms.
    for (const auto& transform : applied) {
        const auto faded = apply(transform, base, table);
        ASSERT_TRUE(faded);
        const auto found = identify(base, *faded, table);
        ASSERT_TRUE(found) << transform.map.index();
        EXPECT_EQ(apply(*found, base, table), faded) << transform.map.index();
    }
}

TEST(PrylLightingTest, IdentifyPrefersTheEarliestMapAndTheSmallestCoefficient)
{
    const Palette base = spritePalette();
    EXPECT_EQ(identify(base, base, {}), Transform::identity);
    // The palettes differ only in bit 15, which the search must ignore to find no change.
    EXPECT_EQ(identify(Palette(16, 0x8000 | 0x1234), Palette(16, 0x1234), {}), Transform::identity);
    // Faded entirely to white: only the full coefficient reaches 31 from every colour.
    EXPECT_EQ(identify(base, Palette(16, 0x7FFF), {}), (Transform { Transform::None {}, 16, 0x7FFF }));
    // Faded entirely to black from all-31 channels: 31 -> 0 needs the full coefficient as well.
    EXPECT_EQ(identify(Palette(16, 0x7FFF), Palette(16, 0), {}), (Transform { Transform::None {}, 16, 0 }));
    // Half way from black: coefficient 8 reaches 15 with targets 30 and 31; the lowest is kept.
    EXPECT_EQ(identify(Palette(16, 0), Palette(16, pack(15, 15, 15)), {}),
        (Transform { Transform::None {}, 8, pack(30, 30, 30) }));
}

TEST(PrylLightingTest, IdentifyNeedsSixteenColoursAndADroughtTableForDrought)
{
    const Palette base = spritePalette();
    const auto table = droughtTable();
    const auto dry = apply(Transform { Transform::Drought { 5 }, 0, 0 }, base, table);
    ASSERT_TRUE(dry);
    EXPECT_EQ(identify(base, *dry, table), (Transform { Transform::Drought { 5 }, 0, 0 }));
    // Without the table the search may still explain the colours by another map or find nothing.
    // The one result excluded is a drought transform, which could not be applied.
    const auto withoutTable = identify(base, *dry, {});
    EXPECT_FALSE(withoutTable && std::holds_alternative<Transform::Drought>(withoutTable->map));
    const Palette short15(base.begin(), base.begin() + 15);
    EXPECT_FALSE(identify(short15, short15, {}));
    EXPECT_FALSE(identify(base, short15, {}));
    EXPECT_FALSE(apply(Transform { Transform::Drought { 5 }, 0, 0 }, base, {}));
}

TEST(PrylLightingTest, BlendTintIsInferredFromEvidence)
{
    const Palette base = spritePalette();
    Palette evidence = base;
    // A tint leaves black unchanged, so entry 0 stays equal under whatever tint is inferred.
    // Otherwise a tint that fits entries 1 to 15 could still differ at entry 0 and fail the
    // whole-palette comparison.
    evidence[0] = 0; // colour 0 is never evidence
    for (const BlendTint& tint : { BlendTint(31, 31, 31, 5), BlendTint(0, 0, 31, 10), BlendTint(20, 4, 9, 16),
             BlendTint(0, 0, 0, 8, 0, 0), BlendTint(31, 10, 0, 3, 11, 0) }) {
        const Palette tinted = applyingHardwareTint(tint, evidence);
        const auto inferred = blendTint(evidence, tinted);
        ASSERT_TRUE(inferred) << tint.red << " " << tint.coefficient;
        EXPECT_EQ(applyingHardwareTint(inferred, evidence), tinted) << tint.red << " " << tint.coefficient;
    }
}

TEST(PrylLightingTest, BlendTintEdgeCases)
{
    const Palette base = spritePalette();
    EXPECT_FALSE(blendTint(base, base));
    EXPECT_FALSE(blendTint(Palette(15, 1), Palette(15, 2)));
    // A tint cannot change black, so a base entry that is black while its tinted counterpart is
    // not rules out every tint.
    Palette blackBase = base;
    blackBase[3] = 0;
    Palette tinted = applyingHardwareTint(BlendTint(31, 31, 31, 4), base);
    EXPECT_FALSE(blendTint(blackBase, tinted));

    // Red halves toward black; green and blue stay: red 8 toward 0, the others untouched.
    Palette halved = base;
    // Halving is exact here because every red is even: coefficient 8 takes red 2i to i. Green and
    // blue do not move, so they are expected with coefficient 0 and target 0.
    for (auto& colour : halved) {
        const Channels c = channels(colour);
        colour = pack(c.r / 2, c.g, c.b);
    }
    EXPECT_EQ(blendTint(base, halved), BlendTint(0, 0, 0, 8, 0, 0));

    // A common coefficient: the middle of the admissible targets is chosen.
    const Palette flat(16, pack(10, 10, 10));
    // Coefficient 1 moves a channel by a sixteenth of the distance, so a target must lie at least
    // 16 above 10 to gain one step.
    const auto common = blendTint(flat, Palette(16, pack(11, 11, 11)));
    // Targets 26 to 31 all lift 10 to 11 with coefficient 1; the upper middle one is chosen.
    EXPECT_EQ(common, BlendTint(29, 29, 29, 1));
}

TEST(PrylLightingTest, HardwareTintLeavesBlackAlone)
{
    // Black is left as it is with or without bit 15. With a tint, the other colours lose that bit;
    // without one, the palette comes back unchanged, bit 15 included.
    const Palette palette { 0x0000, 0x8000, pack(10, 10, 10), withBit15(pack(10, 10, 10)) };
    EXPECT_EQ(applyingHardwareTint(std::nullopt, palette), palette);
    EXPECT_EQ(applyingHardwareTint(BlendTint(31, 0, 20, 8), palette),
        (Palette { 0x0000, 0x8000, pack(20, 5, 15), pack(20, 5, 15) }));
}

TEST(PrylLightingTest, LiquidCrystalTintModes)
{
    const Palette palette { withBit15(pack(31, 31, 31)), pack(6, 7, 9) };
    struct Case {
        std::uint8_t mode;
        Palette result;
    };
    // Each mode halves some channels, and the rest lose only their lowest bit, as if two halves
    // were added: 31 gives 15 + 15 = 30, and 9 gives 8. Mode 1 halves blue, mode 2 green and blue,
    // mode 3 all three, mode 4 red and green.
    for (const auto& [mode, result] : std::vector<Case> { { 1, { pack(30, 30, 15), pack(6, 6, 4) } },
             { 2, { pack(30, 15, 15), pack(6, 3, 4) } }, { 3, { pack(15, 15, 15), pack(3, 3, 4) } },
             { 4, { pack(15, 15, 30), pack(3, 3, 8) } } })
        EXPECT_EQ(liquidCrystalTint(palette, mode), result) << int(mode);
    EXPECT_EQ(liquidCrystalTint(palette, 0), palette);
    EXPECT_FALSE(liquidCrystalTint(palette, 5));
    EXPECT_FALSE(liquidCrystalTint(palette, 255));
}

TEST(PrylLightingTest, MemoStoresFailuresAndEmptiesWhenFull)
{
    const Palette base = spritePalette();
    Memo memo(std::nullopt);
    const Palette short15(base.begin(), base.begin() + 15);
    // A pair that cannot be identified is stored as an empty result, so asking again finds that
    // entry instead of adding a second.
    EXPECT_FALSE(memo.transform(short15, short15));
    ASSERT_EQ(memo.found().size(), 1U);
    EXPECT_FALSE(memo.found().begin()->second);
    EXPECT_FALSE(memo.transform(short15, short15));
    EXPECT_EQ(memo.found().size(), 1U);

    // Sixty-three new pairs join the stored failure and bring the memo to 64 entries, the most it
    // holds.
    for (std::uint16_t key = 1; key < 64; ++key)
        EXPECT_EQ(memo.transform(Palette(16, key), Palette(16, key)), Transform::identity);
    EXPECT_EQ(memo.found().size(), 64U);
    // The next new pair empties the full memo before it is stored, so it is the only entry left.
    EXPECT_EQ(memo.transform(base, Palette(16, 0x7FFF)), (Transform { Transform::None {}, 16, 0x7FFF }));
    ASSERT_EQ(memo.found().size(), 1U);
    // The key is the base palette followed by the faded one, 32 colours in all.
    Palette key = base;
    key.insert(key.end(), 16, 0x7FFF);
    EXPECT_EQ(memo.found().begin()->first, key);
}

TEST(PrylLightingTest, MemoUsesItsDroughtTable)
{
    const Palette base = spritePalette();
    const auto table = droughtTable();
    const auto dry = apply(Transform { Transform::Drought { 2 }, 0, 0 }, base, table);
    ASSERT_TRUE(dry);
    Memo memo(table);
    EXPECT_EQ(memo.transform(base, *dry), (Transform { Transform::Drought { 2 }, 0, 0 }));
}

} // namespace
} // namespace prylworld
