/*
 * Checks how a battery save and its clock state turn into bytes and back. CartridgeRTCState
 * encodes to a 16-byte block, BatterySaveImage joins a ROM identity, a payload and an optional
 * clock under one digest, and BatteryEnvelope wraps that image in a file and decodes it against
 * the identity the caller expects. The tests pin exact byte positions, then damage valid encodings
 * and expect a SaveError. A change to the layout therefore has to be made in the expected bytes
 * and in the damage table together.
 */
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/Digest.hpp"
#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace savefixtures;

const SaveError invalidLayout(SaveError::Case::invalidLayout);

// Overwrites four bytes, lowest first, so 8'188 (0x1FFC) becomes FC 1F 00 00. The vector is
// neither grown nor bounds-checked, so offset + 4 must not exceed its size.
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(CartridgeRTCState, OffsetLimitsAreInclusive)
{
    const std::int64_t limit = CartridgeRTCState::maximumOffsetSeconds;
    EXPECT_EQ(limit, 3'155'760'000);
    EXPECT_NO_THROW(CartridgeRTCState(limit, 1));
    EXPECT_NO_THROW(CartridgeRTCState(-limit, 1));
    EXPECT_THROW(CartridgeRTCState(limit + 1, 1), SaveError);
    EXPECT_THROW(CartridgeRTCState(-limit - 1, 1), SaveError);
}

TEST(CartridgeRTCState, ClockBlockHasItsFixedLayoutAndRoundTrips)
{
    const CartridgeRTCState state(-2, 0x40);
    const auto block = state.encoded();
    // As a little-endian signed 64-bit value, -2 is FE followed by seven FF bytes, at offsets 4 to
    // 11. The second value sits at 12, and bytes 13 to 15 are zero padding.
    const Bytes expected { 'R', 'T', 'C', '1', 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0, 0,
        0 };
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
    EXPECT_EQ(CartridgeRTCState::decode(block), state);
}

TEST(CartridgeRTCState, MalformedBlocksAreRefused)
{
    const auto valid = CartridgeRTCState(5, 1).encoded();
    std::vector<std::function<void(Bytes&)>> damages {
        [](Bytes& b) { b[0] = 'X'; },
        [](Bytes& b) { b[13] = 1; },
        [](Bytes& b) { b[15] = 1; },
        [](Bytes& b) { b.pop_back(); },
        [](Bytes& b) { b.push_back(0); },
        [](Bytes& b) {
            // One second past the limit goes into the offset field while the rest of the block
            // stays valid, so only the range check can refuse it.
            const auto over = static_cast<std::uint64_t>(CartridgeRTCState::maximumOffsetSeconds + 1);
            for (int i = 0; i < 8; ++i)
                b[4 + i] = static_cast<std::uint8_t>(over >> (8 * i));
        },
    };
    for (const auto& damage : damages) {
        Bytes block(valid.begin(), valid.end());
        damage(block);
        EXPECT_THROW(CartridgeRTCState::decode(block), SaveError);
    }
}

TEST(BatterySaveImage, AcceptsOnlySupportedSizesAndLowercaseIdentities)
{
    for (std::size_t size : { 512, 8'192, 32'768, 65'536, 131'072 })
        EXPECT_NO_THROW(BatterySaveImage(romA, Bytes(size), std::nullopt)) << size;
    for (std::size_t size : { 0, 511, 1'024, 131'073 })
        EXPECT_THROW(BatterySaveImage(romA, Bytes(size), std::nullopt), SaveError) << size;
    // An empty payload is valid only together with a clock; size 0 without one is refused in the
    // loop above.
    EXPECT_NO_THROW(BatterySaveImage(romA, {}, CartridgeRTCState(0, 0)));
    std::string upper = romA;
    upper[10] = 'A';
    for (const std::string& rom : { upper, romA.substr(1), romA + "0", std::string(40, 'g') }) {
        EXPECT_FALSE(BatterySaveImage::validROMIdentity(rom));
        EXPECT_THROW(BatterySaveImage(rom, Bytes(512), std::nullopt), SaveError);
    }
}

TEST(BatterySaveImage, DigestCoversBytesThenClockBlock)
{
    const Bytes bytes = batteryBytes(512, 3);
    const CartridgeRTCState clock(100, 2);
    Bytes withClock = bytes;
    const auto block = clock.encoded();
    // The digest takes the clock block after the payload, although the file stores it before the
    // payload.
    withClock.insert(withClock.end(), block.begin(), block.end());

    EXPECT_EQ(BatterySaveImage(romA, bytes, std::nullopt).digest(), platform::sha256Hex(bytes));
    EXPECT_EQ(BatterySaveImage(romA, bytes, clock).digest(), platform::sha256Hex(withClock));
    EXPECT_NE(BatterySaveImage(romA, bytes, clock).digest(),
        BatterySaveImage(romA, bytes, CartridgeRTCState(101, 2)).digest());
}

TEST(BatteryEnvelope, RoundTripsEveryShape)
{
    const BatterySaveImage images[] = {
        BatterySaveImage(romA, batteryBytes(131'072, 1), std::nullopt),
        BatterySaveImage(romA, batteryBytes(512, 2), CartridgeRTCState(-7, 3)),
        BatterySaveImage(romA, {}, CartridgeRTCState(CartridgeRTCState::maximumOffsetSeconds, 0xFF)),
    };
    for (const BatterySaveImage& image : images) {
        const Bytes file = BatteryEnvelope::encode(image);
        // The 120 bytes are 8 of magic, 4 of version, 4 of payload length, 40 of identity and 64
        // of digest; a clock block adds 16.
        EXPECT_EQ(file.size(), (image.rtc() ? 136u : 120u) + image.bytes().size());
        EXPECT_EQ(BatteryEnvelope::decode(file, romA), image);
    }
}

TEST(BatteryEnvelope, HeaderHasTheFixedLayout)
{
    const BatterySaveImage image(romA, batteryBytes(512, 9), CartridgeRTCState(1, 0));
    const Bytes file = BatteryEnvelope::encode(image);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "QUORBATT");
    // Version 2 marks a file with a clock block. The length 512 (0x200) is stored as 00 02 00 00
    // and counts the payload alone.
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), (Bytes { 2, 0, 0, 0, 0, 2, 0, 0 }));
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 56), romA);
    EXPECT_EQ(std::string(file.begin() + 56, file.begin() + 120), image.digest());
    EXPECT_EQ(std::string(file.begin() + 120, file.begin() + 124), "RTC1");
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

class BatteryEnvelopeRefusal : public testing::TestWithParam<Damage> { };

TEST_P(BatteryEnvelopeRefusal, IsInvalidLayout)
{
    Bytes file
        = BatteryEnvelope::encode(BatterySaveImage(romA, batteryBytes(8'192, 4), CartridgeRTCState(9, 1)));
    GetParam().apply(file);
    // Comparing the caught error pins its case as well as its type, and a decode that returns
    // normally is reported by ADD_FAILURE.
    try {
        BatteryEnvelope::decode(file, romA);
        ADD_FAILURE() << "accepted";
    } catch (const SaveError& error) {
        EXPECT_EQ(error, invalidLayout);
    }
}

// Each row damages a valid file of 136 + 8'192 bytes. The size limits are missed by one: 119 is
// below the bare header, and 131'209 is above 136 + 131'072. Flipping byte 124 turns the clock
// offset 9 into 8, which is still in range, so the digest has to catch it. The digest row picks a
// character that differs from the present one, so the file really changes.
INSTANTIATE_TEST_SUITE_P(Files, BatteryEnvelopeRefusal,
    testing::Values(Damage { "tooShort", [](Bytes& f) { f.resize(119); } },
        Damage { "tooLong", [](Bytes& f) { f.resize(131'209); } },
        Damage { "magic", [](Bytes& f) { f[3] = 'X'; } },
        Damage { "versionHighByte", [](Bytes& f) { f[9] = 1; } },
        Damage { "version0", [](Bytes& f) { f[8] = 0; } }, Damage { "version3", [](Bytes& f) { f[8] = 3; } },
        Damage { "versionWithoutClock", [](Bytes& f) { f[8] = 1; } },
        Damage { "unsupportedLength", [](Bytes& f) { put32(f, 12, 8'188); } },
        Damage { "oneByteMore", [](Bytes& f) { f.push_back(0); } },
        Damage { "oneByteLess", [](Bytes& f) { f.pop_back(); } },
        Damage { "otherCartridge", [](Bytes& f) { f[16] = '8'; } },
        Damage { "uppercaseIdentity", [](Bytes& f) { f[26] = 'A'; } },
        Damage { "payloadByte", [](Bytes& f) { f[136 + 4'000] ^= 1; } },
        Damage { "clockByte", [](Bytes& f) { f[124] ^= 1; } },
        Damage { "clockPadding", [](Bytes& f) { f[133] = 1; } },
        Damage { "digestCharacter", [](Bytes& f) { f[60] = f[60] == 'a' ? 'b' : 'a'; } }),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST(BatteryEnvelope, VersionOneWithoutPayloadIsRefusedButClockOnlyVersionTwoDecodes)
{
    Bytes clockOnly = BatteryEnvelope::encode(BatterySaveImage(romA, {}, CartridgeRTCState(4, 4)));
    ASSERT_EQ(clockOnly.size(), 136u);
    EXPECT_TRUE(BatteryEnvelope::decode(clockOnly, romA).bytes().empty());

    // Cutting the file to its header and clearing the length field makes the two agree on an empty
    // payload, which version 1 may not have because it carries no clock either.
    Bytes versionOne = BatteryEnvelope::encode(BatterySaveImage(romA, batteryBytes(512, 1), std::nullopt));
    versionOne.resize(120);
    put32(versionOne, 12, 0);
    EXPECT_THROW(BatteryEnvelope::decode(versionOne, romA), SaveError);
}

} // namespace
