#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace prylruntime {

// Where a game keeps what the in-game save tracker reads: bus addresses of its RAM and the Thumb
// addresses (odd) of its save dialog's functions.
struct SaveCompletionSymbols {
    std::uint32_t tasks;
    std::uint32_t scriptTask;
    std::uint32_t inputTask;
    std::uint32_t menuCallback;
    std::uint32_t running;
    std::uint32_t step;
    std::uint32_t counter;
    std::uint32_t savingMessage;
    std::uint32_t doSave;
    std::uint32_t attemptStatus;
    std::uint32_t damage;
    std::uint32_t block2Pointer;
    std::uint32_t block2Base;
    std::vector<std::uint32_t> prompts;
    std::vector<std::uint32_t> successes;

    bool isPrompt(std::uint32_t function) const
    {
        return std::ranges::find(prompts, function) != prompts.end();
    }
    bool isSuccess(std::uint32_t function) const
    {
        return std::ranges::find(successes, function) != successes.end();
    }

    // The symbols of the game whose ROM SHA-1 is `romSHA1`; FireRed's for a game of that family.
    static const SaveCompletionSymbols& forROM(std::string_view romSHA1);
};

} // namespace prylruntime
