/*
 * Converts 100-byte party records between the form a cartridge stores and a plain form with
 * unencrypted substructures in a fixed order. Decoding copies the whole record, then rewrites
 * bytes 32 to 79 one substructure at a time; encoding runs the same steps the other way and
 * recomputes the checksum. Both derive the substructure order and the XOR key from the personality
 * and trainer id at the front of the record, which are unencrypted in either form. Failures are
 * thrown as MonCodecError.
 */
#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

namespace prylfeatures {
namespace {

// The substructure at each stored position, by personality % 24: Growth, Attacks, EVs, Misc.
constexpr std::string_view storedOrders[24] { "GAEM", "GAME", "GEAM", "GEMA", "GMAE", "GMEA", "AGEM", "AGME",
    "AEGM", "AEMG", "AMGE", "AMEG", "EGAM", "EGMA", "EAGM", "EAMG", "EMGA", "EMAG", "MGAE", "MGEA", "MAGE",
    "MAEG", "MEGA", "MEAG" };

// The caller guarantees four bytes from `offset` on. The lowest address holds the lowest byte, so
// 78 56 34 12 reads as 0x12345678.
std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The top byte is widened to unsigned first, because 0x80 or more shifted left by 24 does not
    // fit a signed int.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void write32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t index = 0; index < 4; ++index)
        bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// Whether stored records of this codec are encrypted; throws for a layout this layer does not handle.
bool isEncrypted(const profile::MonCodec& codec)
{
    if (std::holds_alternative<profile::MonCodec::Expansion>(codec.value))
        throw MonCodecError::unsupportedLayout();
    return std::holds_alternative<profile::MonCodec::Gen3>(codec.value);
}

// A key of 0 turns copyXored into a plain copy, so unencrypted codecs need no path of their own.
std::uint32_t key(const PlainMonRecord& record, bool encrypted)
{
    return encrypted ? record.personality() ^ record.originalTrainerId() : 0;
}

// One substructure of a plain record's bytes, read-only or writable as `bytes` is.
template <class Bytes> auto substructureOf(Bytes& bytes, MonSubstructure which)
{
    // The enumerator values serve as indexes: evsAndCondition is 2 and covers bytes 56 to 67.
    // Reordering the enum would change the plain layout.
    return std::span(bytes)
        .template subspan<PlainMonRecord::dataOffset, PlainMonRecord::dataSize>()
        .subspan(static_cast<std::size_t>(which) * PlainMonRecord::substructureSize)
        .template first<PlainMonRecord::substructureSize>();
}

// Where the substructure at stored `position` starts in a stored record.
std::size_t storedOffset(std::size_t position)
{
    // Position 3 starts at 32 + 3 * 12 = 68, so the last substructure ends just before byte 80.
    return PlainMonRecord::dataOffset + position * PlainMonRecord::substructureSize;
}

// Copies one substructure word by word with each word XORed with `xorKey`; the same step encrypts and
// decrypts.
void copyXored(std::span<const std::uint8_t> from, std::span<std::uint8_t> into, std::uint32_t xorKey)
{
    for (std::size_t word = 0; word < PlainMonRecord::substructureSize; word += 4)
        write32(into, word, read32(from, word) ^ xorKey);
}

} // namespace

// The message is built once and kept, so what() can return a pointer that lives as long as the
// exception.
MonCodecError::MonCodecError(Case errorCase, std::size_t byteCount)
    : m_case(errorCase)
    , m_byteCount(byteCount)
    , m_text(text(errorCase, byteCount))
{
}

MonCodecError MonCodecError::invalidRecordSize(std::size_t byteCount)
{
    return { Case::invalidRecordSize, byteCount };
}

MonCodecError MonCodecError::unsupportedLayout()
{
    return { Case::unsupportedLayout, 0 };
}

std::string MonCodecError::text(Case errorCase, std::size_t byteCount)
{
    switch (errorCase) {
    case Case::invalidRecordSize:
        return "A party record has " + std::to_string(byteCount)
            + " bytes instead of 100; pass one whole record.";
    case Case::unsupportedLayout:
        return "This cartridge stores party records in the expansion layout, which this codec does not read.";
    }
    return {};
}

std::uint32_t PlainMonRecord::personality() const
{
    return read32(bytes, 0);
}

std::uint32_t PlainMonRecord::originalTrainerId() const
{
    return read32(bytes, 4);
}

std::uint16_t PlainMonRecord::storedChecksum() const
{
    return read16(bytes, checksumOffset);
}

std::uint16_t PlainMonRecord::computedChecksum() const
{
    std::uint16_t sum = 0;
    // The cast drops carries, so 0xFFFF + 2 becomes 1. The order of the substructures does not
    // affect the sum, but encryption does.
    for (std::size_t offset = dataOffset; offset < dataOffset + dataSize; offset += 2)
        sum = static_cast<std::uint16_t>(sum + read16(bytes, offset));
    return sum;
}

std::uint16_t PlainMonRecord::species() const
{
    return read16(substructure(MonSubstructure::growth), 0);
}

std::span<const std::uint8_t, PlainMonRecord::substructureSize> PlainMonRecord::substructure(
    MonSubstructure which) const
{
    return substructureOf(bytes, which);
}

std::span<std::uint8_t, PlainMonRecord::substructureSize> PlainMonRecord::substructure(MonSubstructure which)
{
    return substructureOf(bytes, which);
}

std::array<MonSubstructure, 4> MonRecordCodec::substructureOrder(std::uint32_t personality)
{
    std::array<MonSubstructure, 4> order {};
    // Personality 25 gives 25 % 24 = 1, "GAME": misc is stored at position 2 and the EVs at
    // position 3.
    std::ranges::transform(storedOrders[personality % 24], order.begin(), [](char letter) {
        switch (letter) {
        case 'G':
            return MonSubstructure::growth;
        case 'A':
            return MonSubstructure::attacks;
        case 'E':
            return MonSubstructure::evsAndCondition;
        default:
            return MonSubstructure::misc;
        }
    });
    return order;
}

PlainMonRecord MonRecordCodec::decode(const profile::MonCodec& codec, std::span<const std::uint8_t> stored)
{
    // Comes first because everything below relies on fixed offsets, and a longer record would
    // overrun `plain.bytes`.
    if (stored.size() != PlainMonRecord::size)
        throw MonCodecError::invalidRecordSize(stored.size());
    const bool encrypted = isEncrypted(codec);
    PlainMonRecord plain;
    // Brings over the bytes outside the substructures and makes personality() usable on `plain`.
    // The stored checksum is carried over without being compared.
    std::ranges::copy(stored, plain.bytes.begin());
    // Index 0 is "GAEM", the plain order itself, so an unencrypted record is not reordered.
    const auto order = substructureOrder(encrypted ? plain.personality() : 0);
    const auto xorKey = key(plain, encrypted);
    // Reads from `stored`, not `plain`, because each pass may overwrite a place whose stored
    // content a later pass still needs.
    for (std::size_t position = 0; position < order.size(); ++position)
        copyXored(stored.subspan(storedOffset(position)), plain.substructure(order[position]), xorKey);
    return plain;
}

std::array<std::uint8_t, PlainMonRecord::size> MonRecordCodec::encode(
    const profile::MonCodec& codec, const PlainMonRecord& plain)
{
    const bool encrypted = isEncrypted(codec);
    std::array<std::uint8_t, PlainMonRecord::size> stored = plain.bytes;
    // Summed over the plain bytes, before encryption. It replaces whatever checksum `plain`
    // carries, and `plain` itself stays unchanged.
    const auto checksum = plain.computedChecksum();
    stored[PlainMonRecord::checksumOffset] = static_cast<std::uint8_t>(checksum);
    stored[PlainMonRecord::checksumOffset + 1] = static_cast<std::uint8_t>(checksum >> 8);
    const auto order = substructureOrder(encrypted ? plain.personality() : 0);
    const auto xorKey = key(plain, encrypted);
    // Mirrors the loop in decode: the same order and key, with source and destination exchanged.
    for (std::size_t position = 0; position < order.size(); ++position)
        copyXored(
            plain.substructure(order[position]), std::span(stored).subspan(storedOffset(position)), xorKey);
    return stored;
}

} // namespace prylfeatures
