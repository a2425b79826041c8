/*
 * Turns a leader's position into a draw of the sprite trailing it. localFollowerDraw and
 * remoteFollowerDraw look up a sheet, feed the leader into a FollowerTrail and pass the resulting
 * sample to followerDraw, which picks the frame, the place and the occluders. The trails live in
 * the renderer between frames, so both methods drop a trail when the sheet or the leader is
 * absent; resetMotion and prylDraws clear trails too.
 */
#include "PrylWorld/renderer/WorldRenderer.hpp"

// Followers walk a trail behind their leader: the local player's own, and each remote player's.
namespace prylworld {
namespace {

constexpr std::int64_t followerNameLimit = 24;
// Counted in tiles and checked before the multiplication by 16, so a trail is moved by at most
// 524,288 pixels on each axis.
constexpr std::int64_t largestDrawShift = 32'768;

} // namespace

std::optional<PrylDraw> WorldRenderer::followerDraw(const WorldFrameSnapshot& snapshot,
    const FollowerSpriteBook::Sheet& sheet, const FollowerTrail::Sample& sample, std::int64_t priority,
    const std::vector<FollowerOccluder>& occluders)
{
    SharedPalette palette = frameCosmeticPalette(sheet.basePalette(), snapshot);
    if (!palette)
        return std::nullopt;
    const auto frame = sheet.frame(static_cast<int>(sample.facing), sample.step);
    if (frame.index < 0 || static_cast<std::size_t>(frame.index) >= sheet.frames().size())
        return std::nullopt;
    // The sheet's bottom row lies on the bottom of the follower's tile, centred across it.
    const std::int64_t x = snapshot.originX() + sample.x - (sheet.width() - 16) / 2;
    // With sample.y at 160, a sheet 32 high starts at originY + 144 and ends at originY + 176, the
    // tile's bottom; one 64 high starts 32 pixels further up and ends on the same row.
    const std::int64_t y = snapshot.originY() + sample.y - 16 - (sheet.height() - 32);
    return PrylDraw(x, y,
        SharedVector<std::uint8_t>::borrowing(sheet.frames()[static_cast<std::size_t>(frame.index)]),
        sheet.width(), sheet.height(), frame.flipped, priority, std::move(palette), {}, 0xFFFFFFFF,
        std::nullopt, exclusionsInFront(occluders, priority, y + sheet.height()), followerNameLimit);
}

std::optional<PrylDraw> WorldRenderer::localFollowerDraw(const Input& input,
    const std::optional<MapAtlas::Neighbourhood>& neighbourhood,
    const std::vector<FollowerOccluder>& occluders)
{
    const WorldFrameSnapshot& snapshot = input.snapshot;
    const std::int64_t key = MapAtlas::key(snapshot.mapGroup, snapshot.mapNum);
    const auto& follower = input.localFollower;
    const auto& leader = input.localFollowerPosition;
    const bool sameMap = localMap_ == key;
    if (sameMap && !localAppearance_ && !follower) {
        localTrail_.reset();
        return std::nullopt;
    }
    if (!sameMap || localAppearance_ != follower) {
        // The trail survives a walk onto a connected map, moved by that map's offset.
        const auto survives = [&] {
            if (localAppearance_ != follower || !localMap_ || !neighbourhood || !leader)
                return false;
            const auto shift = neighbourhood->shifts.find(*localMap_);
            // translate comes last, so the trail is touched only once the other conditions hold;
            // if it refuses, the trail starts afresh.
            return shift != neighbourhood->shifts.end() && std::llabs(shift->second.dx) <= largestDrawShift
                && std::llabs(shift->second.dy) <= largestDrawShift
                && localTrail_.translate(shift->second.dx * 16, shift->second.dy * 16, *leader);
        };
        if (!survives())
            localTrail_.reset();
        localMap_ = key;
        localAppearance_ = follower;
        if (!follower) {
            localTrail_.reset();
            return std::nullopt;
        }
    }
    // follower holds a value here: with both appearances empty the first test has returned, and a
    // change to none has returned in the block above.
    const FollowerSpriteBook::Sheet* sheet
        = leader && input.followerArt ? input.followerArt->sheet(*follower) : nullptr;
    // localAppearance_ and localMap_ stay set, so once art and leader are back on this map a new
    // trail simply begins.
    if (!sheet) {
        localTrail_.reset();
        return std::nullopt;
    }
    const auto sample = localTrail_.sample(*leader);
    if (!sample)
        return std::nullopt;
    // The spot is stored only together with a draw. render empties it beforehand, so a frame
    // without a follower leaves none.
    auto draw = followerDraw(snapshot, *sheet, *sample, leader->priority(), occluders);
    if (draw)
        localFollowerSpot_
            = LocalFollowerSpot::make(*leader, sample->x, sample->y, snapshot.mapGroup, snapshot.mapNum);
    return draw;
}

std::optional<PrylDraw> WorldRenderer::remoteFollowerDraw(const WorldFrameSnapshot& snapshot,
    const std::string& id, const PrylPresence& presence, const PrylMotion& motion,
    const PrylMotion::Sample& sample, const FollowerSpriteBook* followerArt,
    const std::vector<FollowerOccluder>& occluders)
{
    const auto forget = [this, &id] {
        followerTrails_.erase(id);
        followerAppearances_.erase(id);
    };
    const FollowerSpriteBook::Sheet* sheet
        = presence.follower && followerArt ? followerArt->sheet(*presence.follower) : nullptr;
    // progress counts the 16 pixels of a tile: from tile 10 to 11 at progress 4 the leader is at
    // 10 * 16 + 4 = 164. A facing outside 1 to 4 becomes 1.
    const auto leader
        = FollowerLeaderPosition::make(sample.tile.x * 16 + (sample.next.x - sample.tile.x) * sample.progress,
            sample.tile.y * 16 + (sample.next.y - sample.tile.y) * sample.progress,
            motion.facing() >= 1 && motion.facing() <= 4 ? motion.facing() : 1, presence.priority);
    if (!sheet || !leader) {
        forget();
        return std::nullopt;
    }
    const auto [appearance, appeared] = followerAppearances_.try_emplace(id, *presence.follower);
    FollowerTrail& trail = followerTrails_[id];
    // A changed appearance gets an empty trail, so the new sprite does not continue along the old
    // one's path.
    if (appeared || appearance->second != *presence.follower) {
        trail = FollowerTrail();
        appearance->second = *presence.follower;
    }
    const auto trailSample = trail.sample(*leader);
    if (!trailSample)
        return std::nullopt;
    return followerDraw(snapshot, *sheet, *trailSample, presence.priority, occluders);
}

} // namespace prylworld
