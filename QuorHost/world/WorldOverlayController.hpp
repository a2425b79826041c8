#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/world/ProvenSavedWorldIdentity.hpp"
#include "QuorHost/world/WorldOverlayState.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"
#include "PrylCore/PresentationPacket.hpp"
#include "PrylServices/ServicePresenceController.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace prylfeatures {
class GameWorldRenderSession;
}

namespace quorhost {

// The extended canvas's pin insets, read by the render operations for every frame.
class CanvasPinInsetsBox {
public:
    prylcore::ExtendedViewPinInsets insets() const
    {
        const std::lock_guard guard(m_lock);
        return m_insets;
    }
    void store(const prylcore::ExtendedViewPinInsets& insets)
    {
        const std::lock_guard guard(m_lock);
        m_insets = insets;
    }

private:
    mutable std::mutex m_lock;
    prylcore::ExtendedViewPinInsets m_insets;
};

// Decides what may be drawn over the running game: which prepared render session, for which cartridge
// and generation, under which proven saved game, which remote players and which local extras. Each
// decision is published into the shared overlay state; whatever makes drawn overlays wrong retires the
// presentation. Main thread only.
class WorldOverlayController final : public WorldOverlayCompanion {
public:
    // How far a retirement reaches: `ownership` also restarts the remote players' walking motion.
    enum class PresentationRetirement { ownership, cosmetic };

    using Prepared = WorldOverlayPrepared;
    using Cartridge = WorldPresenceCartridge;
    using Prepare = std::function<QCoro::Task<std::optional<Prepared>>(
        prylcore::CartridgeImage rom, std::uint64_t salt)>;
    using ClearPresentation = std::function<void(PresentationRetirement)>;
    // The ferry ticket scope of the running game, none while no ferry may be taken.
    using FerryScope = std::function<std::optional<prylfeatures::FerryDockScope>()>;

    // Without `prepare`, render sessions are prepared from the cartridge image, with the game's ferry
    // ticket figures when there is a `ferryScope`; without one no ticket is ever drawn.
    WorldOverlayController(std::shared_ptr<WorldOverlayState> state,
        std::shared_ptr<prylservices::ServicePresenceController> presence,
        ClearPresentation clearPresentation, Prepare prepare = {}, FerryScope ferryScope = {});

    // The render session of a cartridge image, drawing into the extended canvas with the box's insets.
    static QCoro::Task<std::optional<Prepared>> prepareWorld(prylcore::CartridgeImage rom, std::uint64_t salt,
        bool includeFerryTickets, std::shared_ptr<CanvasPinInsetsBox> pinInsets);
    // The operations of a prepared render session, drawing into the extended canvas with the box's insets.
    static Prepared preparedOf(std::shared_ptr<prylfeatures::GameWorldRenderSession> session,
        std::shared_ptr<CanvasPinInsetsBox> pinInsets);

    bool isAvailable() const override { return true; }
    void setCanvasPinInsets(const prylcore::ExtendedViewPinInsets& insets) override;
    void loadCartridge(const prylcore::CartridgeImage& rom, const Cartridge& cartridge) override;
    void setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
        const Cartridge& cartridge, std::optional<std::uint64_t> generation) override;
    void resume(std::uint64_t generation) override { resume(std::optional(generation)); }
    // Without a generation the bound one is kept.
    void resume(std::optional<std::uint64_t> generation);
    void stop() override;
    void unload() override;
    void serviceWillChange() override;
    void setFollowers(bool enabled, std::shared_ptr<const prylworld::FollowerSpriteBook> art) override;
    void setLocalPlayer(WorldOverlayLocalPlayer local) override { m_local = std::move(local); }
    // Draws the players the presence connection reports for the proven game, or retires those drawn.
    void refreshRoster() override;
    // Retires the drawn roster once the presence connection no longer vouches for it.
    void expireRosterBeforePresentation() override;

    std::vector<PrylChatAnchor> chatAnchors(const prylcore::PresentationPacket& packet) override;
    // The presentation scope a meeting may be built under, while remote players are drawn.
    std::optional<std::uint64_t> interactionScope(std::uint64_t generation) const override;
    bool allowsInteraction(std::uint64_t generation) const
    {
        return interactionScope(generation).has_value();
    }
    std::optional<prylfeatures::FollowerTalkSpot> followerTalkSpot() const override;
    // The walking motion of the remote players the prepared session draws, by id.
    std::map<std::string, prylworld::PrylMotion> motions() const;

    std::uint64_t scope() const { return m_scope; }
    std::uint64_t motionOwnershipScope() const { return m_motionOwnershipScope; }
    const std::optional<prylservices::ServiceWorldRoster>& roster() const { return m_roster; }
    bool isPrepared() const { return m_prepared.has_value(); }

private:
    struct PendingPreparation {
        Cartridge cartridge;
        prylcore::CartridgeImage rom;
        std::uint64_t salt = 0;
    };

    void beginPreparation();
    QCoro::Task<> runPreparation(PendingPreparation pending);
    void retireCartridge();
    // Moves the overlay to a later game life of the loaded cartridge (its battery restored).
    void followGeneration(std::uint64_t generation);
    void invalidatePresentation(PresentationRetirement retirement);
    void publishContext();
    bool hasLocalExtras() const;
    // Whether the cartridge, identity and presence context a refresh noted still stand.
    bool stillDrawing(const Cartridge& cartridge, const ProvenSavedWorldIdentity& identity,
        const prylservices::ServicePresenceContext& context) const;

    const std::shared_ptr<WorldOverlayState> m_state;
    const std::shared_ptr<CanvasPinInsetsBox> m_canvasPinInsets = std::make_shared<CanvasPinInsetsBox>();
    const std::shared_ptr<prylservices::ServicePresenceController> m_presence;
    const ClearPresentation m_clearPresentation;
    const FerryScope m_ferryScope;
    const Prepare m_prepare;
    const std::shared_ptr<int> m_life = std::make_shared<int>(0);

    bool m_active = false;
    std::optional<Cartridge> m_cartridge;
    // The loaded cartridge's image, which a later game life's render session is prepared from.
    std::optional<prylcore::CartridgeImage> m_rom;
    std::optional<std::uint64_t> m_cartridgeGeneration;
    std::optional<ProvenSavedWorldIdentity> m_identity;
    std::optional<ProvenSavedWorldIdentity> m_lastProvenIdentity;
    std::optional<Prepared> m_prepared;
    std::optional<PendingPreparation> m_pending;
    bool m_preparing = false;
    std::optional<prylservices::ServiceWorldRoster> m_roster;
    std::uint64_t m_scope = 0;
    std::uint64_t m_motionOwnershipScope = 0;
    WorldOverlayLocalPlayer m_local;
    bool m_localFollowerEnabled = false;
    std::shared_ptr<const prylworld::FollowerSpriteBook> m_followerArt;
};

} // namespace quorhost
