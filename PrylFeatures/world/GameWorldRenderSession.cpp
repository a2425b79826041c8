/*
 * Draws remote players, followers and ferry tickets over the game's picture, one captured frame at
 * a time. build identifies an image and loads its art, make checks that profile, art and samplers
 * fit together, and render then expects frames of one generation in rising sequence. Each frame
 * brings two memories: the picture is drawn from the preceding one, and the current one has to
 * agree with it. render leaves through refuse whenever it has no picture, so the talk spot and the
 * lag picture do not outlive a refusal. The samplers, motion and frame counters carried between
 * calls are guarded by m_lock.
 */
#include "PrylFeatures/world/GameWorldRenderSession.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylFeatures/world/FerryTicketRenderAdmission.hpp"
#include "PrylFeatures/world/GameFerryDockSession.hpp"
#include "PrylWorld/world/OverworldVisibility.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace prylfeatures {

namespace {

using prylworld::WorldFrameSnapshot;

constexpr std::int64_t mapHeaderSize = 28;
constexpr std::int64_t playersDrawnAtMost = 256;
constexpr std::int64_t furthestConnectionShift = 32'768;
constexpr std::int64_t defaultSpriteHeight = 32;
constexpr std::uint8_t scriptContextIdle = 2;

// Completeness is tested first, so decide is not asked about a snapshot that was only partly read.
bool visible(const WorldFrameSnapshot& snapshot)
{
    return snapshot.complete
        && std::holds_alternative<prylworld::OverworldVisibility::Visible>(
            prylworld::OverworldVisibility::decide(snapshot));
}

// The art the profile draws with: a book exactly when each character has its own look.
bool artFits(const GameProfile& profile, const prylworld::WorldArt& art)
{
    return profile.playerArt.drawsEachCharacter ? art.eachCharacter() != nullptr : art.shared() != nullptr;
}

WorldRAMReader::Read readOf(const prylcore::MemorySnapshot& memory)
{
    return WorldRAMReader::snapshotRead(memory);
}

// The ticket figures of the game's harbours, loaded from the image; the generated ones stand in when there
// is no image or no harbour.
GameWorldRenderSession::TicketSheets ticketSheetsOf(const std::optional<GameFerryDockSession>& docks,
    const std::optional<prylcore::CartridgeImage>& rom, GameWorldRenderSession::TicketSheets generated)
{
    // Once there are both harbours and an image, the generated sheets are no longer used. A
    // harbour whose art does not load is simply missing from the map, and admittedTickets then
    // leaves its ticket out.
    if (!docks || !rom)
        return generated;
    GameWorldRenderSession::TicketSheets sheets;
    for (const auto& placement : docks->ticketPlacements())
        if (auto sheet = docks->ticketArtwork(*rom, placement.dock.id))
            sheets.emplace(placement.dock.id, std::move(*sheet));
    return sheets;
}

} // namespace

std::string rawValue(WorldPicturePolicy policy)
{
    // Whatever is not fireRedOrdinaryV1 is written as profiledOverworldV2, so a new policy needs a
    // case here as well as in worldPicturePolicy, which reads these strings back.
    return policy == WorldPicturePolicy::fireRedOrdinaryV1 ? "fireRedOrdinaryV1" : "profiledOverworldV2";
}

std::optional<WorldPicturePolicy> worldPicturePolicy(const std::string& rawValue)
{
    if (rawValue == "fireRedOrdinaryV1")
        return WorldPicturePolicy::fireRedOrdinaryV1;
    if (rawValue == "profiledOverworldV2")
        return WorldPicturePolicy::profiledOverworldV2;
    return std::nullopt;
}

// m_followerReader is built from cartridge(), which looks at m_cartridgeImage. Members are
// initialised in the order the class declares them, not in the order of this list, so the image
// has to be declared before the reader.
GameWorldRenderSession::GameWorldRenderSession(const GameProfile& profile, std::string sha1,
    prylworld::WorldArt art, std::uint64_t sessionSalt, std::optional<prylworld::MapAtlas> atlas,
    std::optional<prylcore::CartridgeImage> rom, OwnedWorldSampler current, OwnedWorldSampler prepared,
    std::vector<FerryTicketPlacement> ticketPlacements, TicketSheets ticketSheets)
    : m_romSHA1(std::move(sha1))
    , m_profile(profile)
    , m_sprites(profile)
    , m_cartridgeImage(std::move(rom))
    , m_followerReader(profile, cartridge())
    , m_drawsLocalFollower(
          WorldCapabilities(profile).localFollowerDraw || WorldCapabilities(profile).localFollowerBridge)
    , m_bridgesNativeFollower(WorldCapabilities(profile).localFollowerBridge)
    , m_ticketPlacements(std::move(ticketPlacements))
    , m_ticketSheets(std::move(ticketSheets))
    , m_currentSampler(std::move(current))
    , m_preparedSampler(std::move(prepared))
    , m_renderer(std::move(art), profile.worldMotionConfiguration(), profile.worldIsolatedMaps(), sessionSalt,
          prylworld::WorldRenderer::VisibilityPolicy::persistentActors)
    , m_atlas(std::move(atlas))
{
}

std::shared_ptr<GameWorldRenderSession> GameWorldRenderSession::make(const GameProfile& profile,
    const std::string& sha1, prylworld::WorldArt art, std::uint64_t sessionSalt,
    std::optional<prylworld::MapAtlas> atlas, std::optional<prylcore::CartridgeImage> rom,
    bool includeFerryTickets, TicketSheets generatedTicketSheets)
{
    // The hash must be the profile's own and also one that forROM knows, so a profile cannot be
    // paired with another game's image.
    if (sha1 != profile.sha1 || !GameProfile::forROM(sha1) || !WorldCapabilities(profile).overlay)
        return nullptr;
    // render samples two memories for each frame. Each gets a sampler of its own, so that what one
    // remembers from frame to frame does not mix with the other's.
    auto current = OwnedWorldSampler::make(profile);
    auto prepared = OwnedWorldSampler::make(profile);
    if (!current || !prepared || !artFits(profile, art))
        return nullptr;
    std::vector<FerryTicketPlacement> placements;
    TicketSheets sheets;
    if (includeFerryTickets) {
        const auto docks = GameFerryDockSession::make(profile, FerryDockInteraction::overlayTicket);
        if (docks)
            placements = docks->ticketPlacements();
        sheets = ticketSheetsOf(docks, rom, std::move(generatedTicketSheets));
    }
    // rom is moved only here, after ticketSheetsOf has read the ticket art from it.
    return std::shared_ptr<GameWorldRenderSession>(new GameWorldRenderSession(profile, sha1, std::move(art),
        sessionSalt, std::move(atlas), std::move(rom), std::move(*current), std::move(*prepared),
        std::move(placements), std::move(sheets)));
}

std::shared_ptr<GameWorldRenderSession> GameWorldRenderSession::build(
    const prylcore::CartridgeImage& image, std::uint64_t sessionSalt, bool includeFerryTickets)
{
    const auto identification = RomIdentification::make(image);
    if (!identification)
        return nullptr;
    const auto profile = GameProfile::forROM(identification->sha1());
    // The capability is tested before the art is loaded, which spares that work for a game that
    // could not be drawn anyway; make tests it again for callers that come to it directly.
    if (!profile || !WorldCapabilities(*profile).overlay)
        return nullptr;
    const prylworld::WorldROM rom { image.shared() };
    auto art = prylworld::WorldArt::load(rom, profile->worldArtConfiguration());
    if (!art)
        return nullptr;
    auto atlas = prylworld::MapAtlas::make(rom, profile->worldAtlasConfiguration());
    return make(*profile, identification->sha1(), std::move(*art), sessionSalt, std::move(atlas), image,
        includeFerryTickets);
}

QCoro::Task<std::shared_ptr<GameWorldRenderSession>> GameWorldRenderSession::prepare(
    prylcore::CartridgeImage rom, std::uint64_t sessionSalt, bool includeFerryTickets, std::stop_token stop)
{
    using Session = std::shared_ptr<GameWorldRenderSession>;
    if (stop.stop_requested())
        co_return Session();
    auto session = co_await prepareInBackground(
        std::move(rom), [stop, sessionSalt, includeFerryTickets](const prylcore::CartridgeImage& image) {
            // The job may start some time after it was handed over, so the token is checked again
            // before the costly build.
            return stop.stop_requested() ? Session() : build(image, sessionSalt, includeFerryTickets);
        });
    // A session built after the stop is dropped.
    co_return stop.stop_requested() ? Session() : session;
}

// The span points into the image held by m_cartridgeImage and must not be kept longer than the
// session.
std::optional<std::span<const std::uint8_t>> GameWorldRenderSession::cartridge() const
{
    return m_cartridgeImage ? std::optional<std::span<const std::uint8_t>>(m_cartridgeImage->bytes())
                            : std::nullopt;
}

// render takes the same lock, so a picture under way is finished first, and a later call finds
// m_closed set and is refused.
void GameWorldRenderSession::invalidate()
{
    const std::lock_guard guard(m_lock);
    m_closed = true;
    m_lagPicture.reset();
    m_renderer.resetMotion();
    m_currentSampler.reset();
    m_preparedSampler.reset();
}

std::map<std::string, prylworld::PrylMotion> GameWorldRenderSession::motions()
{
    const std::lock_guard guard(m_lock);
    return m_renderer.motions();
}

// The caller must hold m_lock. Without resetMotion only the samplers start afresh, which suits a
// gap in the frames. With it the game's frame counter and the arrival map are forgotten too, so
// the next frame is treated like one on a newly entered map and the local follower is held back.
void GameWorldRenderSession::resetSampling(bool resetMotion)
{
    m_currentSampler.reset();
    m_preparedSampler.reset();
    if (!resetMotion)
        return;
    m_renderer.resetMotion();
    m_gameFrame.reset();
    m_arrivalMap.reset();
    m_holdingArrival = true;
}

// Sorts the field into three states, taking the strictest, warping, whenever a byte cannot be
// read. Only an unlocked field with an idle script context is free.
GameWorldRenderSession::FieldHold GameWorldRenderSession::fieldHold(
    const prylcore::MemorySnapshot& memory) const
{
    const auto reader = WorldRAMReader::over(memory);
    const auto fade = reader.byte(m_profile.world.paletteFadeActive);
    const auto object = reader.byte(m_profile.world.playerObjectEventId());
    // The object number is checked before it is multiplied into an address, so a stray value
    // cannot lead to a read beyond the object events.
    if (!fade || !object || *object >= GameProfile::ObjectEventLayout::count)
        return FieldHold::warping;
    const auto objectFlags = reader.byte(m_profile.world.objectEvents
        + static_cast<std::uint32_t>(*object * GameProfile::ObjectEventLayout::stride) + 1);
    const auto lock = reader.byte(m_profile.idle.lockFieldControls);
    const auto script = reader.byte(m_profile.idle.scriptContextStatus);
    // The fade bit and the object's flag bit are looked at before the lock, so a field that is
    // locked during a fade counts as warping and not merely as busy.
    if (!objectFlags || !lock || !script || (*fade & 0x80) != 0 || (*objectFlags & 0x20) != 0)
        return FieldHold::warping;
    return *lock == 0 && *script == scriptContextIdle ? FieldHold::free : FieldHold::busy;
}

// Gives the trainer ID as eight lowercase hex digits in memory order: the bytes 39 30 00 00 become
// \"39300000\". render compares this text with the lineage of the saved game it was asked for.
std::optional<std::string> GameWorldRenderSession::lineage(const prylcore::MemorySnapshot& memory) const
{
    const auto reader = WorldRAMReader::over(memory);
    const auto& location = m_profile.saveBlocks.block2;
    // The block is either at a fixed address or behind a pointer. In the second case the pointer
    // is read anew from this memory and must hold an address the block can have.
    auto block = location.block();
    if (const auto pointer = location.pointer()) {
        const auto value = reader.word(*pointer);
        if (!value || !location.canBe(*value))
            return std::nullopt;
        block = *value;
    }
    const auto trainerId = reader.read(block + m_profile.saveBlocks.trainerId, 4);
    if (!trainerId)
        return std::nullopt;
    std::string text;
    for (const auto byte : *trainerId) {
        // Two digits and the terminating zero. The padding in the format keeps the leading zero of
        // a small byte, so texts of different IDs cannot run together.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::optional<prylworld::WorldCanvas> GameWorldRenderSession::canvasOf(
    const prylcore::FrameSnapshot& frame, const prylcore::ExtendedViewPinInsets& wanted)
{
    const auto& view = frame.extendedView();
    if (!view || !view->admitsCanvasActors() || !view->occlusion())
        return std::nullopt;
    const auto sides = view->sides();
    // Each wanted inset is limited to the border on its side: 40 with a left border of 24 becomes
    // 24, and -5 becomes 0. The borders must not be negative, because std::clamp needs its lower
    // bound to be no higher than its upper one.
    return prylworld::WorldCanvas::make(sides.left(), sides.top(), view->width(), view->height(),
        *view->occlusion(),
        { std::clamp(wanted.left(), 0, sides.left()), std::clamp(wanted.right(), 0, sides.right()),
            std::clamp(wanted.top(), 0, sides.top()), std::clamp(wanted.bottom(), 0, sides.bottom()) });
}

// The common way out of render without a picture. A time tells the renderer that a picture was
// skipped at that moment; without one the renderer is left alone. The game's frame counter is
// stored only for the sequence render has recorded, so a frame turned away at the door cannot move
// it.
std::optional<WorldPictureOverlay> GameWorldRenderSession::refuse(
    std::optional<double> skippedAt, std::optional<std::uint32_t> gameFrame, std::uint64_t sequence)
{
    if (skippedAt)
        m_renderer.skipPicture(*skippedAt);
    if (gameFrame && m_sequence == sequence)
        m_gameFrame = gameFrame;
    m_followerTalkSpot->store(std::nullopt);
    m_lagPicture.reset();
    return std::nullopt;
}

std::optional<prylworld::FollowerAppearance> GameWorldRenderSession::localFollower(
    const prylcore::MemorySnapshot& previous, const prylcore::MemorySnapshot& current,
    const RenderRequest& request, bool heldBack) const
{
    if (!request.localFollowerEnabled || !m_drawsLocalFollower || !request.followerArt || heldBack)
        return std::nullopt;
    if (m_bridgesNativeFollower) {
        // A game with a follower of its own keeps it, except Radical Red for species it has no art for.
        const auto ownFollowerOff = [this](const prylcore::MemorySnapshot& memory) {
            const auto state = NativeFollowerPresence::state(m_profile, memory);
            return state == NativeFollowerPresence::State::disabled
                || state == NativeFollowerPresence::State::absent;
        };
        // Both memories have to show that the game draws no follower itself. Testing just one
        // could put two followers on the picture while the game switches its own on or off.
        if (m_romSHA1 != GameProfile::radicalRed().sha1
            || !RadicalRedNativeFollowerArtwork::requiresOverlay(previous)
            || !RadicalRedNativeFollowerArtwork::requiresOverlay(current) || !ownFollowerOff(previous)
            || !ownFollowerOff(current))
            return std::nullopt;
    }
    const auto before = m_followerReader.read(previous);
    const auto now = m_followerReader.read(current);
    // A lead that changes between the two memories gives no follower for this frame, since the
    // picture could belong to either.
    return before && now && *before == *now ? before : std::nullopt;
}

// render must have checked that the frame has a previous capture, because it is dereferenced here
// without a test.
std::vector<FerryTicketPlacement> GameWorldRenderSession::admittedTickets(
    const prylcore::FrameSnapshot& frame, const RenderRequest& request, const WorldFrameSnapshot& prepared,
    const WorldFrameSnapshot& current) const
{
    const auto& scope = request.ferryTicketScope;
    // The scope must name this cartridge, this generation and the same saved game as the request;
    // a scope left over from another session admits no tickets.
    if (!scope || scope->romSHA1 != m_romSHA1 || scope->generation != frame.generation()
        || scope->gameProfileID.empty() || request.savedGameLineage != scope->lineage)
        return {};
    const auto& previous = frame.previousNativeMemory()->memory;
    std::vector<FerryTicketPlacement> tickets;
    // A ticket needs its sheet and permission in both memories, each paired with its own snapshot.
    // The sheet test is also what lets render call m_ticketSheets.at without it throwing.
    for (const auto& placement : m_ticketPlacements)
        if (m_ticketSheets.contains(placement.dock.id)
            && FerryTicketRenderAdmission::permits(placement, m_profile, prepared, previous)
            && FerryTicketRenderAdmission::permits(placement, m_profile, current, frame.memory()))
            tickets.push_back(placement);
    return tickets;
}

// Tells a walk over a map border from a warp. The shift expresses the current map's tiles in the
// prepared map's coordinates, and the player may then have moved one tile at most. With the player
// at (5, 0), a shift of (0, -20) and a new position of (5, 19), the distance is |-20 + 19 - 0| =
// 1, which is accepted.
bool GameWorldRenderSession::stepsAcrossConnection(const WorldFrameSnapshot& prepared,
    const WorldFrameSnapshot& current,
    const std::optional<prylworld::MapAtlas::Neighbourhood>& neighbourhood) const
{
    // Without an atlas or a readable map header there is no neighbourhood, so a change of map is
    // refused.
    if (!neighbourhood)
        return false;
    const auto shift = neighbourhood->shifts.find(prylworld::MapAtlas::key(current.mapGroup, current.mapNum));
    if (shift == neighbourhood->shifts.end())
        return false;
    const auto [dx, dy] = shift->second;
    // The limit on the shift comes first, so an absurd offset is turned away before it is added to
    // a position.
    return std::abs(dx) <= furthestConnectionShift && std::abs(dy) <= furthestConnectionShift
        && std::abs(dx + current.playerX - prepared.playerX)
            + std::abs(dy + current.playerY - prepared.playerY)
        < 2;
}

std::optional<WorldPictureOverlay> GameWorldRenderSession::render(
    const prylcore::FrameSnapshot& frame, const RenderRequest& request)
{
    const std::lock_guard guard(m_lock);
    const auto sequence = frame.sequence();
    // These tests come before the sequence, scopes or motion are touched, so a late or repeated
    // frame cannot disturb them. An equal sequence is refused as well, which means a frame is
    // drawn once at most.
    if (m_closed || !std::isfinite(request.at) || (m_generation && *m_generation != frame.generation())
        || (m_sequence && *m_sequence >= sequence))
        return refuse(std::nullopt, std::nullopt, sequence);

    // The walking motion belongs to its owner; a new presentation under the same owner keeps it.
    const auto owner = request.motionOwnershipScope.value_or(request.renderScope);
    if (m_motionOwnershipScope != owner)
        m_renderer.resetMotion();
    else if (m_renderScope != request.renderScope)
        m_renderer.preserveMotionAcrossPresentationRetirement(request.at);
    m_motionOwnershipScope = owner;
    m_renderScope = request.renderScope;
    // The first accepted frame ties the session to its generation; the test above turns away a
    // different one from then on.
    m_generation = frame.generation();

    // The first frame counts as continuous, and so does 8 after 7. With 9 after 7 a frame is
    // missing, so the samplers start afresh while the walking motion is kept.
    const bool continuous = !m_sequence
        || (*m_sequence != std::numeric_limits<std::uint64_t>::max() && *m_sequence + 1 == sequence);
    m_sequence = sequence;
    if (!continuous)
        resetSampling(false);

    const auto& previousCapture = frame.previousNativeMemory();
    if (!frame.occlusionValid() || !previousCapture || !previousCapture->occlusionValid
        || !previousCapture->immediatelyPrecedes(frame.generation(), sequence, frame.emulatorFrame())) {
        // This frame goes unsampled, so the samplers must not carry what they remember across the
        // hole.
        resetSampling(false);
        return refuse(request.at, std::nullopt, sequence);
    }
    const auto& previous = previousCapture->memory;
    const auto& currentMemory = frame.memory();

    const auto current = m_currentSampler.sample(readOf(currentMemory), false);
    const auto prepared = current ? m_preparedSampler.sample(readOf(previous), false) : std::nullopt;
    if (!current || !prepared) {
        // A frame the game did not finish: Crystal Advance Redux may keep showing the last picture.
        auto redrawn = renderReduxLag(frame, request, owner);
        if (!redrawn)
            return refuse(request.at, std::nullopt, sequence);
        // The game state of this frame could not be sampled, so there is no confirmed place at
        // which the follower could be talked to.
        m_followerTalkSpot->store(std::nullopt);
        return redrawn;
    }

    // A counter that runs backwards, say from 500 to 120, means the game was reset or an earlier
    // state was loaded, and the old motion no longer applies. Running from the highest value to 0
    // is ordinary wrapping and is let through.
    if (m_gameFrame && current->frameCounter < *m_gameFrame
        && !(*m_gameFrame == std::numeric_limits<std::uint32_t>::max() && current->frameCounter == 0)) {
        // The reset has to come before refuse: it clears m_gameFrame, and refuse then stores the
        // new, lower counter as the next starting point.
        resetSampling(true);
        return refuse(std::nullopt, current->frameCounter, sequence);
    }

    // The picture of the previous capture stands for this frame only when the two agree.
    const auto identity = m_sprites.playerIdentity(currentMemory);
    // The game may have advanced by one frame between the captures or not at all. The cast keeps
    // the sum at 32 bits, so 0 follows 0xFFFFFFFF.
    const bool adjacentFrames = current->frameCounter == prepared->frameCounter
        || current->frameCounter == static_cast<std::uint32_t>(prepared->frameCounter + 1);
    if (!visible(*current) || !visible(*prepared) || !adjacentFrames || current->playerPalette.size() != 16
        || prepared->playerPalette.size() != 16 || !identity
        || identity != m_sprites.playerIdentity(previous))
        return refuse(request.at, current->frameCounter, sequence);

    std::optional<prylworld::MapAtlas::Neighbourhood> neighbourhood;
    if (m_atlas) {
        if (const auto header
            = WorldRAMReader::over(previous).read(m_profile.world.mapHeader, mapHeaderSize)) {
            // The header comes from the previous memory and so belongs to the prepared map. It is
            // learnt before the neighbourhood is asked for, so that the answer can already take it
            // into account.
            m_atlas->learn(*header, prepared->mapGroup, prepared->mapNum, request.at);
            neighbourhood = m_atlas->neighbourhood(prepared->mapGroup, prepared->mapNum);
        }
    }
    const bool sameMap = current->mapGroup == prepared->mapGroup && current->mapNum == prepared->mapNum;
    if (!sameMap && !stepsAcrossConnection(*prepared, *current, neighbourhood))
        return refuse(request.at, current->frameCounter, sequence);

    // Both memories must show the requested saved game. Remote players and tickets depend on this,
    // so they do not appear over another save or in the frame in which one is replaced by another.
    const bool lineageConfirmed = request.savedGameLineage
        && lineage(currentMemory) == request.savedGameLineage
        && lineage(previous) == request.savedGameLineage;

    const auto arrival = prylworld::MapAtlas::key(current->mapGroup, current->mapNum);
    // Each change of map starts a new hold on the local follower, and so does the first frame
    // after a motion reset, because the arrival map is then empty.
    if (m_arrivalMap != arrival) {
        m_arrivalMap = arrival;
        m_holdingArrival = true;
    }
    const auto holdBefore = fieldHold(previous);
    const auto holdNow = fieldHold(currentMemory);
    // The hold ends at the first frame whose two memories are both free. After that a merely busy
    // field, such as one with a script running, does not bring it back; only warping or a new
    // arrival does.
    if (holdBefore == FieldHold::free && holdNow == FieldHold::free)
        m_holdingArrival = false;
    const bool heldBack
        = m_holdingArrival || holdBefore == FieldHold::warping || holdNow == FieldHold::warping;
    const auto follower = localFollower(previous, currentMemory, request, heldBack);

    // Nothing here is left to draw, and an empty character name counts as none. The motion is
    // dropped so that figures do not carry on from old positions when drawing resumes.
    if (!lineageConfirmed && !follower && !request.localNuzlocke
        && request.localCharacterName.value_or("").empty()) {
        m_renderer.resetMotion();
        return refuse(std::nullopt, current->frameCounter, sequence);
    }

    const auto bounds = m_sprites.spriteBounds(previous, identity->sprite, true);
    std::optional<prylworld::FollowerLeaderPosition> leader;
    if (bounds) {
        // The prepared facing is used only when it is one of the four directions, 1 to 4; another
        // value falls back to 1.
        const auto facing
            = prepared->playerFacing >= 1 && prepared->playerFacing <= 4 ? prepared->playerFacing : 1;
        // Places a 16-pixel square at the feet of the sprite, centred on its width, and takes off
        // the origin. A sprite 32 wide and 32 high at (104, 64) gives 104 + 8 = 112 across and 64
        // + 32 - 16 = 80 down, before the origin is subtracted.
        leader = prylworld::FollowerLeaderPosition::make(
            bounds->x() + (bounds->width() - 16) / 2 - prepared->originX(),
            bounds->y() + bounds->height() - prepared->originY() - 16, facing, bounds->priority());
    }

    auto canvas = request.extendedCanvas ? canvasOf(frame, request.canvasPinInsets) : std::nullopt;

    const auto tickets = lineageConfirmed ? admittedTickets(frame, request, *prepared, *current)
                                          : std::vector<FerryTicketPlacement> {};
    // Remote followers count only with a confirmed lineage, because without it the players are not
    // handed to the renderer. Without follower art the answer is false whatever the players have.
    const bool followersPresent = request.followerArt
        && (follower
            || (lineageConfirmed
                && std::any_of(request.players.begin(), request.players.end(),
                    [](const prylworld::RemotePlayer& player) {
                        return player.presence().follower.has_value();
                    })));

    prylworld::WorldRenderer::Input input;
    // The figures are placed by the prepared state alone; the current memory has only served to
    // confirm it.
    input.snapshot = *prepared;
    input.occlusion = frame.occlusion();
    // Takes the first 256 players in the request's order. The end is the smaller of that limit and
    // the list's size, so a short list is copied whole.
    if (lineageConfirmed)
        input.players.assign(request.players.begin(),
            request.players.begin() + std::min<std::int64_t>(request.players.size(), playersDrawnAtMost));
    input.neighbourhood = neighbourhood;
    input.at = request.at;
    input.localFollower = follower;
    input.localFollowerPosition = leader;
    // A borrowed pointer: the request keeps the art alive while this call runs.
    input.followerArt = request.followerArt.get();
    // The player's own figure, at least, stands in front of the figures drawn behind it.
    if (followersPresent || !tickets.empty())
        input.nativeFollowerOccluders = m_sprites.nativeObjects(previous, canvas.has_value(), cartridge());
    else if (!input.players.empty())
        input.nativeFollowerOccluders
            = m_sprites.spriteObjects(previous, identity->sprite, true, cartridge());
    if (bounds) {
        input.localChatAnchor = prylworld::PrylChatAnchor { std::nullopt, bounds->x() + bounds->width() / 2,
            bounds->y(), prepared->mapGroup, prepared->mapNum };
        input.localPlayerSpriteHeight = bounds->height();
    } else {
        // Without sprite bounds there is no chat anchor and no leader position either, only this
        // assumed height.
        input.localPlayerSpriteHeight = defaultSpriteHeight;
    }
    input.localNuzlocke = request.localNuzlocke;
    input.localCharacterName = request.localCharacterName;
    input.localMoney = request.localMoney;
    for (const auto& ticket : tickets)
        input.stationaryActors.emplace_back(ticket.dock.mapGroup, ticket.dock.mapNumber, ticket.x, ticket.y,
            FerryTicketPlacement::label, m_ticketSheets.at(ticket.dock.id),
            FerryTicketPlacement::assignedHue);
    input.canvas = std::move(canvas);

    auto overlay = m_renderer.render(input);
    if (!overlay)
        return refuse(std::nullopt, current->frameCounter, sequence);

    // Stored only after a picture was really drawn, and cleared by refuse, so a lag frame cannot
    // bring back a picture from before a refusal.
    m_lagPicture = lagPictureOf(frame, request, owner, input, *identity);
    const auto& spot = m_renderer.localFollowerSpot();
    m_followerTalkSpot->store(
        spot ? std::optional(FollowerTalkSpot { frame.generation(), *spot }) : std::nullopt);
    // The starting point for the next frame's test for a counter that runs backwards.
    m_gameFrame = current->frameCounter;
    // Carries two identities: the frame the picture is shown with, and the earlier capture from
    // which its snapshot was taken.
    return WorldPictureOverlay {
        .identity = { frame.generation(), sequence, frame.emulatorFrame() },
        .preparedMemoryIdentity
        = { previousCapture->generation, previousCapture->sequence, previousCapture->emulatorFrame },
        .policy = policy(),
        .snapshot = *prepared,
        .overlay = std::move(*overlay),
        .ferryTickets = tickets,
        .presentationOnly = false,
    };
}

} // namespace prylfeatures
