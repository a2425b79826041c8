#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace prylfeatures {

// What the boot, title and menu drivers read first on every call: the main callbacks, the palette fade
// and the 16 tasks, all guarded.
struct MainScreen {
    static constexpr std::size_t taskBytes = 40;

    std::uint32_t callback1;
    std::uint32_t callback2;
    bool fading;
    std::vector<std::uint8_t> tasks;

    MainScreen(RecordingReader& reads, const GameProfile& profile)
    {
        const auto main = reads.bytes(profile.main.base, 8);
        callback1 = wordAt(main, 0);
        callback2 = wordAt(main, 4);
        fading = (reads.byte(profile.world.paletteFadeActive) & 0x80) != 0;
        tasks = reads.bytes(profile.world.tasks, 640);
    }
    // The offsets of the active tasks running a function of `functions`, in table order.
    std::vector<std::size_t> tasksOf(const std::set<profile::Address>& functions) const
    {
        std::vector<std::size_t> found;
        for (std::size_t at = 0; at < tasks.size(); at += taskBytes) {
            if (tasks[at + 4] != 0 && functions.contains(functionAt(at)))
                found.push_back(at);
        }
        return found;
    }
    // The offset of the one active task running a function of `functions`; none when not exactly one.
    std::optional<std::size_t> onlyTaskOf(const std::set<profile::Address>& functions) const
    {
        const auto found = tasksOf(functions);
        if (found.size() != 1)
            return std::nullopt;
        return found.front();
    }
    std::uint32_t functionAt(std::size_t at) const { return wordAt(tasks, at); }
    std::uint16_t data(std::size_t at, std::size_t word) const { return halfAt(tasks, at + 8 + 2 * word); }
};

} // namespace prylfeatures
