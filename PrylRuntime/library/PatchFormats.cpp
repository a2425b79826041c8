#include "PrylRuntime/library/PatchFormats.hpp"

#include <zlib.h>

#include <algorithm>

namespace prylruntime {

namespace CRC32 {

std::uint32_t checksum(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

} // namespace CRC32

namespace PatchFormats {
namespace {

using Case = Malformed::Case;

[[noreturn]] void fail(Case errorCase)
{
    throw Malformed(errorCase);
}

// The signed change a BPS copy number encodes: odd numbers move back.
std::int64_t signedChange(std::uint64_t number)
{
    const auto magnitude = static_cast<std::int64_t>(number >> 1);
    return (number & 1) ? -magnitude : magnitude;
}

// The source must be the image the patch was made from.
void requireSource(const Reader& reader, std::span<const std::uint8_t> source, std::uint64_t sourceSize)
{
    if (source.size() != sourceSize || CRC32::checksum(source) != reader.crc(reader.p.size() - 12))
        fail(Case::sourceCRC);
}

void requireTarget(const Reader& reader, std::span<const std::uint8_t> target)
{
    if (CRC32::checksum(target) != reader.crc(reader.p.size() - 8))
        fail(Case::targetCRC);
}

} // namespace

const char* Malformed::what() const noexcept
{
    switch (m_case) {
    case Case::header:
        return "The patch is too short or has the wrong magic";
    case Case::truncated:
        return "The patch ends inside a number or data";
    case Case::bounds:
        return "The patch reaches outside its images";
    case Case::sourceCRC:
        return "The patch is for another source image";
    case Case::targetCRC:
        return "The patched image does not match the patch's checksum";
    case Case::patchCRC:
        return "The patch is damaged";
    case Case::size:
        return "The patch names a size beyond its limits";
    }
    return "Malformed patch";
}

Reader::Reader(std::span<const std::uint8_t> patch, std::string_view magic)
    : p(patch)
    , at(4)
{
    if (p.size() < 16 || !std::equal(magic.begin(), magic.end(), p.begin()))
        fail(Case::header);
    if (CRC32::checksum(p.first(p.size() - 4)) != crc(p.size() - 4))
        fail(Case::patchCRC);
}

std::uint32_t Reader::crc(std::size_t offset) const
{
    return static_cast<std::uint32_t>(p[offset]) | static_cast<std::uint32_t>(p[offset + 1]) << 8
        | static_cast<std::uint32_t>(p[offset + 2]) << 16 | static_cast<std::uint32_t>(p[offset + 3]) << 24;
}

std::uint64_t Reader::number()
{
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (int count = 1;; ++count) {
        if (atFooter())
            fail(Case::truncated);
        const std::uint8_t byte = p[at++];
        value += (byte & 0x7F) * shift;
        if (byte & 0x80)
            break;
        if (count == 5)
            fail(Case::size);
        shift *= 128;
        value += shift;
    }
    if (value >= (std::uint64_t { 1 } << 32))
        fail(Case::size);
    return value;
}

std::vector<std::uint8_t> applyUPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch)
{
    Reader reader(patch, "UPS1");
    const std::uint64_t sourceSize = reader.number();
    const std::uint64_t targetSize = reader.number();
    if (sourceSize > maximumImageBytes || targetSize > maximumImageBytes)
        fail(Case::size);
    requireSource(reader, source, sourceSize);

    std::vector<std::uint8_t> target(targetSize, 0);
    std::copy_n(source.begin(), std::min(sourceSize, targetSize), target.begin());
    std::uint64_t output = 0;
    while (!reader.atFooter()) {
        const std::uint64_t skip = reader.number();
        if (output + skip > maximumImageBytes)
            fail(Case::bounds);
        output += skip;
        for (;;) {
            if (reader.atFooter())
                fail(Case::truncated);
            const std::uint8_t byte = reader.p[reader.at++];
            if (output < targetSize)
                target[output] ^= byte;
            ++output;
            if (byte == 0)
                break;
        }
    }
    requireTarget(reader, target);
    return target;
}

std::vector<std::uint8_t> applyBPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch)
{
    Reader reader(patch, "BPS1");
    const std::uint64_t sourceSize = reader.number();
    const std::uint64_t targetSize = reader.number();
    const std::uint64_t metadataSize = reader.number();
    if (sourceSize > maximumImageBytes || targetSize > maximumImageBytes || metadataSize > patch.size())
        fail(Case::size);
    requireSource(reader, source, sourceSize);
    if (reader.at + metadataSize >= reader.footer())
        fail(Case::truncated);
    reader.at += metadataSize;

    std::vector<std::uint8_t> target(targetSize, 0);
    std::uint64_t output = 0;
    std::int64_t sourceRelative = 0;
    std::int64_t targetRelative = 0;
    const auto signedSourceSize = static_cast<std::int64_t>(sourceSize);
    while (!reader.atFooter()) {
        const std::uint64_t action = reader.number();
        const std::uint64_t length = (action >> 2) + 1;
        if (length > targetSize - output)
            fail(Case::bounds);
        switch (action & 3) {
        case 0:
            if (output + length > sourceSize)
                fail(Case::bounds);
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(output), length,
                target.begin() + static_cast<std::ptrdiff_t>(output));
            break;
        case 1:
            if (length > reader.footer() - reader.at)
                fail(Case::truncated);
            std::copy_n(reader.p.begin() + static_cast<std::ptrdiff_t>(reader.at), length,
                target.begin() + static_cast<std::ptrdiff_t>(output));
            reader.at += length;
            break;
        case 2: {
            sourceRelative += signedChange(reader.number());
            if (sourceRelative < 0 || sourceRelative > signedSourceSize - static_cast<std::int64_t>(length))
                fail(Case::bounds);
            std::copy_n(source.begin() + sourceRelative, length,
                target.begin() + static_cast<std::ptrdiff_t>(output));
            sourceRelative += static_cast<std::int64_t>(length);
            break;
        }
        default: {
            targetRelative += signedChange(reader.number());
            if (targetRelative < 0 || targetRelative >= static_cast<std::int64_t>(output))
                fail(Case::bounds);
            // Byte by byte: a copy may repeat what it has just written.
            for (std::uint64_t i = 0; i < length; ++i)
                target[output + i] = target[static_cast<std::size_t>(targetRelative) + i];
            targetRelative += static_cast<std::int64_t>(length);
            break;
        }
        }
        output += length;
    }
    if (output != targetSize)
        fail(Case::targetCRC);
    requireTarget(reader, target);
    return target;
}

} // namespace PatchFormats

} // namespace prylruntime
