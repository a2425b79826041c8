#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>

namespace prylfeatures {

// The global event script context of the FireRed engine, read whole so that every field guards the input.
struct IntroScriptContext {
    static constexpr std::int64_t byteCount = 92;
    static constexpr std::uint8_t maximumDepth = 20;
    static constexpr std::uint8_t waitingInNative = 2;

    std::uint8_t depth = 0;
    std::uint8_t mode = 0;
    std::uint32_t native = 0;
    std::uint32_t position = 0;
    // The return position on top of the call stack; 0 at depth 0.
    std::uint32_t caller = 0;

    // Throws FireRedContinueError.unknownState for a depth above 20 or a mode above 2.
    IntroScriptContext(RecordingReader& reads, profile::Address at)
    {
        const auto context = reads.bytes(at, byteCount);
        depth = context[0];
        mode = context[1];
        require(depth <= maximumDepth && mode <= waitingInNative, FireRedContinueError::Case::unknownState);
        native = wordAt(context, 4);
        position = wordAt(context, 8);
        caller = depth == 0 ? 0 : wordAt(context, 8 + 4 * static_cast<std::size_t>(depth));
    }
};

} // namespace prylfeatures
