/*
 * Builds patches in memory by appending to a byte vector: a magic, the format's numbers and data,
 * then its ending. UPS and BPS share the variable-length numbers and a twelve-byte footer of three
 * checksums, while IPS uses fixed-width fields and has no checksum. One writer for each format
 * takes whole images or records, and the BPS builder also accepts single actions without checking
 * them, so a test can write a patch that is invalid but correctly sealed.
 */
#pragma once

#include "PrylRuntime/library/PatchFormats.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Writers of UPS, BPS and IPS patches, so tests and benchmarks can make patches of their own.
namespace patchbuilders {

using Bytes = std::vector<std::uint8_t>;

// Writes seven bits at a time, lowest first, with the high bit marking the last byte. Taking one
// off the remainder after each continued byte gives every value a single encoding. For 300 the low
// bits are 44 and the remainder 2 becomes 1, so the bytes are 0x2C 0x81, and a reader gets 44 + (1
// + 1) × 128.
inline void appendNumber(Bytes& out, std::uint64_t value)
{
    for (;;) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            out.push_back(low | 0x80);
            return;
        }
        out.push_back(low);
        --value;
    }
}

// Lowest byte first: 0x11223344 becomes 44 33 22 11.
inline void appendU32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes begin(std::string_view magic)
{
    return Bytes(magic.begin(), magic.end());
}

// Appends the footer: the given source and target CRC-32s, then the patch's own.
inline Bytes finish(Bytes body, std::uint32_t sourceCRC, std::uint32_t targetCRC)
{
    appendU32(body, sourceCRC);
    appendU32(body, targetCRC);
    // The last checksum covers the body and both checksums before it, so it has to be computed
    // after they are appended.
    appendU32(body, prylruntime::CRC32::checksum(body));
    return body;
}

inline std::uint32_t crc(std::span<const std::uint8_t> bytes)
{
    return prylruntime::CRC32::checksum(bytes);
}

inline Bytes upsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target)
{
    Bytes patch = begin("UPS1");
    appendNumber(patch, source.size());
    appendNumber(patch, target.size());
    // Past the end of the source its bytes count as zero. The index must lie inside the target,
    // which is not checked here.
    auto difference = [&](std::size_t i) {
        return static_cast<std::uint8_t>((i < source.size() ? source[i] : 0) ^ target[i]);
    };
    std::size_t written = 0;
    for (std::size_t i = 0; i < target.size();) {
        if (difference(i) == 0) {
            ++i;
            continue;
        }
        // The skip counts from the position after the previous hunk's terminator, not from its
        // last changed byte.
        appendNumber(patch, i - written);
        for (; i < target.size() && difference(i) != 0; ++i)
            patch.push_back(difference(i));
        patch.push_back(0);
        // The zero terminator also stands for one unchanged byte, so the position moves past it.
        // With source 1 2 3 4 and target 1 9 3 4, the hunk is skip 1, XOR 0x0B, zero, and the next
        // skip counts from 3.
        written = ++i;
    }
    return finish(std::move(patch), crc(source), crc(target));
}

// A BPS patch spelled out action by action.
class BpsBuilder {
public:
    BpsBuilder(std::size_t sourceSize, std::size_t targetSize, std::string_view metadata = {})
        : m_patch(begin("BPS1"))
    {
        appendNumber(m_patch, sourceSize);
        appendNumber(m_patch, targetSize);
        appendNumber(m_patch, metadata.size());
        m_patch.insert(m_patch.end(), metadata.begin(), metadata.end());
    }
    BpsBuilder& sourceRead(std::uint64_t length) { return action(0, length); }
    BpsBuilder& targetRead(std::span<const std::uint8_t> bytes)
    {
        action(1, bytes.size());
        m_patch.insert(m_patch.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // `change` moves the relative offset before copying: negative moves back.
    BpsBuilder& sourceCopy(std::uint64_t length, std::int64_t change) { return copy(2, length, change); }
    BpsBuilder& targetCopy(std::uint64_t length, std::int64_t change) { return copy(3, length, change); }
    // Appends any number in the variable-length form, so an action can be announced without its
    // data; numbers below 128 take one byte.
    BpsBuilder& raw(std::uint64_t number)
    {
        appendNumber(m_patch, number);
        return *this;
    }
    Bytes finish(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) const
    {
        // The images supply checksums only, while the sizes stay as the constructor got them. The
        // builder's own bytes are copied and remain unsealed.
        return patchbuilders::finish(m_patch, crc(source), crc(target));
    }

private:
    BpsBuilder& action(std::uint64_t kind, std::uint64_t length)
    {
        // The length must be at least 1, as it is stored less one above the two kind bits: a
        // source read of 5 becomes 4 << 2, or 16.
        appendNumber(m_patch, ((length - 1) << 2) | kind);
        return *this;
    }
    BpsBuilder& copy(std::uint64_t kind, std::uint64_t length, std::int64_t change)
    {
        action(kind, length);
        const std::uint64_t magnitude = static_cast<std::uint64_t>(change < 0 ? -change : change);
        // The lowest bit holds the sign, so a move of -2 becomes 2 << 1 | 1, or 5.
        appendNumber(m_patch, magnitude << 1 | (change < 0 ? 1 : 0));
        return *this;
    }
    Bytes m_patch;
};

// Unchanged runs become source reads, changed runs target reads.
inline Bytes bpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target)
{
    BpsBuilder builder(source.size(), target.size());
    auto same = [&](std::size_t i) { return i < source.size() && source[i] == target[i]; };
    for (std::size_t i = 0; i < target.size();) {
        std::size_t end = i;
        const bool unchanged = same(i);
        // The first pass always matches, so a run has at least one byte and the outer loop
        // advances. A source read carries no offset, which is why bytes are compared at equal
        // positions.
        while (end < target.size() && same(end) == unchanged)
            ++end;
        if (unchanged)
            builder.sourceRead(end - i);
        else
            builder.targetRead(target.subspan(i, end - i));
        i = end;
    }
    return builder.finish(source, target);
}

// IPS records: (offset, data) pairs written as plain records, then "EOF" and an optional final length.
inline Bytes ipsPatch(const std::vector<std::pair<std::uint32_t, Bytes>>& records,
    std::optional<std::uint32_t> finalLength = {})
{
    Bytes patch = begin("PATCH");
    // Writes the highest byte first and drops bits beyond the width, so offsets must fit in 24
    // bits and data sizes in 16.
    auto bigEndian = [&](std::uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            patch.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (const auto& [offset, data] : records) {
        bigEndian(offset, 3);
        bigEndian(static_cast<std::uint32_t>(data.size()), 2);
        patch.insert(patch.end(), data.begin(), data.end());
    }
    patch.insert(patch.end(), { 'E', 'O', 'F' });
    if (finalLength)
        bigEndian(*finalLength, 3);
    return patch;
}

} // namespace patchbuilders
