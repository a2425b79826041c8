/*
 * Checks that stored 100-byte records and PlainMonRecord convert into each other without loss, in
 * an encrypted and permuted layout and in a plaintext one. Small helpers build records from
 * little-endian words, and the tests pass them through encode and decode and compare bytes,
 * substructures and checksums. One record is assembled by hand, so decode is also checked against
 * something encode did not produce. The last tests cover a damaged record, wrong sizes and a
 * layout the codec refuses.
 */
#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using profile::MonCodec;
using enum MonSubstructure;

const MonCodec gen3 { MonCodec::Gen3 {} };
const MonCodec plaintext { MonCodec::Gen3Plaintext {} };

void put32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t index = 0; index < 4; ++index)
        bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The top byte is widened before its shift because a uint8_t promotes to signed int, and a
    // value of 0x80 or more would otherwise reach the sign bit.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// A plain record with the given personality and trainer id and every other byte varied by `seed`.
PlainMonRecord plainRecord(std::uint32_t personality, std::uint32_t trainerId, std::uint8_t seed)
{
    PlainMonRecord record;
    // 37 is odd, so neighbouring bytes differ and a swapped or shifted substructure shows up in a
    // comparison. The checksum bytes get this filler too, so they hold no valid checksum until
    // encode writes one.
    for (std::size_t index = 0; index < record.bytes.size(); ++index)
        record.bytes[index] = static_cast<std::uint8_t>(seed + index * 37);
    put32(record.bytes, 0, personality);
    put32(record.bytes, 4, trainerId);
    return record;
}

struct OrderCase {
    std::uint32_t personality;
    std::array<MonSubstructure, 4> order;
};

class SubstructureOrder : public testing::TestWithParam<OrderCase> { };

TEST_P(SubstructureOrder, FollowsThePersonalityModulo24)
{
    EXPECT_EQ(MonRecordCodec::substructureOrder(GetParam().personality), GetParam().order);
}

// 24 wraps to the order of 0, and 0xFFFFFFFF leaves remainder 15, which catches a personality
// treated as signed.
INSTANTIATE_TEST_SUITE_P(Cases, SubstructureOrder,
    testing::Values(OrderCase { 0, { growth, attacks, evsAndCondition, misc } },
        OrderCase { 1, { growth, attacks, misc, evsAndCondition } },
        OrderCase { 6, { attacks, growth, evsAndCondition, misc } },
        OrderCase { 13, { evsAndCondition, growth, misc, attacks } },
        OrderCase { 23, { misc, evsAndCondition, attacks, growth } },
        OrderCase { 24, { growth, attacks, evsAndCondition, misc } },
        OrderCase { 0xFFFFFFFF, { evsAndCondition, attacks, misc, growth } }));

TEST(MonRecordCodec, RoundTripsEveryOrderThroughBothRetailLayouts)
{
    for (const auto* codec : { &gen3, &plaintext }) {
        // Twenty-four consecutive personalities hit each remainder modulo 24 once, so all the
        // orders are covered.
        for (std::uint32_t personality = 0x9A3C5E00; personality < 0x9A3C5E00 + 24; ++personality) {
            const auto plain = plainRecord(personality, 0x5B0D2F71, static_cast<std::uint8_t>(personality));
            const auto stored = MonRecordCodec::encode(*codec, plain);
            const auto decoded = MonRecordCodec::decode(*codec, stored);
            EXPECT_EQ(decoded.storedChecksum(), plain.computedChecksum());
            EXPECT_EQ(decoded.computedChecksum(), decoded.storedChecksum());
            // Encode replaces the filler checksum with the computed one, so those two bytes are
            // taken from the stored record before the whole records are compared.
            auto expected = plain;
            expected.bytes[PlainMonRecord::checksumOffset] = stored[PlainMonRecord::checksumOffset];
            expected.bytes[PlainMonRecord::checksumOffset + 1] = stored[PlainMonRecord::checksumOffset + 1];
            EXPECT_EQ(decoded, expected);
            EXPECT_EQ(MonRecordCodec::encode(*codec, decoded), stored);
        }
    }
}

TEST(MonRecordCodec, DecodesARecordStoredByTheGame)
{
    const std::uint32_t personality = 0x00000005; // growth, misc, evsAndCondition, attacks
    const std::uint32_t trainerId = 0x12345678;
    // The key is 0x00000005 ^ 0x12345678 = 0x1234567D, and it is XORed into each 32-bit word of
    // the substructures.
    const std::uint32_t key = personality ^ trainerId;
    std::array<std::uint8_t, 100> stored {};
    put32(stored, 0, personality);
    put32(stored, 4, trainerId);
    // Growth first: species 0x0115 and held item 0x00C5.
    put32(stored, 32, 0x00C50115 ^ key);
    // Attacks last: its first word, two move ids.
    put32(stored, 32 + 36, 0x00210021 ^ key);
    // The other ten words are zero in plain form, and zero XOR key is the key itself. Left as
    // stored zeros, they would decode to the key and spoil the checksum.
    for (std::size_t offset = 32; offset < 80; offset += 4) {
        if (offset != 32 && offset != 68)
            put32(stored, offset, key);
    }
    // The checksum adds the decrypted 16-bit halves: 0x0115 + 0x00C5 + 0x0021 + 0x0021 = 0x021C,
    // stored low byte first as 0x1C, 0x02.
    const std::uint16_t checksum = 0x0115 + 0x00C5 + 0x0021 + 0x0021;
    stored[28] = static_cast<std::uint8_t>(checksum);
    stored[29] = static_cast<std::uint8_t>(checksum >> 8);

    const auto decoded = MonRecordCodec::decode(gen3, stored);
    EXPECT_EQ(decoded.species(), 0x0115);
    EXPECT_EQ(get32(decoded.substructure(attacks), 0), 0x00210021U);
    EXPECT_EQ(decoded.storedChecksum(), checksum);
    EXPECT_EQ(decoded.computedChecksum(), checksum);
}

// Unencrypted records keep their substructures in the fixed order growth, attacks, effort, misc,
// whatever the personality (which would order them growth, attacks, misc, effort here).
TEST(MonRecordCodec, PlaintextRecordsAreNeitherPermutedNorEncrypted)
{
    // Personality 1 and this trainer id would give the key 0xFFFFFFFE, so an encryption applied by
    // mistake would change the words compared below.
    const auto plain = plainRecord(1, 0xFFFFFFFF, 9);
    const auto stored = MonRecordCodec::encode(plaintext, plain);
    const auto storedSubstructure = [&](std::size_t position) {
        return std::span<const std::uint8_t>(stored).subspan(32 + position * 12, 12);
    };
    const std::array fixedOrder { growth, attacks, evsAndCondition, misc };
    for (std::size_t position = 0; position < fixedOrder.size(); ++position)
        EXPECT_TRUE(
            std::ranges::equal(storedSubstructure(position), plain.substructure(fixedOrder[position])))
            << position;
    const auto decoded = MonRecordCodec::decode(plaintext, stored);
    for (const auto which : fixedOrder)
        EXPECT_TRUE(std::ranges::equal(decoded.substructure(which), plain.substructure(which)));
}

TEST(MonRecordCodec, ChecksumRevealsACorruptedSubstructure)
{
    auto stored = MonRecordCodec::encode(gen3, plainRecord(0x7E3F11A2, 0x0000BEEF, 3));
    // Byte 50 lies in the second substructure, which starts at 44. XOR encryption carries the
    // flipped bit into the plain data, where one half changes by 64, so the sum cannot stay the
    // same.
    stored[50] ^= 0x40;
    const auto decoded = MonRecordCodec::decode(gen3, stored);
    EXPECT_NE(decoded.computedChecksum(), decoded.storedChecksum());
}

TEST(MonRecordCodec, RefusesWrongSizesAndTheExpansionLayout)
{
    // 99 and 101 sit on either side of the accepted 100 bytes, and the error has to carry the size
    // that was given.
    for (const std::size_t size : { 0, 99, 101 }) {
        const std::vector<std::uint8_t> bytes(size);
        try {
            (void)MonRecordCodec::decode(gen3, bytes);
            FAIL() << size;
        } catch (const MonCodecError& error) {
            EXPECT_EQ(error, MonCodecError::invalidRecordSize(size));
        }
    }
    const MonCodec expansion { MonCodec::Expansion {} };
    // The array has the size the other layouts accept, so its length gives no reason for the
    // refusal.
    EXPECT_THROW((void)MonRecordCodec::decode(expansion, std::array<std::uint8_t, 100> {}), MonCodecError);
    EXPECT_THROW((void)MonRecordCodec::encode(expansion, PlainMonRecord {}), MonCodecError);
}

} // namespace
} // namespace prylfeatures
