// Crystal Advance Redux's lag frames: its main loop sometimes does not finish a frame in time, and the
// memory of such a frame is refused by the sampler, so the other players would blink out. The last good
// picture is redrawn instead, as long as the memory still shows the same scene.
#include "PrylFeatures/world/GameWorldRenderSession.hpp"

#include "PrylWorld/world/OverworldVisibility.hpp"

#include <cstdlib>

namespace prylfeatures {

namespace {

using prylworld::WorldFrameSnapshot;

// This address holds a pointer that has to be followed, whereas the three camera addresses below
// are read in place.
constexpr std::uint32_t reduxSaveBlock1Pointer = 0x03005008;
constexpr std::uint32_t reduxCameraOffsets = 0x03000E90;
constexpr std::uint32_t reduxCameraTotalX = 0x03000E98;
constexpr std::uint32_t reduxCameraTotalY = 0x03000E9A;

// A lag picture may stand in for at most two frames and this long.
constexpr std::uint64_t lagFramesBridged = 2;
constexpr double lagSecondsBridged = 0.05;
constexpr std::uint32_t gameFramesAhead = 3;
// Largest camera shift per axis, inclusive. A player tile counts 16 in the origin formula, so this
// is half a tile.
constexpr std::int64_t originDrift = 8;
constexpr std::uint8_t noStartMenu = 0xFF;

// A byte difference taken as a signed 8-bit value.
std::int64_t signedByte(std::int64_t value)
{
    // The mask keeps the low eight bits, so a difference that wrapped past 256 comes out small
    // again: 4 - 8 * 31 = -244 becomes 12, while 250 becomes -6.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

bool overworldShown(const WorldFrameSnapshot& snapshot)
{
    return std::holds_alternative<prylworld::OverworldVisibility::Visible>(
        prylworld::OverworldVisibility::decide(snapshot));
}

} // namespace

bool GameWorldRenderSession::isRedux() const
{
    return m_romSHA1 == GameProfile::redux().sha1;
}

std::optional<prylworld::PicturePoint> GameWorldRenderSession::reduxNativeOrigin(
    const prylcore::MemorySnapshot& memory) const
{
    if (!isRedux())
        return std::nullopt;
    const auto reader = WorldRAMReader::over(memory);
    const auto block = reader.word(reduxSaveBlock1Pointer);
    // The pointer comes from game memory and may hold anything during a transition, so it must
    // pass the profile's range check before the position is read through it.
    if (!block || !m_profile.saveBlocks.block1.canBe(*block))
        return std::nullopt;
    const auto position = reader.read(*block, 4);
    const auto offsets = reader.read(reduxCameraOffsets, 4);
    const auto totalX = reader.read(reduxCameraTotalX, 2);
    const auto totalY = reader.read(reduxCameraTotalY, 2);
    if (!position || !offsets || !totalX || !totalY)
        return std::nullopt;
    // Player tile, camera total and fine scroll all move the origin the opposite way, hence the
    // minus signs. With tile x 10, total -4 and offset bytes 8 and 1, the result is -160 + 4 - 0 =
    // -156.
    const auto x
        = -16 * s16(*position, 0) - s16(*totalX, 0) - signedByte(u8(*offsets, 0) - 8 * u8(*offsets, 2));
    // The vertical origin has a further constant -8. Tile y 5, total 0 and offset bytes 16 and 1
    // give -8 - (80 + 0 + 8) = -96.
    const auto y
        = -8 - (16 * s16(*position, 2) + s16(*totalY, 0) + signedByte(u8(*offsets, 1) - 8 * u8(*offsets, 3)));
    return prylworld::PicturePoint { x, y };
}

std::optional<GameWorldRenderSession::LagPicture> GameWorldRenderSession::lagPictureOf(
    const prylcore::FrameSnapshot& frame, const RenderRequest& request, std::uint64_t motionOwner,
    const prylworld::WorldRenderer::Input& drawn, const NativeSprites::PlayerIdentity& player) const
{
    const auto& view = frame.extendedView();
    // The previous capture is dereferenced without a check, so the caller must pass a frame that
    // has one.
    const auto& previous = frame.previousNativeMemory()->memory;
    // The camera origin must equal the drawn one exactly, because renderReduxLag later measures
    // camera movement as the difference between the two. An unreadable origin is an empty
    // optional, which also compares unequal and stores nothing.
    if (!isRedux() || !request.extendedCanvas || !view || !view->admitsCanvasActors()
        || fieldHold(previous) != FieldHold::free || fieldHold(frame.memory()) != FieldHold::free
        || reduxNativeOrigin(previous)
            != prylworld::PicturePoint { drawn.snapshot.originX(), drawn.snapshot.originY() })
        return std::nullopt;
    return LagPicture {
        .sequence = frame.sequence(),
        .generation = frame.generation(),
        .scope = request.renderScope,
        .motionOwner = motionOwner,
        .at = request.at,
        .snapshot = drawn.snapshot,
        .player = player,
        .players = request.players,
        .lineage = request.savedGameLineage,
        .name = request.localCharacterName,
        .nuzlocke = request.localNuzlocke,
        .anchor = drawn.localChatAnchor,
        .height = drawn.localPlayerSpriteHeight,
        .neighbourhood = drawn.neighbourhood,
        .sides = view->sides(),
    };
}

bool GameWorldRenderSession::showsStoredScene(const WorldFrameSnapshot& snapshot,
    const prylcore::MemorySnapshot& memory, const std::optional<std::string>& lineage) const
{
    // Needs a stored lag picture; renderReduxLag checks for one before calling this.
    const auto& stored = m_lagPicture->snapshot;
    // Run on both captures of a lag frame, so a menu, message box, fade, warp or map change in
    // either one ends the bridging. An absent lineage skips the saved game comparison.
    return overworldShown(snapshot) && !snapshot.fieldControlsLocked && !snapshot.paletteFadeActive
        && snapshot.messageBoxType == 0 && snapshot.startMenuWindowId == noStartMenu
        && fieldHold(memory) == FieldHold::free && snapshot.mapGroup == stored.mapGroup
        && snapshot.mapNum == stored.mapNum && snapshot.playerPalette == stored.playerPalette
        && snapshot.playerPaletteBeforeTint == stored.playerPaletteBeforeTint
        && snapshot.tintMode == stored.tintMode && m_sprites.playerIdentity(memory) == m_lagPicture->player
        && (!lineage || this->lineage(memory) == lineage)
        && snapshot.frameCounter - stored.frameCounter <= gameFramesAhead;
}

std::optional<WorldPictureOverlay> GameWorldRenderSession::renderReduxLag(
    const prylcore::FrameSnapshot& frame, const RenderRequest& request, std::uint64_t motionOwner)
{
    const auto& lag = m_lagPicture;
    const auto& view = frame.extendedView();
    const auto& capture = frame.previousNativeMemory();
    // The stored picture is reused only for an unchanged request. Testing the order before
    // subtracting keeps the unsigned difference from wrapping: after stored sequence 100, frames
    // 101 and 102 pass, 100 and 103 do not.
    if (!isRedux() || !request.extendedCanvas || !lag || lag->generation != frame.generation()
        || lag->scope != request.renderScope || lag->motionOwner != motionOwner
        || request.players != lag->players || request.savedGameLineage != lag->lineage
        || request.localCharacterName != lag->name || request.localNuzlocke != lag->nuzlocke
        || frame.sequence() <= lag->sequence || frame.sequence() - lag->sequence > lagFramesBridged
        || request.at < lag->at || request.at - lag->at > lagSecondsBridged || !view
        || !view->admitsCanvasActors() || view->sides() != lag->sides || !view->occlusion() || !capture
        || !frame.occlusionValid() || !capture->occlusionValid
        || !capture->immediatelyPrecedes(frame.generation(), frame.sequence(), frame.emulatorFrame()))
        return std::nullopt;

    // The game left its frame unfinished in one of the two captures.
    const auto& previous = capture->memory;
    const auto intrCheckBefore = WorldRAMReader::over(previous).read(m_profile.main.intrCheck(), 2);
    const auto intrCheckNow = WorldRAMReader::over(frame.memory()).read(m_profile.main.intrCheck(), 2);
    // Bit 0 set in either capture is enough; clear in both means this is no lag frame, and
    // unreadable memory is refused too.
    if (!intrCheckBefore || !intrCheckNow || ((u16(*intrCheckBefore, 0) | u16(*intrCheckNow, 0)) & 1) == 0)
        return std::nullopt;

    // Fresh samplers: the session's own carry state from frame to frame.
    auto previousSampler = OwnedWorldSampler::make(m_profile);
    auto currentSampler = OwnedWorldSampler::make(m_profile);
    if (!previousSampler || !currentSampler)
        return std::nullopt;
    const auto before = previousSampler->sample(WorldRAMReader::snapshotRead(previous), true);
    const auto now = currentSampler->sample(WorldRAMReader::snapshotRead(frame.memory()), true);
    // Taken from the previous capture, the same memory an ordinary picture is drawn from.
    const auto origin = reduxNativeOrigin(previous);
    if (!before || !now || !origin || !showsStoredScene(*before, previous, request.savedGameLineage)
        || !showsStoredScene(*now, frame.memory(), request.savedGameLineage))
        return std::nullopt;
    // A stored origin of -160 and a camera now at -164 give a shift of -4, which is accepted; a
    // shift of 9 on either axis is refused.
    const auto shiftX = origin->x - lag->snapshot.originX();
    const auto shiftY = origin->y - lag->snapshot.originY();
    if (std::abs(shiftX) > originDrift || std::abs(shiftY) > originDrift)
        return std::nullopt;

    prylworld::WorldRenderer::Input input;
    input.snapshot = lag->snapshot;
    // The stored snapshot stays as it was except for its origin, which follows the camera, and the
    // player palette.
    input.snapshot.verifiedPresentationOrigin = origin;
    input.snapshot.playerPalette = before->playerPalette;
    // Occlusion belongs to the frame being shown, not to the stored picture.
    input.occlusion = frame.occlusion();
    // Without a proven saved game the player list stays empty.
    if (request.savedGameLineage)
        input.players = request.players;
    input.neighbourhood = lag->neighbourhood;
    input.at = request.at;
    input.followerArt = request.followerArt.get();
    // The anchor moves by the same shift as the origin, so it keeps its place relative to the
    // picture.
    if (lag->anchor)
        input.localChatAnchor = prylworld::PrylChatAnchor { std::nullopt, lag->anchor->x + shiftX,
            lag->anchor->y + shiftY, lag->anchor->mapGroup, lag->anchor->mapNum };
    input.localNuzlocke = request.localNuzlocke;
    input.localCharacterName = request.localCharacterName;
    input.localMoney = request.localMoney;
    input.localPlayerSpriteHeight = lag->height;
    input.canvas = canvasOf(frame, request.canvasPinInsets);
    auto overlay = m_renderer.render(input);
    if (!overlay)
        return std::nullopt;
    // The overlay is bound to the current frame and the previous capture, not to the stored
    // picture's frame. The lag picture is left untouched, so a second lag frame is still measured
    // from the last good one and the limits cannot be extended by chaining.
    return WorldPictureOverlay {
        .identity = { frame.generation(), frame.sequence(), frame.emulatorFrame() },
        .preparedMemoryIdentity = { capture->generation, capture->sequence, capture->emulatorFrame },
        .policy = policy(),
        .snapshot = input.snapshot,
        .overlay = overlay->withoutChatAnchors(),
        .ferryTickets = {},
        .presentationOnly = true,
    };
}

} // namespace prylfeatures
