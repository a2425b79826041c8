/*
 * Pins each key to its bit, since raw values are compared as numbers, and checks that set
 * operations on keys work on those bits.
 */
#include "PrylCore/GBAKeys.hpp"

#include <gtest/gtest.h>

namespace {

using prylcore::GBAKeys;

TEST(GBAKeys, FollowTheKeyRegisterLayout)
{
    const std::pair<GBAKeys, std::uint16_t> layout[] = {
        { GBAKeys::a, 0x0001 },
        { GBAKeys::b, 0x0002 },
        { GBAKeys::select, 0x0004 },
        { GBAKeys::start, 0x0008 },
        { GBAKeys::right, 0x0010 },
        { GBAKeys::left, 0x0020 },
        { GBAKeys::up, 0x0040 },
        { GBAKeys::down, 0x0080 },
        { GBAKeys::r, 0x0100 },
        { GBAKeys::l, 0x0200 },
        { GBAKeys::quorDirectSave, 0x8000 },
    };
    // Collecting the ten low bits gives 0x03FF, which must equal GBAKeys::all. Bit 15 is left out,
    // so a key set checked against "all" does not admit it.
    GBAKeys hardware;
    for (const auto& [key, raw] : layout) {
        EXPECT_EQ(key.rawValue, raw);
        if (key != GBAKeys::quorDirectSave)
            hardware.insert(key);
    }
    EXPECT_EQ(hardware, GBAKeys::all);
}

TEST(GBAKeys, SetOperationsAreBitwise)
{
    const GBAKeys aAndB { GBAKeys::a, GBAKeys::b };
    const GBAKeys bAndStart { GBAKeys::b, GBAKeys::start };
    // The sets are 0x0003 and 0x000A: or gives 0x000B, and gives 0x0002, exclusive or gives
    // 0x0009.
    EXPECT_EQ((aAndB | bAndStart).rawValue, 0x000B);
    EXPECT_EQ(aAndB & bAndStart, GBAKeys::b);
    EXPECT_EQ((aAndB ^ bAndStart), (GBAKeys { GBAKeys::a, GBAKeys::start }));
    EXPECT_EQ(aAndB.subtracting(bAndStart), GBAKeys::a);
    EXPECT_TRUE(aAndB.contains(GBAKeys::a));
    // Sharing B is not enough; contains needs every bit of its argument.
    EXPECT_FALSE(aAndB.contains(bAndStart));
    EXPECT_TRUE(GBAKeys::b.isSubset(aAndB));
    EXPECT_TRUE(aAndB.isSuperset(GBAKeys {}));
    EXPECT_TRUE(GBAKeys {}.isEmpty());

    GBAKeys held = aAndB;
    held.remove(GBAKeys::a);
    held.insert(GBAKeys::up);
    EXPECT_EQ(held, (GBAKeys { GBAKeys::b, GBAKeys::up }));
}

} // namespace
