#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/ExtendedViewGeometry.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylFeatures/world/FollowerTalkSpot.hpp"
#include "PrylFeatures/world/GameFollowerReader.hpp"
#include "PrylFeatures/world/NativeSprites.hpp"
#include "PrylFeatures/world/OwnedWorldSampler.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylWorld/renderer/WorldRenderer.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace prylfeatures {

// How a picture was produced.
enum class WorldPicturePolicy { fireRedOrdinaryV1, profiledOverworldV2 };

std::string rawValue(WorldPicturePolicy policy);
std::optional<WorldPicturePolicy> worldPicturePolicy(const std::string& rawValue);

// One rendered overlay bound to the frame it belongs to and the memory it was drawn from.
struct WorldPictureOverlay {
    WorldCaptureIdentity identity;
    WorldCaptureIdentity preparedMemoryIdentity;
    WorldPicturePolicy policy = WorldPicturePolicy::profiledOverworldV2;
    prylworld::WorldFrameSnapshot snapshot;
    prylworld::WorldOverlay overlay;
    // The ticket figures drawn into the overlay.
    std::vector<FerryTicketPlacement> ferryTickets;
    bool presentationOnly = false;
};

// Turns each presented frame of one cartridge and the nearby remote players into the overlay drawn over
// the game picture. The picture is drawn from the frame's previous memory capture and shown only when the
// frame's own memory proves that nothing that matters changed between the two. One caller at a time (a
// lock keeps calls serial); `followerTalkSpot()` may be read from any thread.
class GameWorldRenderSession {
public:
    // How settled the field is in one memory capture.
    enum class FieldHold { free, busy, warping };

    // What one presented frame is drawn with besides the frame itself.
    struct RenderRequest {
        std::vector<prylworld::RemotePlayer> players;
        // The lineage of the proven saved game the roster was fetched for.
        std::optional<std::string> savedGameLineage;
        // Monotonic seconds.
        double at = 0;
        // Advanced by the caller whenever it retires a presentation.
        std::uint64_t renderScope = 0;
        // The owner of the walking motion; absent: the render scope owns it.
        std::optional<std::uint64_t> motionOwnershipScope;
        bool localFollowerEnabled = false;
        std::shared_ptr<const prylworld::FollowerSpriteBook> followerArt;
        // The character's game under which ferry tickets may be drawn.
        std::optional<FerryDockScope> ferryTicketScope;
        bool extendedCanvas = false;
        prylcore::ExtendedViewPinInsets canvasPinInsets;
        bool localNuzlocke = false;
        std::optional<std::string> localCharacterName;
        std::optional<std::int64_t> localMoney;
    };

    using TicketSheets = std::map<std::string, prylworld::PrylSpriteSheet>;

    // The session of a cartridge image, built on the thread pool; nothing for a cartridge that is not
    // drawn or when `stop` was requested before the build was handed back. With `includeFerryTickets` it
    // draws the game's ferry ticket figures.
    static QCoro::Task<std::shared_ptr<GameWorldRenderSession>> prepare(prylcore::CartridgeImage rom,
        std::uint64_t sessionSalt, bool includeFerryTickets = false, std::stop_token stop = {});
    // The session of an image, built on the calling thread.
    static std::shared_ptr<GameWorldRenderSession> build(
        const prylcore::CartridgeImage& image, std::uint64_t sessionSalt, bool includeFerryTickets = false);
    // Nothing when the SHA-1 is not the profile's verified one, the profile is not drawn, its sampler
    // cannot be planned or the art does not match the profile's per-character flag. Ticket figures are
    // loaded from `rom`; without it, or for a game without harbours, `generatedTicketSheets` stand in.
    static std::shared_ptr<GameWorldRenderSession> make(const GameProfile& profile, const std::string& sha1,
        prylworld::WorldArt art, std::uint64_t sessionSalt, std::optional<prylworld::MapAtlas> atlas,
        std::optional<prylcore::CartridgeImage> rom, bool includeFerryTickets = false,
        TicketSheets generatedTicketSheets = {});

    // The overlay of the frame, or nothing when it may not be shown.
    std::optional<WorldPictureOverlay> render(
        const prylcore::FrameSnapshot& frame, const RenderRequest& request);
    // Closes the session for good: no later frame is drawn.
    void invalidate();
    // The remote players' walking motion as the last drawn frame left it, by id.
    std::map<std::string, prylworld::PrylMotion> motions();

    const std::string& romSHA1() const { return m_romSHA1; }
    WorldPicturePolicy policy() const { return WorldPicturePolicy::profiledOverworldV2; }
    const std::shared_ptr<FollowerTalkSpotBox>& followerTalkSpot() const { return m_followerTalkSpot; }
    // Where ticket figures stand and the sheets they are drawn with, by harbour id.
    // A canvas over the frame's extended view when it may show actors, with the insets clamped to its sides.
    static std::optional<prylworld::WorldCanvas> canvasOf(
        const prylcore::FrameSnapshot& frame, const prylcore::ExtendedViewPinInsets& wanted);
    const std::vector<FerryTicketPlacement>& ticketPlacements() const { return m_ticketPlacements; }
    const TicketSheets& ticketSheets() const { return m_ticketSheets; }

    FieldHold fieldHold(const prylcore::MemorySnapshot& memory) const;
    // The trainer id of the game in memory, as eight lowercase hexadecimal digits in memory order.
    std::optional<std::string> lineage(const prylcore::MemorySnapshot& memory) const;
    // Crystal Advance Redux only: the picture origin the game's camera shows, from the player's tile and
    // the camera's own offsets; nothing for another game or unreadable memory.
    std::optional<prylworld::PicturePoint> reduxNativeOrigin(const prylcore::MemorySnapshot& memory) const;

private:
    // What the last drawn picture was made of, for a lag frame of Crystal Advance Redux to redraw it.
    struct LagPicture {
        std::uint64_t sequence = 0;
        std::uint64_t generation = 0;
        std::uint64_t scope = 0;
        std::uint64_t motionOwner = 0;
        double at = 0;
        prylworld::WorldFrameSnapshot snapshot;
        NativeSprites::PlayerIdentity player;
        std::vector<prylworld::RemotePlayer> players;
        std::optional<std::string> lineage;
        std::optional<std::string> name;
        bool nuzlocke = false;
        std::optional<prylworld::PrylChatAnchor> anchor;
        std::int64_t height = 0;
        std::optional<prylworld::MapAtlas::Neighbourhood> neighbourhood;
        prylcore::ExtendedViewSides sides;
    };

    GameWorldRenderSession(const GameProfile& profile, std::string sha1, prylworld::WorldArt art,
        std::uint64_t sessionSalt, std::optional<prylworld::MapAtlas> atlas,
        std::optional<prylcore::CartridgeImage> rom, OwnedWorldSampler current, OwnedWorldSampler prepared,
        std::vector<FerryTicketPlacement> ticketPlacements, TicketSheets ticketSheets);

    std::optional<std::span<const std::uint8_t>> cartridge() const;
    void resetSampling(bool resetMotion);
    bool isRedux() const;
    // The lag picture a drawn frame leaves behind, or nothing when a lag frame may not redraw it.
    std::optional<LagPicture> lagPictureOf(const prylcore::FrameSnapshot& frame, const RenderRequest& request,
        std::uint64_t motionOwner, const prylworld::WorldRenderer::Input& drawn,
        const NativeSprites::PlayerIdentity& player) const;
    // The stored picture redrawn for a lag frame whose memory still shows the same scene.
    std::optional<WorldPictureOverlay> renderReduxLag(
        const prylcore::FrameSnapshot& frame, const RenderRequest& request, std::uint64_t motionOwner);
    bool showsStoredScene(const prylworld::WorldFrameSnapshot& snapshot,
        const prylcore::MemorySnapshot& memory, const std::optional<std::string>& lineage) const;
    // The call's ending without a picture: `skippedAt` tells the renderer a frame went undrawn, `gameFrame`
    // is noted while no later call has taken over.
    std::optional<WorldPictureOverlay> refuse(
        std::optional<double> skippedAt, std::optional<std::uint32_t> gameFrame, std::uint64_t sequence);
    std::optional<prylworld::FollowerAppearance> localFollower(const prylcore::MemorySnapshot& previous,
        const prylcore::MemorySnapshot& current, const RenderRequest& request, bool heldBack) const;
    // The placements whose figures may be drawn for a frame of the saved game, in order.
    std::vector<FerryTicketPlacement> admittedTickets(const prylcore::FrameSnapshot& frame,
        const RenderRequest& request, const prylworld::WorldFrameSnapshot& prepared,
        const prylworld::WorldFrameSnapshot& current) const;
    bool stepsAcrossConnection(const prylworld::WorldFrameSnapshot& prepared,
        const prylworld::WorldFrameSnapshot& current,
        const std::optional<prylworld::MapAtlas::Neighbourhood>& neighbourhood) const;

    const std::string m_romSHA1;
    const std::shared_ptr<FollowerTalkSpotBox> m_followerTalkSpot = std::make_shared<FollowerTalkSpotBox>();
    const GameProfile m_profile;
    const NativeSprites m_sprites;
    const std::optional<prylcore::CartridgeImage> m_cartridgeImage;
    const GameFollowerReader m_followerReader;
    const bool m_drawsLocalFollower;
    const bool m_bridgesNativeFollower;
    const std::vector<FerryTicketPlacement> m_ticketPlacements;
    const TicketSheets m_ticketSheets;

    std::mutex m_lock;
    OwnedWorldSampler m_currentSampler;
    OwnedWorldSampler m_preparedSampler;
    prylworld::WorldRenderer m_renderer;
    std::optional<prylworld::MapAtlas> m_atlas;
    std::optional<std::uint64_t> m_generation;
    std::optional<std::uint64_t> m_sequence;
    std::optional<std::uint32_t> m_gameFrame;
    bool m_closed = false;
    std::optional<std::uint64_t> m_renderScope;
    std::optional<std::uint64_t> m_motionOwnershipScope;
    std::optional<std::int64_t> m_arrivalMap;
    bool m_holdingArrival = true;
    std::optional<LagPicture> m_lagPicture;
};

} // namespace prylfeatures
