#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/world/ProvenSavedWorldIdentity.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// Publishes the player's own presence: samples the frames the display shows, one at a time, through the
// world session of the loaded cartridge, and hands the position to the service hub's presence controller
// while it holds the proven identity of the saved game the cartridge plays and the running game's lineage
// equals it. Work that a change made stale is dropped, never cancelled. Main thread only.
class WorldPresenceController final : public WorldPresenceCompanion {
public:
    using Cartridge = WorldPresenceCartridge;

    // What one frame yielded.
    struct Sample {
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
        std::optional<prylworld::WorldFrameSnapshot> currentWorld;
        // Whether the frame may be published for the lineage asked.
        bool savedGameGatePassed = false;
        std::optional<prylworld::PrylPresence> freshPresence;
        bool busy = true;
        std::vector<std::string> party;
        std::vector<std::string> partyDetails;
        std::optional<prylworld::FollowerAppearance> followerLead;
    };

    // The world reader of one cartridge.
    struct Prepared {
        std::string romID;
        // Whether the cartridge may take part in presence at all.
        bool supportsSession = false;
        std::function<QCoro::Task<std::optional<Sample>>(prylcore::FrameSnapshot, std::optional<std::string>)>
            sample;
    };
    using Prepare = std::function<QCoro::Task<std::optional<Prepared>>(prylcore::CartridgeImage rom)>;

    WorldPresenceController(std::shared_ptr<prylservices::ServicePresenceController> presence,
        std::function<void(bool)> setPlaybackActive, Prepare prepare = prepareWorld);
    ~WorldPresenceController() override;

    // The world reader of a cartridge image through its world session.
    static QCoro::Task<std::optional<Prepared>> prepareWorld(prylcore::CartridgeImage rom);

    bool isAvailable() const override { return true; }
    Cartridge loadCartridge(const prylcore::CartridgeImage& rom, const std::string& romID) override;
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
        const Cartridge& loaded, std::optional<std::uint64_t> generation,
        bool preservingSaveSession) override;
    // Waits for the world reader, then binds presence to the cartridge and generation. Throws
    // EmulatorError(notLoaded) when the load, its proven identity or the work changed meanwhile, or when
    // the cartridge cannot take part in presence.
    QCoro::Task<> connectSavedCartridge(Cartridge loaded, std::uint64_t generation) override;
    void observe(const prylcore::FrameSnapshot& frame) override;
    void resume() override;
    void holdSampling() override;
    void stop() override;
    void unload() override;
    void serviceWillChange() override;
    void setServiceAvailable(bool available) override;
    void setFollowerEnabled(bool enabled) override;

    const std::optional<ProvenSavedWorldIdentity>& provenIdentity() const override { return m_savedIdentity; }
    // The overworld of the last sampled frame, and that frame's sequence.
    const std::optional<prylworld::WorldFrameSnapshot>& currentWorldCandidate() const override
    {
        return m_currentWorldCandidate;
    }
    std::optional<std::uint64_t> candidateSequence() const override { return m_candidateSequence; }
    const std::optional<Cartridge>& cartridge() const { return m_cartridge; }
    std::optional<std::uint64_t> lastSequence() const { return m_lastSequence; }
    bool hasReader() const { return m_reader.has_value(); }
    bool isPreparing() const { return m_preparing; }
    bool isReading() const { return m_reading; }
    // What was last handed to the presence controller, kept while it stands.
    std::optional<prylworld::PrylPresence> lastPublished() const;
    const std::optional<prylworld::PrylPresence>& heldPresence() const { return m_heldPresence; }

private:
    struct Published {
        prylworld::PrylPresence value;
        prylservices::ServicePresenceContext context;
    };
    struct Preparation {
        Cartridge cartridge;
        prylcore::CartridgeImage rom;
    };
    // What a memory read noted when it started.
    struct Read {
        std::uint64_t workRevision;
        Cartridge cartridge;
        std::optional<ProvenSavedWorldIdentity> identity;
        Prepared reader;
        prylcore::FrameSnapshot frame;
    };

    void resetCartridge();
    // Follows the loaded cartridge into the game life `generation` when it is a later one (`unproven`: with
    // no saved game proven for it yet); false for an earlier life, whose work is stale.
    bool followGeneration(std::uint64_t generation, bool unproven);
    void beginPreparation();
    QCoro::Task<> prepareLoad(Preparation preparation);
    void invalidateWork(bool preservePublication);
    void beginMemoryRead();
    QCoro::Task<> readMemory(Read read);
    bool isCurrent(const Read& read) const;
    void publishSample(const Sample& sample, const prylservices::ServicePresenceContext& context);
    prylservices::PresencePosition position(const prylworld::PrylPresence& presence) const;
    void checkConnection(const Cartridge& loaded, const std::optional<ProvenSavedWorldIdentity>& identity,
        std::uint64_t workRevision) const;

    std::shared_ptr<prylservices::ServicePresenceController> m_presence;
    std::function<void(bool)> m_setPlaybackActive;
    Prepare m_prepare;
    bool m_active = false;
    bool m_serviceAvailable = false;
    std::optional<Cartridge> m_cartridge;
    // The loaded cartridge's image, which a later game life's reader is prepared from.
    std::optional<prylcore::CartridgeImage> m_rom;
    std::uint64_t m_cartridgeRevision = 0;
    std::uint64_t m_workRevision = 0;
    std::optional<std::uint64_t> m_cartridgeGeneration;
    std::optional<std::uint64_t> m_lastSequence;
    std::optional<ProvenSavedWorldIdentity> m_savedIdentity;
    std::optional<ProvenSavedWorldIdentity> m_lastProvenIdentity;
    std::optional<Preparation> m_pendingPreparation;
    bool m_preparing = false;
    std::optional<Prepared> m_reader;
    bool m_reading = false;
    std::optional<prylcore::FrameSnapshot> m_pendingFrame;
    std::optional<prylworld::PrylPresence> m_heldPresence;
    bool m_followerEnabled = false;
    std::optional<Published> m_lastPublished;
    std::optional<prylworld::WorldFrameSnapshot> m_currentWorldCandidate;
    std::optional<std::uint64_t> m_candidateSequence;
    // The tasks hold the controller weakly through this token.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace quorhost
