/*
 * Produces the overlay for one game frame, or nothing when the frame is not admitted or there is
 * neither a picture nor an anchor to give. render checks the frame and the time since the last
 * admitted one, collects draws for remote players, the local follower, stationary actors and the
 * local name tag, sorts them by bottom edge, composes them and attaches the chat anchors. Motion
 * carries over between calls through lastVisibleTime_: a gap too long, or time running backwards,
 * makes resetMotion discard it.
 */
#include "PrylWorld/renderer/WorldRenderer.hpp"

#include "PrylWorld/colour/PrylColourBook.hpp"
#include "PrylWorld/world/OverworldVisibility.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace prylworld {
namespace {

// The occlusion input must have exactly 38,400 bytes, the pixel count of the game picture, even
// when a larger canvas is drawn.
constexpr std::size_t occlusionBytes = 240 * 160;
// Frames further apart than this are not one continuous scene: walking motion restarts.
constexpr double longestGap = 2.0;
constexpr std::int64_t largestCamera = 1'000'000;
constexpr std::size_t maximumOccluders = 64;
constexpr std::size_t maximumStationaryActors = 8;
constexpr std::int64_t largestActorCoordinate = 32'760;
constexpr std::int64_t longestName = 32;
constexpr std::uint8_t noStartMenu = 0xFF;
constexpr std::int64_t localFigureWidth = 16;

bool fitsInt16(std::int64_t value)
{
    return value >= std::numeric_limits<std::int16_t>::min()
        && value <= std::numeric_limits<std::int16_t>::max();
}

bool isByte(std::int64_t value)
{
    return value >= 0 && value <= 255;
}

// UTF-8 is counted by its lead bytes, so text that is not valid UTF-8 still has a bounded count.
bool continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A two-byte letter such as 0xC3 0xA9 counts once, since its second byte is a continuation byte.
std::int64_t scalarCount(std::string_view text)
{
    return std::count_if(text.begin(), text.end(), [](char byte) { return !continuation(byte); });
}

// Cuts just before the lead byte that would exceed the count, so no character is split: two
// scalars of "aéb" are the three bytes of "aé". Shorter text is returned whole.
std::string firstScalars(std::string_view text, std::int64_t count)
{
    std::size_t end = 0;
    for (std::int64_t seen = 0; end < text.size(); ++end)
        if (!continuation(text[end]) && seen++ == count)
            break;
    return std::string(text.substr(0, end));
}

// C0 controls, DEL, and the C1 controls as UTF-8 (0xC2 0x80 to 0xC2 0x9F).
bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // 0xC2 also begins printable characters, so it counts as a control only when the next byte
        // is 0x80 to 0x9F; as the last byte it is let through.
        if (byte < 0x20 || byte == 0x7F
            || (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F
                && static_cast<unsigned char>(text[i + 1]) >= 0x80))
            return true;
    }
    return false;
}

bool onMapOf(const PrylChatAnchor& anchor, const WorldFrameSnapshot& snapshot)
{
    return anchor.mapGroup == snapshot.mapGroup && anchor.mapNum == snapshot.mapNum;
}

} // namespace

// Decides whether chat anchors are given, the remote ones in prylDraws and the local one in
// anchors. The draws themselves do not depend on it.
bool WorldRenderer::fieldIsCalm(const WorldFrameSnapshot& snapshot)
{
    return !snapshot.fieldControlsLocked && !snapshot.paletteFadeActive && snapshot.messageBoxType == 0
        && snapshot.startMenuWindowId == noStartMenu;
}

std::vector<PrylDraw::Exclusion> WorldRenderer::exclusionsInFront(
    const std::vector<FollowerOccluder>& occluders, std::int64_t priority, std::int64_t bottom,
    std::int64_t bottomBehindLocalPlayer)
{
    std::vector<PrylDraw::Exclusion> exclusions;
    for (const auto& occluder : occluders)
        if (occluder.priority() < priority
            || (occluder.priority() == priority
                && (occluder.isLocalPlayer() ? bottomBehindLocalPlayer : bottom) <= occluder.footY()))
            exclusions.emplace_back(
                occluder.x(), occluder.y(), occluder.width(), occluder.height(), occluder.coverage());
    return exclusions;
}

// lighting_ reads the member art_, as the parameter has been moved from by then. Members are
// initialised in declaration order, so art_ has to be declared before lighting_.
WorldRenderer::WorldRenderer(WorldArt art, WorldConfiguration::MotionProfile motion,
    std::set<WorldConfiguration::MapKey> isolatedMaps, std::uint64_t sessionSalt,
    VisibilityPolicy visibilityPolicy)
    : art_(std::move(art))
    , motion_(std::move(motion))
    , isolatedMaps_(std::move(isolatedMaps))
    , sessionSalt_(sessionSalt)
    , visibilityPolicy_(visibilityPolicy)
    , lighting_(art_.eachCharacter() ? art_.eachCharacter()->drought : std::nullopt)
{
}

std::optional<WorldOverlay> WorldRenderer::render(const Input& input)
{
    // Emptied before any return, so a rejected frame cannot leave the previous frame's spot
    // behind.
    localFollowerSpot_.reset();
    if (!admits(input)) {
        // A rejected frame does not move lastVisibleTime_. Motion therefore outlasts a short
        // interruption, but is dropped once the last admitted frame is more than longestGap back.
        if (!continuesFrom(input.at))
            resetMotion();
        return std::nullopt;
    }
    if (!continuesFrom(input.at))
        resetMotion();
    // Must follow the reset above, which clears this time; otherwise the next frame would find
    // nothing to continue from and restart all motion.
    lastVisibleTime_ = input.at;

    const WorldFrameSnapshot& snapshot = input.snapshot;
    std::optional<MapAtlas::Neighbourhood> neighbourhood = input.neighbourhood;
    // A neighbourhood's offsets are relative to its own map, so one for another map is discarded;
    // then only players on the snapshot's map can be placed.
    if (neighbourhood
        && (neighbourhood->mapGroup != snapshot.mapGroup || neighbourhood->mapNum != snapshot.mapNum))
        neighbourhood.reset();
    const std::vector<FollowerOccluder> occluders = this->occluders(input);

    // Comes before the other draws because it also clears framePalettes_ and sweeps recolourings_
    // for the new frame.
    std::vector<PrylDraw> draws = prylDraws(snapshot, art_, motion_, isolatedMaps_, input.players,
        neighbourhood, input.at, input.followerArt, occluders);
    if (auto follower = localFollowerDraw(input, neighbourhood, occluders))
        draws.push_back(std::move(*follower));
    for (auto& actor : stationaryActorDraws(input, occluders))
        draws.push_back(std::move(actor));
    if (auto tag = localNameTagDraw(input))
        draws.push_back(std::move(*tag));
    // Figures lower on the screen come later in the list. The bottom edge is used because heights
    // differ and a tall sprite's top says little about where it stands.
    sortDraws(draws, [](const PrylDraw& draw) { return draw.y() + draw.height(); });

    std::optional<WorldOverlay> composed = compositor_.image(
        draws, input.occlusion, visibilityPolicy_ == VisibilityPolicy::nativeScene, input.canvas);
    std::vector<PrylChatAnchor> chatAnchors = anchors(input, composed);
    if (composed) {
        composed->chatAnchors = std::move(chatAnchors);
        return composed;
    }
    if (chatAnchors.empty())
        return std::nullopt;
    // With nothing composed, an anchor still needs an overlay to travel in, so a fully transparent
    // one of the usual size is made: 240 * 160 * 4 = 153,600 bytes without a canvas.
    const std::int64_t width = input.canvas ? input.canvas->width() : WorldOverlay::pictureWidth;
    const std::int64_t height = input.canvas ? input.canvas->height() : WorldOverlay::pictureHeight;
    return WorldOverlay { std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 0), width,
        height, std::move(chatAnchors) };
}

// The ranges keep the later tile and pixel arithmetic small. A palette fade rejects the frame
// except under persistentActors, and a missing or wrongly sized occlusion buffer rejects it under
// either policy.
bool WorldRenderer::admits(const Input& input) const
{
    const WorldFrameSnapshot& s = input.snapshot;
    return s.complete && std::holds_alternative<OverworldVisibility::Visible>(OverworldVisibility::decide(s))
        && fitsInt16(s.playerX) && fitsInt16(s.playerY) && fitsInt16(s.panH) && fitsInt16(s.panV)
        && isByte(s.mapGroup) && isByte(s.mapNum) && std::llabs(s.cameraX) <= largestCamera
        && std::llabs(s.cameraY) <= largestCamera && std::isfinite(input.at)
        && (visibilityPolicy_ == VisibilityPolicy::persistentActors || !s.paletteFadeActive)
        && input.occlusion && input.occlusion->size() == occlusionBytes;
}

// After a frame at 10.0, a time of 12.0 continues, while 12.5 and 9.9 do not. With no earlier
// frame or a time that is not finite the answer is false.
bool WorldRenderer::continuesFrom(double at) const
{
    return std::isfinite(at) && lastVisibleTime_ && at >= *lastVisibleTime_
        && at - *lastVisibleTime_ <= longestGap;
}

// Clears the time along with the motion, so continuesFrom stays false until render admits another
// frame.
void WorldRenderer::resetMotion()
{
    motions_.clear();
    followerTrails_.clear();
    followerAppearances_.clear();
    motionsMap_.reset();
    localAppearance_.reset();
    localMap_.reset();
    lastVisibleTime_.reset();
    localTrail_.reset();
}

// The time is left as it was, so several skipped pictures in a row add up towards longestGap.
void WorldRenderer::skipPicture(double at)
{
    if (!continuesFrom(at))
        resetMotion();
}

// Unlike skipPicture this moves the last time forward and ignores longestGap, so motion survives a
// pause of any length as long as time does not run backwards.
void WorldRenderer::preserveMotionAcrossPresentationRetirement(double at)
{
    if (std::isfinite(at) && lastVisibleTime_ && at >= *lastVisibleTime_)
        lastVisibleTime_ = at;
    else
        resetMotion();
}

std::vector<FollowerOccluder> WorldRenderer::occluders(const Input& input) const
{
    const auto& native = input.nativeFollowerOccluders;
    std::vector<FollowerOccluder> occluders(native.begin(),
        native.begin() + static_cast<std::ptrdiff_t>(std::min(native.size(), maximumOccluders)));
    const bool localMarked = std::any_of(
        occluders.begin(), occluders.end(), [](const FollowerOccluder& o) { return o.isLocalPlayer(); });
    if (const auto& leader = input.localFollowerPosition; leader && !localMarked) {
        const std::int64_t x = input.snapshot.originX() + leader->x();
        const std::int64_t y = input.snapshot.originY() + leader->y();
        if (auto own
            = FollowerOccluder::make(x, y - 16, 16, 32, y + 16, leader->priority(), std::nullopt, false))
            occluders.push_back(std::move(*own));
    }
    return occluders;
}

std::vector<PrylDraw> WorldRenderer::stationaryActorDraws(
    const Input& input, const std::vector<FollowerOccluder>& occluders)
{
    const WorldFrameSnapshot& snapshot = input.snapshot;
    // Canvas margins widen the visible range: picture coordinates run from -left to width - left -
    // 1, or 0 to 239 without a canvas.
    const std::int64_t left = input.canvas ? input.canvas->left() : 0;
    const std::int64_t top = input.canvas ? input.canvas->top() : 0;
    const std::int64_t width = input.canvas ? input.canvas->width() : WorldOverlay::pictureWidth;
    const std::int64_t height = input.canvas ? input.canvas->height() : WorldOverlay::pictureHeight;
    std::vector<PrylDraw> draws;
    const auto& actors = input.stationaryActors;
    // The first eight entries are considered, not the first eight that can be drawn: a skipped
    // actor still uses up its place.
    for (std::size_t index = 0; index < std::min(actors.size(), maximumStationaryActors); ++index) {
        const WorldStationaryActor& actor = actors[index];
        const PrylSpriteSheet& sheet = actor.sheet();
        // Only 16 x 32 sheets pass, since the visibility test and the draw below use those sizes
        // as fixed numbers.
        if (actor.mapGroup() != snapshot.mapGroup || actor.mapNum() != snapshot.mapNum || actor.x() < 0
            || actor.x() > largestActorCoordinate || actor.y() < 0 || actor.y() > largestActorCoordinate
            || sheet.width != 16 || sheet.height != 32)
            continue;
        SharedPalette palette = frameCosmeticPalette(sheet.basePalette, snapshot);
        if (!palette)
            continue;
        if (const auto hue = actor.assignedHue())
            palette = recoloured(*palette, *hue);
        const PicturePoint at = snapshot.screenPosition(actor.x() + 7, actor.y() + 7);
        // Keeps an actor while at least one pixel column and row can show: without a canvas, x
        // from -15 to 239 and y from -31 to 159.
        if (at.x < -15 - left || at.x > width - left - 1 || at.y < -31 - top || at.y > height - top - 1)
            continue;
        const auto frame = sheet.frame(PrylSpriteSheet::Facing::south, std::nullopt, false, 0);
        const auto* pixels = sheet.pixels(frame);
        if (!pixels)
            continue;
        const auto hue = actor.assignedHue();
        draws.emplace_back(at.x, at.y, SharedVector<std::uint8_t>::borrowing(*pixels), 16, 32, frame.flipped,
            2, std::move(palette), firstScalars(actor.name(), longestName),
            hue ? PrylColourBook::nameColour(*hue) : 0xFFFFFFFF, std::nullopt,
            exclusionsInFront(occluders, 2, at.y + 32), longestName);
    }
    return draws;
}

std::optional<PrylDraw> WorldRenderer::localNameTagDraw(const Input& input) const
{
    const auto& given = input.localCharacterName;
    // An unsuitable name is dropped whole rather than shortened, unlike an actor's, and the figure
    // is still made without it.
    const std::string name
        = given && !given->empty() && scalarCount(*given) <= longestName && !hasControlCharacter(*given)
        ? *given
        : std::string();
    const auto& anchor = input.localChatAnchor;
    if (!anchor || anchor->playerID || !onMapOf(*anchor, input.snapshot))
        return std::nullopt;
    // A clear figure as wide as a standing player's, centred on the anchor, so that its tag is centred there.
    // It stands for the game's own figure even without a name, for the other tags keep off that figure.
    const std::int64_t height
        = std::clamp(input.localPlayerSpriteHeight, std::int64_t { 1 }, std::int64_t { 64 });
    PrylDraw figure(anchor->x - localFigureWidth / 2, anchor->y,
        std::vector<std::uint8_t>(static_cast<std::size_t>(localFigureWidth * height), 0), localFigureWidth,
        height, false, 2, { 0x00000000 }, name, 0xFFFFFFFF, std::nullopt, {}, longestName,
        input.localNuzlocke, input.localMoney);
    figure.localPlayer = true;
    return figure;
}

std::vector<PrylChatAnchor> WorldRenderer::anchors(
    const Input& input, const std::optional<WorldOverlay>& composed) const
{
    // Composed anchors keep their order and the local player's goes last. With nothing composed
    // the local one is the only candidate.
    std::vector<PrylChatAnchor> anchors = composed ? composed->chatAnchors : std::vector<PrylChatAnchor> {};
    const WorldFrameSnapshot& snapshot = input.snapshot;
    const auto& local = input.localChatAnchor;
    const std::int64_t left = input.canvas ? input.canvas->left() : 0;
    const std::int64_t top = input.canvas ? input.canvas->top() : 0;
    const std::int64_t width = input.canvas ? input.canvas->width() : WorldOverlay::pictureWidth;
    const std::int64_t height = input.canvas ? input.canvas->height() : WorldOverlay::pictureHeight;
    // The anchor has to lie inside the drawn area, 0 to 239 by 0 to 159 without a canvas; one
    // outside is left out, not moved to the edge.
    if (fieldIsCalm(snapshot) && local && !local->playerID && onMapOf(*local, snapshot) && local->x >= -left
        && local->x <= width - left - 1 && local->y >= -top && local->y <= height - top - 1)
        anchors.push_back({ std::nullopt, local->x, local->y, local->mapGroup, local->mapNum });
    return anchors;
}

} // namespace prylworld
