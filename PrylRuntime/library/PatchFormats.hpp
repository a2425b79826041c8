#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>
#include <vector>

namespace prylruntime {

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), as UPS and BPS patches record it and zlib
// computes it.
namespace CRC32 {
std::uint32_t checksum(std::span<const std::uint8_t> bytes);
// The CRC-32 of the bytes `crc` was taken over followed by `bytes`.
std::uint32_t extend(std::uint32_t crc, std::span<const std::uint8_t> bytes);
} // namespace CRC32

// Strict UPS and BPS appliers: a patch that does not fit its format, the limits or its own checksums
// is refused whole, never applied in part. Pure functions; any thread may call them.
namespace PatchFormats {

inline constexpr std::uint64_t maximumImageBytes = 67'108'864; // 64 MiB

class Malformed : public std::exception {
public:
    enum class Case { header, truncated, bounds, sourceCRC, targetCRC, patchCRC, size };

    explicit Malformed(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const Malformed& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// A read position over one UPS or BPS patch, whose last 12 bytes are the footer of three CRC-32s.
class Reader {
public:
    // Checks the size, the magic and the patch's own CRC-32; starts reading after the magic.
    Reader(std::span<const std::uint8_t> patch, std::string_view magic);

    // The unsigned 32-bit little-endian value at `at`.
    std::uint32_t crc(std::size_t at) const;
    // One variable-length number; throws truncated or size.
    std::uint64_t number();
    // The position where the footer begins.
    std::size_t footer() const { return p.size() - 12; }
    bool atFooter() const { return at >= footer(); }

    std::span<const std::uint8_t> p;
    std::size_t at;
};

std::vector<std::uint8_t> applyUPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch);
std::vector<std::uint8_t> applyBPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch);

} // namespace PatchFormats

} // namespace prylruntime
