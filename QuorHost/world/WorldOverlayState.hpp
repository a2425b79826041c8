#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylFeatures/world/FollowerTalkSpot.hpp"
#include "PrylServices/ServiceWorldRoster.hpp"
#include "PrylWorld/follower/FollowerSpriteBook.hpp"
#include "PrylWorld/motion/PrylMotion.hpp"
#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// What one prepared render session draws a frame with besides the frame.
struct WorldOverlayRenderInput {
    std::vector<prylworld::RemotePlayer> players;
    std::optional<std::string> lineage;
    // Monotonic seconds.
    double at = 0;
    std::uint64_t scope = 0;
    std::uint64_t motionOwnershipScope = 0;
    bool localFollowerEnabled = false;
    std::shared_ptr<const prylworld::FollowerSpriteBook> followerArt;
    // The running game's ferry ticket scope; absent: no ticket figure is drawn.
    std::optional<prylfeatures::FerryDockScope> ferryTicketScope;
    bool localNuzlocke = false;
    std::optional<std::string> localCharacterName;
    std::optional<std::int64_t> localMoney;
};

// An overlay's pixels and the chat anchors of the players drawn into it.
struct WorldOverlayPixels {
    Bytes pixels;
    std::vector<prylworld::PrylChatAnchor> anchors;
};

// The operations of one prepared render session; callable from any thread.
struct WorldOverlayPrepared {
    std::string romID;
    std::function<std::optional<WorldOverlayPixels>(
        const prylcore::FrameSnapshot&, const WorldOverlayRenderInput&)>
        render;
    std::function<void()> invalidate;
    std::shared_ptr<prylfeatures::FollowerTalkSpotBox> followerTalkSpot;
    // The remote players' walking motion, by id; absent where the session keeps none.
    std::function<std::map<std::string, prylworld::PrylMotion>()> motions;
};

// The hand-over between the overlay controller on the main thread and the emulator session's presentation
// processor: the controller publishes what may be drawn as one context; each frame about to be published
// is drawn with the context of the moment and shown only when no new context arrived meanwhile. The lock
// is held only to copy or compare, never while drawing.
class WorldOverlayState {
public:
    struct Context {
        WorldOverlayPrepared prepared;
        std::optional<prylservices::ServiceWorldRoster> roster;
        std::uint64_t generation = 0;
        std::optional<std::string> lineage;
        std::uint64_t scope = 0;
        std::uint64_t motionOwnershipScope = 0;
        bool localFollowerEnabled = false;
        std::shared_ptr<const prylworld::FollowerSpriteBook> followerArt;
        std::optional<prylfeatures::FerryDockScope> ferryTicketScope;
        bool localNuzlocke = false;
        std::optional<std::string> localCharacterName;
        std::optional<std::int64_t> localMoney;
    };

    // The anchors of this many drawn frames are kept.
    static constexpr std::size_t anchorFramesKept = 8;

    // The time passed to the renderer, in monotonic seconds.
    using Clock = std::function<double()>;

    explicit WorldOverlayState(Clock uptime = systemUptime);

    static double systemUptime();

    // Installs the context (none: nothing is drawn); overlays being drawn under the old one are dropped.
    void replace(std::optional<Context> context);
    // The presentation processor: the RGBA overlay of a frame, or nothing to show it bare.
    std::optional<Bytes> process(const prylcore::FrameSnapshot& frame);
    // The anchors drawn into exactly this frame.
    std::vector<prylworld::PrylChatAnchor> chatAnchors(const prylcore::FrameSnapshot& frame) const;
    // The remote players the installed context draws, none without a context or roster.
    std::vector<prylworld::RemotePlayer> players() const;

private:
    struct AnchorFrame {
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
        std::vector<prylworld::PrylChatAnchor> anchors;
    };

    void retainAnchors(std::vector<prylworld::PrylChatAnchor> anchors, const prylcore::FrameSnapshot& frame,
        std::uint64_t revision);

    const Clock m_uptime;
    mutable std::mutex m_lock;
    std::uint64_t m_revision = 0;
    std::optional<Context> m_context;
    std::deque<AnchorFrame> m_anchorFrames;
};

} // namespace quorhost
