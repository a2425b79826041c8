#pragma once

#include "PrylCore/FrameSnapshot.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace sessiontest {

// A frame of the given identity with blank picture and memory.
inline prylcore::FrameSnapshot blankFrame(std::uint64_t generation, std::uint64_t sequence)
{
    prylcore::MemorySnapshot memory(std::vector<std::uint8_t>(262'144), std::vector<std::uint8_t>(32'768),
        std::make_shared<const std::vector<std::uint8_t>>(), {});
    return prylcore::FrameSnapshot(generation, sequence, static_cast<std::uint32_t>(sequence),
        std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount), memory, std::nullopt, std::nullopt,
        std::nullopt);
}

} // namespace sessiontest
