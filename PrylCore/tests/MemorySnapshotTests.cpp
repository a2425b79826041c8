/*
 * Checks a captured copy of the console's memory: the sizes it accepts, reads by bus address, and
 * the sharing of buffers between copies. The read tests use one patterned snapshot whose bytes
 * follow from their offsets, so an expected value can be worked out from the address. Failing
 * reads are expected to name the address and byte count that were asked for. The last tests tell
 * shared storage apart from equal contents.
 */
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylCore/SnapshotError.hpp"

#include "PrylCore/tests/Snapshots.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using prylcore::GBAMemoryRegion;
using prylcore::MemorySnapshot;
using prylcore::SnapshotError;
using prylcoretests::patternedSnapshot;
using prylcoretests::thrown;
using Bytes = std::vector<std::uint8_t>;

struct SizesCase {
    std::size_t ewram;
    std::size_t iwram;
    std::size_t rom;
    std::size_t palette;
    std::optional<SnapshotError> error;
};

// Work RAM sizes must be exact, ROM may be anything up to 0x2000000 bytes, and the palette is
// either absent or 0x400 bytes. The failing cases carry further wrong sizes behind the first one,
// which proves the order EWRAM, IWRAM, ROM, palette.
class MemorySnapshotSizes : public testing::TestWithParam<SizesCase> { };

TEST_P(MemorySnapshotSizes, AreCheckedInRegionOrder)
{
    const SizesCase& example = GetParam();
    EXPECT_EQ(thrown<SnapshotError>([&] {
        MemorySnapshot(Bytes(example.ewram), Bytes(example.iwram), std::make_shared<const Bytes>(example.rom),
            Bytes(example.palette));
    }),
        example.error);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemorySnapshotSizes,
    testing::Values(SizesCase { 0x40000, 0x8000, 0, 0, std::nullopt },
        SizesCase { 0x40000, 0x8000, 0x2000000, 0x400, std::nullopt },
        SizesCase { 0x3FFFF, 0, 0x2000001, 3,
            SnapshotError::invalidRegionSize(GBAMemoryRegion::ewram, 0x3FFFF, 0x40000) },
        SizesCase { 0x40000, 0x8001, 0x2000001, 3,
            SnapshotError::invalidRegionSize(GBAMemoryRegion::iwram, 0x8001, 0x8000) },
        SizesCase { 0x40000, 0x8000, 0x2000001, 3, SnapshotError::romTooLarge(0x2000001, 0x2000000) },
        SizesCase { 0x40000, 0x8000, 16, 512,
            SnapshotError::invalidRegionSize(GBAMemoryRegion::palette, 512, 0x400) }));

class MemorySnapshotReads : public testing::Test {
protected:
    // A 16 MiB cartridge, built once for every read test.
    static const MemorySnapshot& withPalette()
    {
        // Built on first use and kept until the program ends, so tests must treat it as read-only.
        static const MemorySnapshot built = patternedSnapshot(0x1000000, true);
        return built;
    }

    // Must stay declared before withoutPalette, whose initializer reads it; members are
    // initialized in declaration order.
    const MemorySnapshot& snapshot = withPalette();
    // GoogleTest creates a new fixture for each test, so this is rebuilt each time; passing the
    // shared ROM pointer avoids another 16 MiB copy.
    const MemorySnapshot withoutPalette { snapshot.ewram(), snapshot.iwram(), snapshot.sharedROM(), {} };
};

TEST_F(MemorySnapshotReads, AreLittleEndianAtAnyAlignment)
{
    // Offsets 1 to 4 hold 01 02 03 04, and with the lowest address as the least significant byte
    // they read as 0x04030201. The odd address shows that reads are not forced to a word boundary.
    EXPECT_EQ(snapshot.read32(0x02000001), 0x04030201u);
    EXPECT_EQ(snapshot.read16(0x02000003), 0x0403u);
    EXPECT_EQ(snapshot.read8(0x0203FFFF), 0xFFu);
    EXPECT_EQ(snapshot.read16(0x03007FFE), 0xFFFEu);
    EXPECT_EQ(snapshot.read8(0x05000000), 0x50u);
    // The last four bytes of the ROM, so this read ends exactly at the boundary and must still
    // succeed.
    EXPECT_EQ(snapshot.read32(0x08FFFFFC), 0x00010203u);
    EXPECT_EQ(snapshot.readBytes(0x03000010, 3), (Bytes { 0x10, 0x11, 0x12 }));
}

struct UnmappedCase {
    std::uint32_t address;
    std::int64_t byteCount;
};

class MemorySnapshotUnmapped : public MemorySnapshotReads,
                               public testing::WithParamInterface<UnmappedCase> { };

TEST_P(MemorySnapshotUnmapped, NeverSpanTwoRegionsOrPassTheCapturedBytes)
{
    const UnmappedCase& read = GetParam();
    EXPECT_EQ(thrown<SnapshotError>([&] { snapshot.readBytes(read.address, read.byteCount); }),
        SnapshotError::unmappedRead(read.address, read.byteCount));
}

// Cartridge space ends with the captured ROM: 0x08000000 + 0x1000000 = 0x09000000 is the first
// unmapped address. The last cases target arithmetic: 0xFFFFFFFF + 4 wraps to 3 in 32 bits, and an
// address plus the largest 64-bit count overflows, so a bounds check must not depend on such a
// sum.
INSTANTIATE_TEST_SUITE_P(Reads, MemorySnapshotUnmapped,
    testing::Values(UnmappedCase { 0x0203FFFF, 2 }, UnmappedCase { 0x01FFFFFF, 1 },
        UnmappedCase { 0x02040000, 1 }, UnmappedCase { 0x03007FFD, 4 }, UnmappedCase { 0x04000000, 1 },
        UnmappedCase { 0x050003FF, 2 }, UnmappedCase { 0x09000000, 1 }, UnmappedCase { 0x08FFFFFD, 4 },
        UnmappedCase { 0x02000000, 0x40001 }, UnmappedCase { 0xFFFFFFFF, 4 },
        UnmappedCase { 0x02000000, std::numeric_limits<std::int64_t>::max() }));

TEST_F(MemorySnapshotReads, TypedReadsAskForTheirWidth)
{
    EXPECT_EQ(thrown<SnapshotError>([&] { snapshot.read16(0x0203FFFF); }),
        SnapshotError::unmappedRead(0x0203FFFF, 2));
    EXPECT_EQ(thrown<SnapshotError>([&] { snapshot.read32(0x0203FFFE); }),
        SnapshotError::unmappedRead(0x0203FFFE, 4));
    // Without a palette even the first palette address is unmapped, and is not read as zero.
    EXPECT_EQ(thrown<SnapshotError>([&] { withoutPalette.read8(0x05000000); }),
        SnapshotError::unmappedRead(0x05000000, 1));
}

TEST_F(MemorySnapshotReads, NeedAtLeastOneByte)
{
    // The address is valid, so the length alone causes the error, and it is a different error from
    // an unmapped read.
    for (std::int64_t byteCount : { 0, -1 })
        EXPECT_EQ(thrown<SnapshotError>([&] { snapshot.readBytes(0x02000000, byteCount); }),
            SnapshotError::invalidReadLength(byteCount));
}

TEST(MemorySnapshot, SharesTheROMAndComparesContents)
{
    const auto rom = std::make_shared<const Bytes>(Bytes { 1, 2, 3 });
    const MemorySnapshot first(Bytes(0x40000), Bytes(0x8000), rom, {});
    const MemorySnapshot copy = first;
    // Comparing the shared pointers proves that copying a snapshot does not duplicate the ROM.
    EXPECT_EQ(copy.sharedROM(), rom);
    EXPECT_EQ(first, MemorySnapshot(Bytes(0x40000), Bytes(0x8000), std::make_shared<const Bytes>(*rom), {}));
    EXPECT_NE(first,
        MemorySnapshot(Bytes(0x40000), Bytes(0x8000), std::make_shared<const Bytes>(Bytes { 1, 2 }), {}));
    // A null ROM pointer is accepted and reads as an empty ROM.
    EXPECT_TRUE(MemorySnapshot(Bytes(0x40000), Bytes(0x8000), nullptr, {}).rom().empty());
}

TEST(MemorySnapshot, CopiesShareTheCapturedRAMAndComparisonsReadItsBytes)
{
    const MemorySnapshot first(Bytes(0x40000), Bytes(0x8000), nullptr, Bytes(0x400));
    const MemorySnapshot copy = first;
    EXPECT_EQ(copy.ewram().data(), first.ewram().data());
    EXPECT_EQ(copy.iwram().data(), first.iwram().data());
    EXPECT_EQ(copy.palette().data(), first.palette().data());
    EXPECT_EQ(copy, first);
    EXPECT_EQ(first, MemorySnapshot(Bytes(0x40000), Bytes(0x8000), nullptr, Bytes(0x400)));

    // Describes one change to an otherwise equal snapshot: the index of the byte to set in each
    // buffer, and whether there is a palette.
    struct Difference {
        const char* name;
        std::size_t ewramByte;
        std::size_t iwramByte;
        std::size_t paletteByte;
        bool palette;
    };
    // Zero cannot mean "no change" here, because index 0 is used for the first IWRAM byte.
    constexpr std::size_t none = SIZE_MAX;
    for (const auto& difference : {
             Difference { "last EWRAM byte", 0x3FFFF, none, none, true },
             Difference { "first IWRAM byte", none, 0, none, true },
             Difference { "a palette byte", none, none, 0x200, true },
             Difference { "no palette", none, none, none, false },
         }) {
        Bytes ewram(0x40000);
        Bytes iwram(0x8000);
        // A case without a palette must leave paletteByte at none, since the vector is then empty
        // and has no byte to set.
        Bytes palette(difference.palette ? 0x400 : 0);
        // The pairs hold pointers, so the write below reaches the vectors themselves and not
        // copies of them.
        for (auto [bytes, index] :
            { std::pair { &ewram, difference.ewramByte }, std::pair { &iwram, difference.iwramByte },
                std::pair { &palette, difference.paletteByte } }) {
            if (index != none)
                (*bytes)[index] = 1;
        }
        EXPECT_NE(first, MemorySnapshot(ewram, iwram, nullptr, palette)) << difference.name;
    }
}

} // namespace
