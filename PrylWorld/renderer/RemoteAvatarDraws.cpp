/*
 * Filters the roster down to players that can be placed on the local map, advances a stored
 * PrylMotion for each and turns its sample into an avatar draw and, where there is one, a follower
 * draw. prylDraws runs the pass and avatarDraw chooses the pixels, palette and occluders, from
 * either one shared sheet or a book with a look per character. Motions, trails and appearances are
 * kept by player id between calls; each call ends by removing the ids it did not place.
 */
#include "PrylWorld/renderer/WorldRenderer.hpp"

#include "PrylWorld/colour/PrylColourBook.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

// The remote pass: each player of the roster becomes an avatar draw where its walking motion stands now,
// with its name when near and its follower behind it.
namespace prylworld {
namespace {

constexpr std::int64_t remoteNameLimit = 24;
constexpr std::int64_t remoteSurfBlobSide = 32;
constexpr std::int64_t avatarPriority = 2;

// Presence values are bounded before any arithmetic on them: coordinates to -32,768 to 32,767, map
// numbers to a byte. A player outside these ranges is treated as absent.
bool placeable(const PrylPresence& presence)
{
    const auto fitsInt16 = [](std::int64_t v) {
        return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    };
    return presence.inOverworld && fitsInt16(presence.x) && fitsInt16(presence.y) && presence.mapGroup >= 0
        && presence.mapGroup <= 255 && presence.mapNum >= 0 && presence.mapNum <= 255;
}

// The presence on the local map: as it is without a neighbourhood, moved by its map's offset with one.
std::optional<PrylPresence> placed(const PrylPresence& presence, const WorldFrameSnapshot& snapshot,
    const std::optional<MapAtlas::Neighbourhood>& area)
{
    if (area)
        return area->translate(presence);
    if (presence.mapGroup != snapshot.mapGroup || presence.mapNum != snapshot.mapNum)
        return std::nullopt;
    return presence;
}

PrylSpriteSheet::Facing facingOf(std::int64_t raw)
{
    return PrylSpriteSheet::facing(raw).value_or(PrylSpriteSheet::Facing::south);
}

// None selects a standing pose, which differs from a step at 0 pixels: a walk that has just begun
// still reports a step.
std::optional<int> stepPixels(const PrylMotion::Sample& sample)
{
    return sample.moving ? std::optional(static_cast<int>(sample.progress)) : std::nullopt;
}

// The surfing mount under the avatar: south, north, then west mirrored for east.
std::optional<PrylDraw::Underlay> surfUnderlay(
    const PrylSpriteBook& book, const PrylSpriteSheet& sheet, PrylSpriteSheet::Facing facing)
{
    const std::size_t index = facing == PrylSpriteSheet::Facing::south ? 0
        : facing == PrylSpriteSheet::Facing::north                     ? 1
                                                                       : 2;
    if (!book.surfBlob || index >= book.surfBlob->size())
        return std::nullopt;
    // The mount is centred under the avatar: a sheet 16 wide gives an offset of (16 - 32) / 2 =
    // -8, one 32 wide gives 0.
    return PrylDraw::Underlay { SharedVector<std::uint8_t>::borrowing((*book.surfBlob)[index]),
        remoteSurfBlobSide, remoteSurfBlobSide, (sheet.width - remoteSurfBlobSide) / 2, 8,
        facing == PrylSpriteSheet::Facing::east };
}

} // namespace

std::vector<PrylDraw> WorldRenderer::prylDraws(const WorldFrameSnapshot& snapshot, const WorldArt& art,
    const WorldConfiguration::MotionProfile& motion, const std::set<WorldConfiguration::MapKey>& isolatedMaps,
    const std::vector<RemotePlayer>& players, const std::optional<MapAtlas::Neighbourhood>& area, double at,
    const FollowerSpriteBook* followerArt, const std::vector<FollowerOccluder>& nativeObjects)
{
    framePalettes_.clear();
    // A recolouring survives only if it was marked as drawn since the previous call. The removal
    // has to precede the unmarking, or it would empty the list. This runs even with no players,
    // since stationary actors are recoloured as well.
    std::erase_if(recolourings_, [](const Recolouring& known) { return !known.drawn; });
    for (auto& known : recolourings_)
        known.drawn = false;
    if (players.empty()) {
        motions_.clear();
        followerTrails_.clear();
        followerAppearances_.clear();
        return {};
    }
    const std::int64_t key = MapAtlas::key(snapshot.mapGroup, snapshot.mapNum);
    // Stored motions are in tiles of the local map, so after a map change they would put players
    // in the wrong place.
    if (motionsMap_ != key) {
        motions_.clear();
        followerTrails_.clear();
        followerAppearances_.clear();
        motionsMap_ = key;
    }
    // The ids of the players placed this frame, sorted once all are known.
    std::vector<std::string_view> seen;
    seen.reserve(players.size());
    std::vector<PrylDraw> draws;
    draws.reserve(2 * players.size());
    for (const RemotePlayer& player : players) {
        const PrylPresence& own = player.presence();
        // Isolation is judged by the player's own map, before the neighbourhood moves the presence
        // onto the local one.
        if (!placeable(own) || isolatedMaps.contains({ own.mapGroup, own.mapNum }))
            continue;
        const auto presence = placed(own, snapshot, area);
        if (!presence)
            continue;
        // Recorded before the avatar is drawn, so a player whose art is missing this frame still
        // keeps its motion and continues smoothly when the art is there.
        seen.push_back(player.id());

        auto [entry, created] = motions_.try_emplace(player.id(), *presence, motion);
        PrylMotion& walking = entry->second;
        // A motion created just now already starts from this presence, so only an older one is
        // updated.
        if (!created)
            walking.update(*presence, at);
        const PrylMotion::Sample sample = walking.sample(at);

        const PicturePoint from = snapshot.screenPosition(sample.tile.x, sample.tile.y);
        const PicturePoint to = snapshot.screenPosition(sample.next.x, sample.next.y);
        // Interpolates between two tiles' screen positions: from 100 to 116 at progress 4 gives
        // 100 + 16 * 4 / 16 = 104.
        const PicturePoint position { from.x + (to.x - from.x) * sample.progress / 16,
            from.y + (to.y - from.y) * sample.progress / 16 };
        const double hue = PrylColourBook::hue(player.id(), sessionSalt_);
        auto draw = avatarDraw(snapshot, art, *presence, walking, sample, position, hue, nativeObjects);
        if (!draw)
            continue;

        // The larger of the two axis distances, so the range is a square. Sample tiles count from
        // 7 before the map's first tile, hence the + 7: with playerX at 10, a sample tile of 20 is
        // 3 away.
        const std::int64_t distance = std::max(std::llabs(sample.tile.x - (snapshot.playerX + 7)),
            std::llabs(sample.tile.y - (snapshot.playerY + 7)));
        const bool near = distance <= nameTagRange;
        draw->name = near ? player.name() : std::string();
        // The amount goes with the name: a distant or nameless player shows none.
        draw->money = draw->name.empty() ? std::nullopt : player.money();
        draw->nuzlocke = player.nuzlocke() && near;
        draw->nameColour = PrylColourBook::nameColour(hue);
        // Players on connected maps are drawn but get no anchor, because an anchor names the
        // snapshot's map; own is tested here since presence may already be translated.
        if (snapshot.complete && fieldIsCalm(snapshot) && own.mapGroup == snapshot.mapGroup
            && own.mapNum == snapshot.mapNum)
            draw->chatAnchor = PrylChatAnchor { player.id(), draw->x() + draw->width() / 2, draw->y(),
                snapshot.mapGroup, snapshot.mapNum };
        draws.push_back(std::move(*draw));

        if (auto follower = remoteFollowerDraw(
                snapshot, player.id(), *presence, walking, sample, followerArt, nativeObjects))
            draws.push_back(std::move(*follower));
    }
    // binary_search needs sorted ids, and the removal waits for the whole roster. One predicate
    // serves all three maps, so they drop the same players.
    std::sort(seen.begin(), seen.end());
    const auto unseen
        = [&seen](const auto& entry) { return !std::binary_search(seen.begin(), seen.end(), entry.first); };
    std::erase_if(motions_, unseen);
    std::erase_if(followerTrails_, unseen);
    std::erase_if(followerAppearances_, unseen);
    sortDraws(draws, [](const PrylDraw& draw) { return draw.y(); });
    return draws;
}

std::optional<PrylDraw> WorldRenderer::avatarDraw(const WorldFrameSnapshot& snapshot, const WorldArt& art,
    const PrylPresence& presence, const PrylMotion& motion, const PrylMotion::Sample& sample, PicturePoint at,
    double hue, const std::vector<FollowerOccluder>& occluders)
{
    // The game's sprites standing in front hide the avatar, as they would one of its own figures. Another
    // player on the same foot line as one of them stays in sight, except behind the local player's own
    // figure, which stands in front of every avatar on its tile.
    const auto inFront = [&](std::int64_t y, std::int64_t height) {
        return exclusionsInFront(occluders, avatarPriority, y + height + 1, y + height);
    };
    const PrylSpriteSheet::Facing facing = facingOf(motion.facing());
    if (const auto* shared = art.shared()) {
        const auto frame = shared->frame(
            facing, stepPixels(sample), sample.running, static_cast<int>(motion.tileParity()));
        const auto* pixels = shared->pixels(frame);
        if (!pixels)
            return std::nullopt;
        // Without unfaded art the shared sheet takes the snapshot's player palette, so the avatar
        // follows the colours the game currently shows.
        const std::vector<std::uint32_t> palette = usesUnfadedArt(snapshot)
            ? std::vector<std::uint32_t>(shared->palette.begin(), shared->palette.end())
            : snapshot.playerPalette;
        return PrylDraw(at.x, at.y, SharedVector<std::uint8_t>::borrowing(*pixels), shared->width,
            shared->height, frame.flipped, avatarPriority, recoloured(palette, hue), {}, 0xFFFFFFFF,
            std::nullopt, inFront(at.y, shared->height), remoteNameLimit);
    }

    // Reached only when shared gave null, so the art must hold a book here or this dereference is
    // invalid.
    const PrylSpriteBook& book = *art.eachCharacter();
    const PrylSpriteBook::Look* look = book.look(presence.avatar, presence.gender);
    if (!look)
        return std::nullopt;
    const PrylSpriteSheet& sheet = look->sheet;
    const auto frame = sheet.frame(facing, look->kind, static_cast<int>(motion.gait()), stepPixels(sample),
        motion.tileParity(), presence.wheelie);
    const auto* pixels = sheet.pixels(frame);
    if (!pixels)
        return std::nullopt;
    const auto palette = frameAvatarPalette(book, sheet, snapshot);
    if (!palette)
        return std::nullopt;
    std::int64_t y = at.y;
    std::optional<PrylDraw::Underlay> underlay;
    if (look->kind == PrylSpriteSheet::StateKind::surfing) {
        // The bob moves y before the draw and its occluders are worked out, so the foot line
        // compared with other figures moves along with the sprite.
        y += PrylSpriteBook::surfBob(snapshot.frameCounter);
        underlay = surfUnderlay(book, sheet, facing);
    } else if (look->kind == PrylSpriteSheet::StateKind::underwater) {
        y += PrylSpriteBook::diveBob(snapshot.frameCounter);
    }
    // A sheet wider than a tile is centred over it: 32 pixels wide starts (32 - 16) / 2 = 8 pixels
    // to the left.
    return PrylDraw(at.x - (sheet.width - 16) / 2, y, SharedVector<std::uint8_t>::borrowing(*pixels),
        sheet.width, sheet.height, frame.flipped, avatarPriority, recoloured(*palette, hue), {}, 0xFFFFFFFF,
        std::move(underlay), inFront(y, sheet.height), remoteNameLimit);
}

} // namespace prylworld
