#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// The cartridge clock as the native bridge reports and restores it.
class CartridgeRTCState {
public:
    static constexpr std::int64_t maximumOffsetSeconds = 3'155'760'000; // 100 years of 365.25 days

    // Throws SaveError::invalidLayout for an offset outside ±maximumOffsetSeconds.
    CartridgeRTCState(std::int64_t offsetSeconds, std::uint8_t control);
    // Decodes a 16-byte clock block; throws SaveError::invalidLayout unless it is valid.
    static CartridgeRTCState decode(std::span<const std::uint8_t> encoded);

    std::int64_t offsetSeconds() const { return m_offsetSeconds; }
    std::uint8_t control() const { return m_control; }
    // The 16-byte clock block: "RTC1", the offset little-endian, the control byte, three zeros.
    std::array<std::uint8_t, 16> encoded() const;
    bool operator==(const CartridgeRTCState&) const = default;

private:
    std::int64_t m_offsetSeconds;
    std::uint8_t m_control;
};

// One captured battery save, identified by the SHA-256 of its bytes and clock block.
class BatterySaveImage {
public:
    static const std::set<std::size_t>& supportedByteCounts();
    // Exactly 40 bytes, each 0-9 or a-f.
    static bool validROMIdentity(std::string_view romSHA1);

    // Throws SaveError::invalidLayout for a bad identity or an unsupported size (empty bytes are
    // accepted only with a clock state).
    BatterySaveImage(
        std::string romSHA1, std::vector<std::uint8_t> bytes, std::optional<CartridgeRTCState> rtc);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    const std::optional<CartridgeRTCState>& rtc() const { return m_rtc; }
    const std::string& digest() const { return m_digest; }
    bool operator==(const BatterySaveImage&) const = default;

private:
    std::string m_romSHA1;
    std::vector<std::uint8_t> m_bytes;
    std::optional<CartridgeRTCState> m_rtc;
    std::string m_digest;
};

// A settled battery write waiting to be stored.
struct CompletedBatterySave {
    BatterySaveImage image;
    std::uint64_t sessionGeneration = 0;
    std::uint64_t frameSequence = 0; // 0 when the image did not come from a running frame
    std::optional<std::string> previousDigest; // the image this one was made from
};

struct LoadedBatterySave {
    BatterySaveImage image;
    bool recoveredBackup = false; // read from "previous.battery"
};

// The battery file format: magic, version (1 without, 2 with a clock block), payload length, ROM
// identity, digest, optional clock block, payload.
namespace BatteryEnvelope {

inline constexpr std::array<std::uint8_t, 8> magic { 'Q', 'U', 'O', 'R', 'B', 'A', 'T', 'T' };
inline constexpr std::size_t minimumFileSize = 120;
inline constexpr std::size_t maximumFileSize = 136 + 131'072;

std::vector<std::uint8_t> encode(const BatterySaveImage& image);
// Throws SaveError::invalidLayout for any file that is not a valid battery file of `romSHA1`.
BatterySaveImage decode(std::span<const std::uint8_t> data, std::string_view romSHA1);

} // namespace BatteryEnvelope

} // namespace prylruntime
