#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

namespace veskcore {

// A span of cartridge code or data that a policy hooks or patches, with the SHA-1 it must have. A span
// whose digest has not been taken from the cartridge yet never matches, so the policy stays off there.
struct CheckedSpan {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::optional<RomDigest> digest;
};

// Whether every span lies inside the ROM as loaded and has its digest.
bool checkedSpansMatch(const VeskCore& handle, std::span<const CheckedSpan> spans);

} // namespace veskcore
