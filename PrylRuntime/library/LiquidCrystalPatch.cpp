/*
 * Derives one fixed game image from another. The entry point apply checks the base's size and
 * digest, then the patch's digest, runs applyIPS and returns the result only if its size and
 * digest match as well. applyIPS works on its own copy of the source and checks that each record
 * lies within the patch before reading it, so a failure at any step throws and leaves the inputs
 * untouched.
 */
#include "PrylRuntime/library/LiquidCrystalPatch.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <optional>

namespace prylruntime::LiquidCrystalPatch {
namespace {

constexpr std::uint32_t endMarker = 0x454F46; // "EOF"

[[noreturn]] void fail(Failure::Case errorCase)
{
    throw Failure(errorCase);
}

// Does no bounds check: callers make sure that `width` bytes remain at `at`. The bytes 01 00 00
// give 65,536.
std::size_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int width)
{
    std::size_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

const char* Failure::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::source:
        return "Import FireRed USA 1.0 to create Liquid Crystal. Your existing game files and saves are "
               "unchanged.";
    case Case::patch:
        return "The Liquid Crystal patch could not be verified. Reinstall the current Quor app and retry.";
    case Case::result:
        return "The patched game did not match Quor\u2019s supported Liquid Crystal version. No game was "
               "replaced.";
    }
    return "";
}

std::vector<std::uint8_t> applyIPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch)
{
    constexpr std::string_view header = "PATCH";
    // Eight bytes are the five of the header and the three of an end marker. The size test has to
    // come before the header comparison, which reads five bytes.
    if (source.size() > maximumSourceBytes || patch.size() < 8
        || !std::equal(header.begin(), header.end(), patch.begin()))
        fail(Failure::Case::patch);
    std::vector<std::uint8_t> output(source.begin(), source.end());
    std::size_t at = header.size();
    // Each record is checked to end within the patch before `at` moves past it, so this
    // subtraction cannot wrap.
    while (patch.size() - at >= 3) {
        const std::size_t offset = bigEndian(patch, at, 3);
        // The marker is also a possible offset, 4,542,278; it is taken as the end here, so no
        // record can start there.
        if (offset == endMarker) {
            const std::size_t following = patch.size() - at - 3;
            if (following == 0)
                return output;
            if (following != 3)
                fail(Failure::Case::patch);
            // Three bytes after the marker set the final length, which may cut the image or extend
            // it with zeros.
            const std::size_t finalLength = bigEndian(patch, at + 3, 3);
            if (finalLength == 0)
                fail(Failure::Case::patch);
            output.resize(finalLength, 0);
            return output;
        }
        if (at + 5 > patch.size())
            fail(Failure::Case::patch);
        const std::size_t size = bigEndian(patch, at + 3, 2);
        std::size_t length;
        std::size_t next;
        std::optional<std::uint8_t> fill;
        if (size > 0) {
            if (at + 5 + size > patch.size())
                fail(Failure::Case::patch);
            length = size;
            next = at + 5 + size;
        } else {
            // A size of zero marks a run: a two-byte length and one fill byte follow, eight bytes
            // in all. For example, 00 00 10 00 00 00 04 FF writes four FF bytes at offset 16.
            if (at + 8 > patch.size())
                fail(Failure::Case::patch);
            length = bigEndian(patch, at + 5, 2);
            if (length == 0)
                fail(Failure::Case::patch);
            fill = patch[at + 7];
            next = at + 8;
        }
        // A record may start past the current end, and the gap becomes zeros. Three-byte offsets
        // and two-byte lengths keep this growth below 16,842,751 bytes.
        if (output.size() < offset + length)
            output.resize(offset + length, 0);
        if (fill)
            std::fill_n(output.begin() + static_cast<std::ptrdiff_t>(offset), length, *fill);
        else
            std::copy_n(patch.begin() + static_cast<std::ptrdiff_t>(at + 5), length,
                output.begin() + static_cast<std::ptrdiff_t>(offset));
        // Records apply in patch order, so a later one overwrites an earlier one where they
        // overlap.
        at = next;
    }
    // Reached when fewer than three bytes remain and no end marker was met.
    fail(Failure::Case::patch);
}

std::vector<std::uint8_t> apply(std::span<const std::uint8_t> base, std::span<const std::uint8_t> patch)
{
    // Comparing the size first spares hashing an image that cannot match.
    if (base.size() != imageBytes || platform::sha1Hex(base) != sourceSHA1)
        fail(Failure::Case::source);
    if (platform::sha256Hex(patch) != patchSHA256)
        fail(Failure::Case::patch);
    std::vector<std::uint8_t> result = applyIPS(base, patch);
    // Needed even after both digests match, as applyIPS accepts patches that change the image's
    // length.
    if (result.size() != imageBytes || platform::sha1Hex(result) != targetSHA1)
        fail(Failure::Case::result);
    return result;
}

} // namespace prylruntime::LiquidCrystalPatch
