#pragma once

#include "PrylWorld/art/WorldArt.hpp"
#include "PrylWorld/art/WorldStationaryActor.hpp"
#include "PrylWorld/atlas/MapAtlas.hpp"
#include "PrylWorld/colour/PrylLighting.hpp"
#include "PrylWorld/compositor/PrylCompositor.hpp"
#include "PrylWorld/follower/FollowerSpriteBook.hpp"
#include "PrylWorld/follower/FollowerTrail.hpp"
#include "PrylWorld/motion/PrylMotion.hpp"
#include "PrylWorld/renderer/LocalFollowerSpot.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldConfiguration.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylworld {

// Turns one emulated frame into the overlay of other players, their followers, the local follower,
// fixed figures and name tags, matched to the game's camera and lighting. It keeps each player's walking
// motion and follower trail between frames and drops them when the frames stop being continuous.
// One per loaded cartridge; one caller at a time.
class WorldRenderer {
public:
    enum class VisibilityPolicy { nativeScene, persistentActors };

    // Other players' names show within this many tiles.
    static constexpr std::int64_t nameTagRange = 20;

    // What one presented frame brings to the render pass.
    struct Input {
        WorldFrameSnapshot snapshot;
        // The bridge's 240 x 160 background occlusion map.
        std::optional<std::vector<std::uint8_t>> occlusion;
        std::vector<RemotePlayer> players;
        std::optional<MapAtlas::Neighbourhood> neighbourhood;
        // The frame's presentation time in seconds.
        double at = 0;
        std::optional<FollowerAppearance> localFollower;
        std::optional<FollowerLeaderPosition> localFollowerPosition;
        const FollowerSpriteBook* followerArt = nullptr;
        std::vector<FollowerOccluder> nativeFollowerOccluders;
        std::optional<PrylChatAnchor> localChatAnchor;
        bool localNuzlocke = false;
        std::optional<std::string> localCharacterName;
        std::optional<std::int64_t> localMoney;
        std::int64_t localPlayerSpriteHeight = 32;
        std::vector<WorldStationaryActor> stationaryActors;
        // Absent: the 240 x 160 picture.
        std::optional<WorldCanvas> canvas;
    };

    WorldRenderer(WorldArt art, WorldConfiguration::MotionProfile motion,
        std::set<WorldConfiguration::MapKey> isolatedMaps, std::uint64_t sessionSalt,
        VisibilityPolicy visibilityPolicy);

    // Nothing when the frame may not be drawn or nothing in it shows.
    std::optional<WorldOverlay> render(const Input& input);

    void resetMotion();
    // A presented frame without a drawable picture: motion survives a short gap only.
    void skipPicture(double at);
    // The picture was retired without being drawn; the gap may be long but time must not run back.
    void preserveMotionAcrossPresentationRetirement(double at);

    // Set by a render that drew the local follower on another tile than the standing player's.
    const std::optional<LocalFollowerSpot>& localFollowerSpot() const { return localFollowerSpot_; }
    const std::optional<double>& lastVisibleTime() const { return lastVisibleTime_; }
    // The remote players whose walking motion is kept, by id.
    const std::map<std::string, PrylMotion>& motions() const { return motions_; }
    const std::map<std::string, FollowerTrail>& followerTrails() const { return followerTrails_; }
    const std::map<std::string, FollowerAppearance>& followerAppearances() const
    {
        return followerAppearances_;
    }
    // The recoloured palettes kept for the next frame: those the last frame drew.
    std::size_t keptRecolourings() const { return recolourings_.size(); }

    // The remote players' draws, ordered by y; updates the kept motion and trails. The draws read the
    // frames of `art` and `followerArt`, which must outlive them.
    std::vector<PrylDraw> prylDraws(const WorldFrameSnapshot& snapshot, const WorldArt& art,
        const WorldConfiguration::MotionProfile& motion,
        const std::set<WorldConfiguration::MapKey>& isolatedMaps, const std::vector<RemotePlayer>& players,
        const std::optional<MapAtlas::Neighbourhood>& area, double at, const FollowerSpriteBook* followerArt,
        const std::vector<FollowerOccluder>& nativeObjects);

    // Drawn palettes (display colours, entry 0 transparent) lit like the game's own sprites.
    std::optional<std::vector<std::uint32_t>> cosmeticPalette(
        const std::array<std::uint16_t, 16>& basePalette, const WorldFrameSnapshot& snapshot);
    std::optional<std::vector<std::uint32_t>> unfadedPalette(
        const std::array<std::uint16_t, 16>& base, const WorldFrameSnapshot& snapshot) const;
    // Whether the game's own palettes are faded out, so the unfaded art is drawn instead.
    bool usesUnfadedArt(const WorldFrameSnapshot& snapshot) const;

private:
    // No menu, message or fade covers the field: chat bubbles may attach.
    static bool fieldIsCalm(const WorldFrameSnapshot& snapshot);
    // The game's sprites in front of a sprite of this priority whose bottom row ends at `bottom`, the local
    // player's as though it ended at `bottomBehindLocalPlayer`.
    static std::vector<PrylDraw::Exclusion> exclusionsInFront(const std::vector<FollowerOccluder>& occluders,
        std::int64_t priority, std::int64_t bottom, std::int64_t bottomBehindLocalPlayer);
    static std::vector<PrylDraw::Exclusion> exclusionsInFront(
        const std::vector<FollowerOccluder>& occluders, std::int64_t priority, std::int64_t bottom)
    {
        return exclusionsInFront(occluders, priority, bottom, bottom);
    }
    bool admits(const Input& input) const;
    bool continuesFrom(double at) const;
    std::vector<FollowerOccluder> occluders(const Input& input) const;
    std::optional<PrylDraw> localFollowerDraw(const Input& input,
        const std::optional<MapAtlas::Neighbourhood>& neighbourhood,
        const std::vector<FollowerOccluder>& occluders);
    std::vector<PrylDraw> stationaryActorDraws(
        const Input& input, const std::vector<FollowerOccluder>& occluders);
    std::optional<PrylDraw> localNameTagDraw(const Input& input) const;
    std::vector<PrylChatAnchor> anchors(
        const Input& input, const std::optional<WorldOverlay>& composed) const;

    // One remote player's avatar draw, or nothing when it cannot be posed or coloured.
    std::optional<PrylDraw> avatarDraw(const WorldFrameSnapshot& snapshot, const WorldArt& art,
        const PrylPresence& presence, const PrylMotion& motion, const PrylMotion::Sample& sample,
        PicturePoint at, double hue, const std::vector<FollowerOccluder>& occluders);
    std::optional<std::vector<std::uint32_t>> avatarPalette(
        const PrylSpriteBook& book, const PrylSpriteSheet& sheet, const WorldFrameSnapshot& snapshot);
    std::optional<PrylDraw> remoteFollowerDraw(const WorldFrameSnapshot& snapshot, const std::string& id,
        const PrylPresence& presence, const PrylMotion& motion, const PrylMotion::Sample& sample,
        const FollowerSpriteBook* followerArt, const std::vector<FollowerOccluder>& occluders);
    // The follower sheet drawn at a trail sample, behind the occluders in front of it.
    std::optional<PrylDraw> followerDraw(const WorldFrameSnapshot& snapshot,
        const FollowerSpriteBook::Sheet& sheet, const FollowerTrail::Sample& sample, std::int64_t priority,
        const std::vector<FollowerOccluder>& occluders);
    // A palette the draws of one frame share; null where there is none.
    using SharedPalette = std::shared_ptr<const std::vector<std::uint32_t>>;
    // The palettes above, worked out once for each base palette in the frame being drawn.
    SharedPalette frameCosmeticPalette(
        const std::array<std::uint16_t, 16>& basePalette, const WorldFrameSnapshot& snapshot);
    SharedPalette frameAvatarPalette(
        const PrylSpriteBook& book, const PrylSpriteSheet& sheet, const WorldFrameSnapshot& snapshot);
    // A palette recoloured with an assigned hue, worked out once while frames keep drawing it.
    SharedPalette recoloured(const std::vector<std::uint32_t>& palette, double hue);
    std::optional<std::vector<std::uint32_t>> litPalette(const std::array<std::uint16_t, 16>& basePalette,
        const std::vector<std::array<std::uint16_t, 16>>& references, const PrylLighting::Palette& faded,
        const WorldFrameSnapshot& snapshot, std::optional<std::uint8_t> liquidCrystalTint);

    WorldArt art_;
    WorldConfiguration::MotionProfile motion_;
    std::set<WorldConfiguration::MapKey> isolatedMaps_;
    std::uint64_t sessionSalt_;
    VisibilityPolicy visibilityPolicy_;
    PrylCompositor compositor_;
    // Palettes lit for the frame being drawn; emptied as each frame's remote pass begins, so that they
    // never outlive its snapshot.
    struct FramePalette {
        bool avatar;
        std::array<std::uint16_t, 16> base;
        SharedPalette colours;
    };
    std::vector<FramePalette> framePalettes_;
    // Recolourings depend on their palette and hue alone: those the last frame drew are kept for the
    // next, the others dropped as each frame's remote pass begins.
    struct Recolouring {
        std::vector<std::uint32_t> palette;
        double hue;
        SharedPalette recoloured;
        bool drawn;
    };
    std::vector<Recolouring> recolourings_;
    PrylLighting::Memo lighting_;
    std::map<std::string, PrylMotion> motions_;
    std::optional<std::int64_t> motionsMap_;
    std::map<std::string, FollowerTrail> followerTrails_;
    std::map<std::string, FollowerAppearance> followerAppearances_;
    FollowerTrail localTrail_;
    std::optional<FollowerAppearance> localAppearance_;
    std::optional<std::int64_t> localMap_;
    std::optional<double> lastVisibleTime_;
    std::optional<LocalFollowerSpot> localFollowerSpot_;
};

} // namespace prylworld
