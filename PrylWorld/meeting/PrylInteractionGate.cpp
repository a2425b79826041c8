/*
 * Turns a stream of frames into a single meeting report by filtering each frame through ordered
 * stages. Stale frames are dropped first, then a new generation, a sequence gap or a map change
 * restarts the settling, then the A press is tracked, and only then are the free count and the
 * faced player looked at. A press that passes all stages becomes pending and must survive the
 * following frames.
 */
#include "PrylWorld/meeting/PrylInteractionGate.hpp"

#include <algorithm>

namespace prylworld {

namespace {

constexpr std::uint16_t keyA = 1;

} // namespace

std::optional<RemotePlayer> PrylInteractionGate::observe(const WorldFrameSnapshot& snapshot,
    const std::vector<RemotePlayer>& players, const std::optional<MapAtlas::Neighbourhood>& atlas,
    const std::set<WorldConfiguration::MapKey>& isolatedMaps, bool overlayAvailable,
    std::uint64_t frameGeneration, std::uint64_t frameSequence,
    const std::optional<std::string>& localPlayerID)
{
    const auto settleAgain = [this] {
        sawA = false;
        free = 0;
        pending.reset();
    };
    if (frameGeneration == 0 || frameSequence == 0) {
        reset();
        return std::nullopt;
    }
    if (generation != frameGeneration) {
        settleAgain();
        map.reset();
        presented = false;
        generation = frameGeneration;
    } else if (sequence) {
        if (frameSequence <= *sequence)
            return std::nullopt;
        // After sequence 10, frame 14 still continues the run, while frame 15 starts settling
        // again. A meeting already reported stays reported across gaps and map changes.
        if (frameSequence - *sequence > maximumSequenceGap)
            settleAgain();
    }
    sequence = frameSequence;
    const WorldConfiguration::MapKey frameMap { snapshot.mapGroup, snapshot.mapNum };
    if (map != frameMap) {
        settleAgain();
        map = frameMap;
    }
    if (presented)
        return std::nullopt;

    // Tracked before the free check, so a press that began while the overworld was busy is not
    // taken for a new one once it is free.
    bool aPress = false;
    if ((snapshot.newKeys & keyA) != 0) {
        aPress = !sawA;
        sawA = true;
    } else {
        sawA = false;
    }
    if (!overlayAvailable || !PrylInteraction::isFreeForMeeting(snapshot)) {
        free = 0;
        pending.reset();
        return std::nullopt;
    }
    const int previouslyFree = free;
    free = std::min(previouslyFree + 1, settleObservations + 1);

    auto faced = PrylInteraction::target(snapshot, players, atlas, isolatedMaps, localPlayerID);
    // The count excludes the current frame, so the eleventh free frame is the earliest that can
    // start a meeting.
    if (aPress && !pending && faced && previouslyFree >= settleObservations)
        pending = Pending { faced->id(), 0 };
    if (!pending)
        return std::nullopt;
    if (!faced || faced->id() != pending->id) {
        pending.reset();
        return std::nullopt;
    }
    // The pressing frame itself raises the count from 0 to 1. Three more frames bring it to 4, and
    // the fourth frame after the press reports the player.
    if (pending->observations + 1 > confirmObservations) {
        pending.reset();
        presented = true;
        return faced;
    }
    ++pending->observations;
    return std::nullopt;
}

} // namespace prylworld
