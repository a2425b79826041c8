#pragma once

#include <optional>

namespace prylfeatures {

// A nuzlocke driver's answer to one native event, handed back to the running game.
struct NuzlockeNativeDecision {
    // For a wild encounter's start only: whether the encounter may be caught.
    std::optional<bool> captureAllowed;
    // The game must be saved after this event.
    bool requestSave = false;
    // The run has ended with this event.
    bool runEnded = false;

    bool operator==(const NuzlockeNativeDecision&) const = default;
};

} // namespace prylfeatures
