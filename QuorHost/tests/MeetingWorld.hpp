#pragma once

// A meeting scene for the meeting detector's tests: the local player on map 3.4 at map tile (10, 20)
// facing south, and remote players placed by grid tile (map tile plus 7), so the faced tile is (17, 28).

#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylCore/GBAMemoryRegion.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorhost::testing {

inline const std::string meetingROM(40, 'b');
inline const std::string savedLineage = "0a0b0c0d";
inline constexpr std::uint64_t meetingGeneration = 3;

inline prylservices::ServicePresenceContext meetingPresence()
{
    prylservices::ServicePresenceContext context;
    context.romID = meetingROM;
    context.emulationGeneration = meetingGeneration;
    context.connectionGeneration = 1;
    context.session = { 1, meetingROM, "me", 0 };
    return context;
}

inline prylservices::PresencePeer meetingPeer(std::string id, std::int64_t x, std::int64_t y)
{
    prylservices::PresencePeer peer { std::move(id), "MISTY", meetingROM, {}, false, std::nullopt };
    peer.position.inOverworld = true;
    peer.position.facing = 2;
    peer.position.mapGroup = 3;
    peer.position.mapNum = 4;
    peer.position.x = x;
    peer.position.y = y;
    return peer;
}

inline prylservices::ServiceWorldRoster meetingRoster(std::vector<prylservices::PresencePeer> peers)
{
    prylservices::ServicePresenceSnapshot snapshot;
    snapshot.context = meetingPresence();
    snapshot.status = prylservices::PresenceStatus::connected;
    snapshot.hasReceivedRoster = true;
    snapshot.peers = std::move(peers);
    return *prylservices::ServiceWorldRoster::make(snapshot, meetingPresence());
}

inline PrylInteractionContext meetingContext(
    const QUuid& token, std::vector<prylservices::PresencePeer> peers, std::uint64_t overlayScope = 5)
{
    return { token, meetingRoster(std::move(peers)), savedLineage, overlayScope };
}

// The overworld free for a meeting, A not pressed.
inline prylworld::WorldFrameSnapshot calmWorld()
{
    prylworld::WorldFrameSnapshot snapshot;
    snapshot.complete = true;
    snapshot.saveBlockValid = true;
    snapshot.isOverworld = true;
    snapshot.playerPalette = std::vector<std::uint32_t>(16, 0xFF102030);
    snapshot.mapGroup = 3;
    snapshot.mapNum = 4;
    snapshot.playerX = 10;
    snapshot.playerY = 20;
    snapshot.playerFacing = 1;
    return snapshot;
}

inline prylworld::WorldFrameSnapshot pressingA(prylworld::WorldFrameSnapshot snapshot)
{
    snapshot.newKeys = 1;
    return snapshot;
}

inline prylfeatures::WorldCapabilities meetingCapabilities()
{
    prylfeatures::WorldCapabilities capabilities;
    capabilities.presenceReader = capabilities.overlay = capabilities.session = capabilities.interaction
        = capabilities.inPlaySaveSync = true;
    return capabilities;
}

// What the world session reads from a frame of the saved game showing `world`.
inline prylfeatures::WorldObservation savedGameObservation(
    std::uint64_t sequence, std::optional<prylworld::WorldFrameSnapshot> world)
{
    prylfeatures::WorldObservation observation;
    observation.identity = { meetingGeneration, sequence, static_cast<std::uint32_t>(sequence) };
    observation.currentWorld = std::move(world);
    observation.hasReachedOverworld = true;
    observation.playerIsOnMap = true;
    observation.isOnOverworldScreen = true;
    observation.runningGameLineage = savedLineage;
    return observation;
}

inline prylcore::NativeMemoryCapture meetingCapture(std::uint64_t sequence)
{
    using prylcore::GBAMemoryRegion;
    const auto bytes = [](GBAMemoryRegion region) {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(prylcore::maximumByteCount(region)));
    };
    return { meetingGeneration, sequence, static_cast<std::uint32_t>(sequence),
        prylcore::MemorySnapshot(bytes(GBAMemoryRegion::ewram), bytes(GBAMemoryRegion::iwram), nullptr,
            bytes(GBAMemoryRegion::palette)),
        true };
}

// The meeting detector's world reader over scripted frames: each capture reads as the saved game showing
// `worlds` at its sequence; what it sampled is kept, in order, with the trips it took.
struct ScriptedSampling {
    std::map<std::uint64_t, prylworld::WorldFrameSnapshot> worlds;
    std::vector<std::uint64_t> sequences;
    int trips = 0;

    // Each call completes without suspending, so nothing of it outlives the reader that made it.
    auto reader()
    {
        return [this](std::vector<prylcore::NativeMemoryCapture> captures)
                   -> QCoro::Task<std::vector<std::optional<prylfeatures::WorldObservation>>> {
            ++trips;
            std::vector<std::optional<prylfeatures::WorldObservation>> observations;
            for (const auto& capture : captures) {
                sequences.push_back(capture.sequence);
                observations.push_back(savedGameObservation(capture.sequence, worlds.at(capture.sequence)));
            }
            co_return observations;
        };
    }
};

} // namespace quorhost::testing
