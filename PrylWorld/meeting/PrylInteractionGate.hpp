#pragma once

#include "PrylWorld/meeting/PrylInteraction.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylworld {

// Watches the frames of a running game and reports a meeting once: after the overworld has been free
// for `settleObservations` frames, A is newly pressed at another player, and that player stays on the
// faced tile for `confirmObservations` more frames. Silent after that until reset.
// A value owned by the meeting controller on the main thread.
struct PrylInteractionGate {
    static constexpr int settleObservations = 10;
    static constexpr int confirmObservations = 4;
    static constexpr std::uint64_t maximumSequenceGap = 4;

    struct Pending {
        std::string id;
        int observations = 0;
        bool operator==(const Pending&) const = default;
    };

    // The cartridge generation of the observed frames.
    std::optional<std::uint64_t> generation;
    // The sequence number of the last accepted frame.
    std::optional<std::uint64_t> sequence;
    std::optional<WorldConfiguration::MapKey> map;
    // A was newly pressed in the last frame that reached the A check.
    bool sawA = false;
    // Consecutive accepted frames free for meeting, capped at settleObservations + 1.
    int free = 0;
    // The player A was pressed at, and for how many frames it has stayed in front.
    std::optional<Pending> pending;
    // A meeting has been reported since the last reset.
    bool presented = false;

    void reset() { *this = PrylInteractionGate {}; }
    // The player met, exactly once per meeting. A zero generation or sequence resets the gate; a repeated
    // or older sequence changes nothing.
    std::optional<RemotePlayer> observe(const WorldFrameSnapshot& snapshot,
        const std::vector<RemotePlayer>& players, const std::optional<MapAtlas::Neighbourhood>& atlas,
        const std::set<WorldConfiguration::MapKey>& isolatedMaps, bool overlayAvailable,
        std::uint64_t generation, std::uint64_t sequence, const std::optional<std::string>& localPlayerID);

    bool operator==(const PrylInteractionGate&) const = default;
};

} // namespace prylworld
