#pragma once

// The player model's companions of subsystems that are not built yet, as the model calls them. Until their
// own implementations land, the model holds the unavailable ones (Unavailable.hpp): they do nothing and say
// so through isAvailable().

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorhost {

using Bytes = std::vector<std::uint8_t>;

// Game sound, behind the audio playback of the session.
class GameAudio {
public:
    virtual ~GameAudio() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Reads the game's text aloud.
class ReadAloudCompanion {
public:
    virtual ~ReadAloudCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void loadCartridge(const Bytes& rom, const std::string& title) = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;
    virtual void unload() = 0;
};

// Publishes the player's own position and draws the other players of the world.
class WorldPresenceCompanion {
public:
    virtual ~WorldPresenceCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void loadCartridge(const Bytes& rom, const std::string& romID) = 0;
    virtual void setFollowerEnabled(bool enabled) = 0;
    virtual void holdSampling() = 0;
    virtual void stop() = 0;
    virtual void resume() = 0;
    virtual void unload() = 0;
};

class WorldOverlayCompanion {
public:
    virtual ~WorldOverlayCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void loadCartridge(const Bytes& rom) = 0;
    virtual void setFollowers(bool enabled) = 0;
    virtual void stop() = 0;
    virtual void resume(std::uint64_t generation) = 0;
    virtual void unload() = 0;
};

// The meeting detector over the running game.
class MeetingCompanion {
public:
    virtual ~MeetingCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual void stop() = 0;
    virtual QCoro::Task<> start(Bytes rom, std::uint64_t expectedGeneration, std::string expectedROMID) = 0;
};

// The online save hub of the running game.
class SaveHubCompanion {
public:
    virtual ~SaveHubCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual bool isControllingGameplay() const = 0;
    virtual void retire() = 0;
    virtual QCoro::Task<bool> prepareForPlayback() = 0;
    virtual void invalidatePreparedTrade() = 0;
    virtual QCoro::Task<> prepareToReplaceCartridge() = 0;
};

// Ferry tickets and regional travel of the running game.
class FerryCompanion {
public:
    virtual ~FerryCompanion() = default;
    virtual bool isAvailable() const = 0;
    virtual bool requiresRegionalPolicy() const = 0;
    virtual QCoro::Task<> prepareRegionalPolicy() = 0;
    virtual void retireFerryTicketPresentation() = 0;
    virtual void invalidateRegionalAuthority(bool discard) = 0;
};

struct PlayerCompanions {
    std::unique_ptr<GameAudio> audio;
    std::unique_ptr<ReadAloudCompanion> readAloud;
    std::unique_ptr<WorldPresenceCompanion> worldPresence;
    std::unique_ptr<WorldOverlayCompanion> worldOverlay;
    std::unique_ptr<MeetingCompanion> meeting;
    std::unique_ptr<SaveHubCompanion> saveHub;
    std::unique_ptr<FerryCompanion> ferry;
};

} // namespace quorhost
