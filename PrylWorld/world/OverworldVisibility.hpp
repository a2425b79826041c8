#pragma once

#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <string>
#include <variant>

// The one rule that decides whether other players may be drawn and met in a frame.
namespace prylworld::OverworldVisibility {

struct Hidden {
    // A diagnostic for callers; only hidden or visible drives behaviour.
    std::string reason;
    bool operator==(const Hidden&) const = default;
};
struct Visible {
    bool operator==(const Visible&) const = default;
};
using Verdict = std::variant<Hidden, Visible>;

Verdict decide(const WorldFrameSnapshot& snapshot);

} // namespace prylworld::OverworldVisibility
