#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/OwnedPresenceReader.hpp"
#include "PrylFeatures/world/OwnedWorldSampler.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace prylfeatures {

// What a world session read from one frame.
struct WorldObservation {
    WorldCaptureIdentity identity;
    std::optional<prylworld::WorldFrameSnapshot> currentWorld;
    bool picturePhaseVerified = false;
    std::optional<prylworld::PrylPresence> freshPresence;
    bool isBusy = true;
    bool playerIsOnMap = false;
    bool isOnOverworldScreen = false;
    bool onIsolatedMap = false;
    bool questLogPlaying = false;
    bool hasReachedOverworld = false;
    // Given only once the overworld was reached and while the player's object is on the map.
    std::optional<std::string> runningGameLineage;
    std::optional<std::uint32_t> framesSinceBoot;
    // The 28 bytes of the current map header, read only with a presence.
    std::optional<std::vector<std::uint8_t>> mapHeader;
    std::vector<std::string> party;
    std::vector<std::string> partyDetails;
    std::optional<prylworld::FollowerAppearance> followerLead;

    const std::optional<prylworld::WorldFrameSnapshot>& overlayCandidate() const { return currentWorld; }

    // Whether this frame may be shown to other players as the saved game of `savedGameLineage`.
    bool canPublish(
        const WorldCapabilities& capabilities, const std::optional<std::string>& savedGameLineage) const;

    bool operator==(const WorldObservation&) const = default;
};

// Reads the player's own world state from the frames of one cartridge generation, in order. Observations
// are taken one at a time (any thread; a lock keeps them serial); `cartridge()` needs no lock.
class GameWorldSession {
public:
    GameWorldSession(
        const GameProfile& profile, std::string sha1, std::optional<std::span<const std::uint8_t>> romData);

    // The session of a cartridge image, built on the thread pool; nothing for an image without a profile
    // or when `stop` was requested before or during the build.
    static QCoro::Task<std::shared_ptr<GameWorldSession>> prepare(
        prylcore::CartridgeImage rom, std::stop_token stop = {});
    // The session of an image, built on the calling thread.
    static std::shared_ptr<GameWorldSession> build(const prylcore::CartridgeImage& rom);
    // The key of the game text layout an image reads with: the game code, followed by a version other
    // than 0 when a text layout has that key.
    static std::string layoutKey(const std::string& gameCode, std::uint8_t version);
    // The games, verified or added, whose sessions may publish and sync saves while playing.
    static std::set<std::string> supportedSessionROMs();

    const WorldCartridge& cartridge() const { return m_cartridge; }

    std::optional<WorldObservation> observe(const prylcore::FrameSnapshot& frame);
    std::optional<WorldObservation> observe(const prylcore::NativeMemoryCapture& capture);
    void forgetOwnParty();

    std::optional<std::uint64_t> generation() const;
    std::optional<std::uint64_t> sequence() const;
    std::optional<std::uint32_t> previousGameFrame() const;
    bool hasReachedOverworld() const;

private:
    GameWorldSession(const GameProfile& profile, std::string sha1,
        std::optional<std::span<const std::uint8_t>> romData, std::optional<OwnedWorldSampler> sampler);

    const WorldCartridge m_cartridge;
    const GameProfile m_profile;
    mutable std::mutex m_lock;
    std::optional<OwnedWorldSampler> m_sampler;
    OwnedPresenceReader m_presence;
    std::optional<std::uint64_t> m_generation;
    std::optional<std::uint64_t> m_sequence;
    std::optional<std::uint32_t> m_previousGameFrame;
    bool m_hasReachedOverworld = false;
};

} // namespace prylfeatures
