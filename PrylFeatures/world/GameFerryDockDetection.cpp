/*
 * Finds out from captured memory whether the player stands still facing a harbour's attendant or
 * ticket tile, and for how many frames in a row. observe() checks a capture against its scope, has
 * read() take a sample, and keeps sample and frame count in m_latest. requestDestinations() uses
 * up that sighting and answers only if a second read() gives the same sample. read() changes no
 * state, so a request needs enough successful observe() calls before it.
 */
#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include "PrylCore/SnapshotError.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>

// The frame-by-frame half of the harbour detector: from one frame's memory, whether the player stands at a
// harbour in a quiet overworld moment, facing its attendant or its ticket.
namespace prylfeatures {

namespace {

using profile::ObjectEventLayout;
using profile::WorldLayout;
using Record = std::span<const std::uint8_t>;

// The game keeps object coordinates offset by 7 tiles.
constexpr std::int64_t mapOffset = 7;

// Holds either a map tile or an object's offset tile, and the type does not tell them apart. Pass
// a map tile through kept() before comparing it with an object's.
struct Tile {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Tile&) const = default;
};

// Little-endian and sign-extended: the bytes FF FF give -1, not 65535.
std::int64_t s16(Record bytes, std::size_t at)
{
    return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t u32(Record bytes, std::size_t at)
{
    // The top byte is made unsigned before its shift, so a value of 0x80 or more is not pushed
    // into the sign bit of an int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)
        | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// An object's tile as the game keeps it, with the offset.
Tile currentTile(Record record)
{
    return { s16(record, ObjectEventLayout::currentCoords),
        s16(record, ObjectEventLayout::currentCoords + 2) };
}

// read() wants this to equal the current tile for the player and the attendant, which is how it
// turns away an object whose two tiles differ.
Tile previousTile(Record record)
{
    return { s16(record, ObjectEventLayout::previousCoords),
        s16(record, ObjectEventLayout::previousCoords + 2) };
}

// Map tile (3, 5) becomes (10, 12), the form in which object records hold it.
Tile kept(Tile tile)
{
    return { tile.x + mapOffset, tile.y + mapOffset };
}

bool active(Record record)
{
    return (record[0] & 0x01) != 0;
}

std::uint8_t elevation(Record record)
{
    return record[11] & 0x0F;
}

bool elevationsClash(std::uint8_t one, std::uint8_t other)
{
    // Elevation 0 goes with everything: 0 and 3 do not clash, 3 and 4 do.
    return one != 0 && other != 0 && one != other;
}

// Faced from `from` by facing code 1 south, 2 north, 3 west, 4 east; none for any other code.
std::optional<Tile> facedTile(Tile from, int facing)
{
    // y grows towards the south. Without a faced tile read() gives no sample.
    switch (facing) {
    case 1:
        return Tile { from.x, from.y + 1 };
    case 2:
        return Tile { from.x, from.y - 1 };
    case 3:
        return Tile { from.x - 1, from.y };
    case 4:
        return Tile { from.x + 1, from.y };
    default:
        return std::nullopt;
    }
}

// Active, shown, and drawn by a sprite in use that is not hidden.
bool visible(const prylcore::MemorySnapshot& memory, const GameProfile& profile, Record record)
{
    // The sprite number comes from memory, so it is checked against the sprite count before it is
    // used to work out an address.
    const auto sprite = record[static_cast<std::size_t>(profile.world.objectEvent.spriteId)];
    return active(record) && (record[1] & 0x60) == 0 && sprite < WorldLayout::spriteCount
        && (memory.read8(profile.world.spriteFlagsByte(sprite)) & 0x05) == 0x01;
}

// The overworld runs undisturbed: no battle, script, flash, fade, message, menu or screen over it, and no
// task that starts a battle or hides the world.
bool quietOverworld(const prylcore::MemorySnapshot& memory, const GameProfile& profile)
{
    // One failing test is enough to refuse the frame. Most values must be zero or have a bit
    // clear, but callback2 must equal the overworld's and the script status must be exactly 2.
    if ((memory.read16(profile.main.intrCheck()) & 1) != 0
        || memory.read32(profile.main.callback2()) != profile.main.overworldCB2
        || (memory.read8(profile.main.inBattleByte) & 0x02) != 0
        || memory.read8(profile.idle.lockFieldControls) != 0
        || memory.read8(profile.idle.scriptContextStatus) != 2
        || memory.read16(profile.idle.flashRemaining) != 0
        || (memory.read8(profile.world.paletteFadeActive) & 0x80) != 0
        || memory.read8(profile.world.fieldMessageBox) != 0)
        return false;
    using MenuOpen = profile::AutoSaveLayout::MenuOpen;
    // The profile knows the menu in one of several ways. A window id of 0xFF means that no window
    // is open.
    const auto& menu = profile.autoSave.menuOpen.value;
    if (const auto* window = std::get_if<MenuOpen::WindowId>(&menu);
        window && memory.read8(window->address) != 0xFF)
        return false;
    // A menu known only by its tasks cannot be seen closed.
    if (std::holds_alternative<MenuOpen::Task>(menu))
        return false;
    if (const auto& screens = profile.visibility.frlg) {
        // Clearing the lowest bit lets one comparison catch the states 2 and 3.
        if ((memory.read8(screens->questLogState) & ~1) == 2 || memory.read8(screens->helpVideoState) != 0
            || memory.read32(screens->saveFailedFlag) != 0)
            return false;
    }
    // Bit 12 must be set and bit 7 clear. A profile without this address skips the test.
    if (profile.world.dispcntShadow && (memory.read16(*profile.world.dispcntShadow) & 0x1080) != 0x1000)
        return false;
    const auto tasks
        = memory.readBytes(profile.world.tasks, WorldLayout::taskStride * WorldLayout::taskCount);
    for (std::int64_t task = 0; task < WorldLayout::taskCount; ++task) {
        const auto at = static_cast<std::size_t>(task * WorldLayout::taskStride);
        const auto function = u32(tasks, at);
        // The function address alone proves nothing: an entry whose fifth byte is zero is passed
        // over, even when its function is on one of the lists.
        if (tasks[at + 4] != 0
            && (profile.visibility.battleStartTasks.contains(function)
                || profile.visibility.hideWhileTaskActive.contains(function)))
            return false;
    }
    return true;
}

} // namespace

// A chain of refusals on one snapshot: quiet overworld, save, map, player, then attendant or
// ticket. Later steps rely on earlier ones, since the block addresses and the player's index must
// be checked before anything is read through them.
std::optional<GameFerryDockSession::Sample> GameFerryDockSession::read(
    const prylcore::MemorySnapshot& memory, const FerryDockScope& scope) const
{
    const auto& profile = m_profile;
    try {
        if (!quietOverworld(memory, profile))
            return std::nullopt;

        // The save blocks, moved together, and the scope's own save.
        const auto& blocks = profile.saveBlocks;
        const auto pointer1 = blocks.block1.pointer();
        const auto pointer2 = blocks.block2.pointer();
        if (!pointer1 || !pointer2)
            return std::nullopt;
        const auto block1 = memory.read32(*pointer1);
        const auto block2 = memory.read32(*pointer2);
        // Both blocks must lie the same distance from their base addresses. If block 1 sits 0x40
        // past its base, block 2 must too; otherwise the pointers do not belong together and
        // nothing is read through them.
        if (!blocks.block1.canBe(block1) || !blocks.block2.canBe(block2)
            || block1 - blocks.block1.block() != block2 - blocks.block2.block())
            return std::nullopt;
        // Ties the frame to the save the scope was made for; with another trainer id in memory
        // there is no sample.
        if (lineageText(memory.readBytes(block2 + blocks.trainerId, 4)) != scope.lineage)
            return std::nullopt;

        // The harbour of the map.
        const auto mapGroup = memory.read8(block1 + profile::SaveBlocks::location);
        const auto mapNumber = memory.read8(block1 + profile::SaveBlocks::location + 1);
        const auto row = std::ranges::find_if(m_docks, [&](const Descriptor& descriptor) {
            return descriptor.dock.mapGroup == mapGroup && descriptor.dock.mapNumber == mapNumber;
        });
        if (row == m_docks.end())
            return std::nullopt;
        // The flag and scene conditions below concern only the attendant. The overlay ticket is
        // judged without them.
        const bool atAttendant = m_interaction == FerryDockInteraction::nativeAttendant;
        if (atAttendant) {
            if (const auto flag = row->hideFlag;
                flag && (memory.read8(block1 + blocks.flags + *flag / 8) & (1U << (*flag % 8))) != 0)
                return std::nullopt;
            if (const auto& scene = row->excludedScene;
                scene && memory.read16(block1 + scene->offset) == scene->value)
                return std::nullopt;
            if (const auto& flags = row->expectedRAMFlags;
                flags && !flags->holds(memory.read8(flags->address)))
                return std::nullopt;
        }

        // The player, standing still on the tile block 1 gives.
        const auto avatar = memory.readBytes(profile.world.playerAvatar, 7);
        // Byte 5 is the player's index in the object table, so it must be below the count before a
        // record is cut out with it.
        if (avatar[2] != 0 || avatar[3] != 0 || avatar[6] != 0 || avatar[5] >= ObjectEventLayout::count)
            return std::nullopt;
        const auto events = memory.readBytes(
            profile.world.objectEvents, ObjectEventLayout::stride * ObjectEventLayout::count);
        // The returned record is a view into `events`, not a copy, and is valid only as long as
        // that buffer lives.
        const auto record = [&](std::size_t index) {
            return Record(events).subspan(index * ObjectEventLayout::stride, ObjectEventLayout::stride);
        };
        const auto playerObject = static_cast<std::size_t>(avatar[5]);
        const auto player = record(playerObject);
        const auto position = memory.readBytes(block1 + profile::SaveBlocks::position, 4);
        const Tile standing { s16(position, 0), s16(position, 2) };
        // Three sources must agree: the avatar's sprite number with the object's, and block 1's
        // tile with the object's current and previous tiles. Bit 0 of byte 2 must be set here,
        // while the attendant must have it clear.
        if (!visible(memory, profile, player) || (player[2] & 0x01) == 0
            || player[static_cast<std::size_t>(profile.world.objectEvent.spriteId)] != avatar[4]
            || currentTile(player) != kept(standing) || previousTile(player) != kept(standing))
            return std::nullopt;
        const int facing = player[ObjectEventLayout::facingDirection] & 0x0F;
        const auto faced = facedTile(standing, facing);
        if (!faced)
            return std::nullopt;
        // Visits active objects whether or not they are visible, so a hidden one still counts as
        // standing on a tile.
        const auto others = [&](auto&& visit) {
            for (std::size_t index = 0; index < static_cast<std::size_t>(ObjectEventLayout::count); ++index)
                if (index != playerObject && active(record(index)))
                    visit(index, record(index));
        };

        // Stays -1 in the ticket case, where no object is involved.
        int npcObject = -1;
        const Tile home { row->dock.npcX, row->dock.npcY };
        if (atAttendant) {
            // Exactly one object stands on the attendant's home tile, and it is the attendant at rest.
            if (*faced != home)
                return std::nullopt;
            // Counts on instead of stopping at the first match, because two objects on the tile
            // would leave open which one the player faces.
            int found = 0;
            others([&](std::size_t index, Record other) {
                if (currentTile(other) == kept(home)) {
                    ++found;
                    npcObject = static_cast<int>(index);
                }
            });
            if (found != 1)
                return std::nullopt;
            const auto attendant = record(static_cast<std::size_t>(npcObject));
            // Standing on the right tile is not enough: local id, map and graphics must all match
            // the harbour's row, so another object that has moved there is refused.
            if (!visible(memory, profile, attendant) || (attendant[2] & 0x01) != 0
                || attendant[static_cast<std::size_t>(profile.world.objectEvent.localId)]
                    != row->dock.npcLocalID
                || attendant[9] != mapNumber || attendant[10] != mapGroup
                || attendant[static_cast<std::size_t>(profile.world.objectEvent.graphicsId.offset)]
                    != row->graphics
                || elevationsClash(elevation(attendant), elevation(player))
                || previousTile(attendant) != kept(home))
                return std::nullopt;
        } else {
            // The player faces the free ticket tile near the attendant.
            const auto ticket = placement(*row);
            const Tile ticketTile { ticket.x, ticket.y };
            if (*faced != ticketTile || elevationsClash(elevation(player), ticket.elevation))
                return std::nullopt;
            // Distance is counted in steps along both axes, from the player's tile and not the
            // ticket's. With a radius of 3, a player 2 across and 1 down from the attendant's home
            // passes; 2 and 2 does not. A row without a radius has no limit.
            if (row->radius && std::abs(standing.x - home.x) + std::abs(standing.y - home.y) > *row->radius)
                return std::nullopt;
            bool taken = false;
            others([&](std::size_t, Record other) {
                // The previous tile counts as well, so an object just leaving the ticket tile
                // still blocks it.
                taken = taken || currentTile(other) == kept(ticketTile)
                    || previousTile(other) == kept(ticketTile);
            });
            if (taken)
                return std::nullopt;
        }
        // The game's frame counter is kept apart from the position, because observe() wants the
        // position unchanged while the counter moves on by one.
        return Sample { { row->dock, block1, block2, standing.x, standing.y, facing,
                            static_cast<int>(playerObject), npcObject },
            memory.read32(profile.main.vblankCounter2()) };
    } catch (const prylcore::SnapshotError&) {
        // A read outside the captured memory: no usable frame.
        return std::nullopt;
    }
}

std::optional<FerryDockObservation> GameFerryDockSession::observe(
    const std::optional<prylcore::NativeMemoryCapture>& capture, const FerryDockScope& scope)
{
    // The sequence must grow, so a capture already handled is refused. Refusal drops the last
    // sighting but leaves the bound scope and the sequence as they were.
    if (!capture || scope.romSHA1 != romSHA1() || scope.gameProfileID.empty() || scope.generation == 0
        || scope.generation != capture->generation || (m_boundScope && *m_boundScope != scope)
        || capture->sequence <= m_sequence) {
        m_latest.reset();
        return std::nullopt;
    }
    // The first accepted scope binds the session; while it is bound, a call with a different scope
    // is refused.
    m_boundScope = scope;
    // The old number is needed below to tell whether this capture directly follows the last. The
    // new one is stored even if the read then fails, so a failed frame also breaks the run.
    const auto prior = m_sequence;
    m_sequence = capture->sequence;
    const auto sample = read(capture->memory, scope);
    if (!sample) {
        m_latest.reset();
        return std::nullopt;
    }
    int stableFrames = 1;
    // The count grows only if the capture is the next in sequence, the position is the same and
    // the game's counter rose by exactly one; otherwise it restarts at 1. It stops at
    // requiredStableFrames. A counter at 0xFFFFFFFF has no successor here, so its wrap to 0
    // restarts the count.
    if (capture->sequence == prior + 1 && m_latest && m_latest->sample.position == sample->position
        && m_latest->sample.gameFrame != 0xFFFFFFFF && sample->gameFrame == m_latest->sample.gameFrame + 1)
        stableFrames = std::min(m_latest->observation.stableFrames + 1, requiredStableFrames);
    std::optional<FerryTicketPlacement> ticket;
    if (m_interaction == FerryDockInteraction::overlayTicket) {
        const auto row = std::ranges::find_if(
            m_docks, [&](const Descriptor& descriptor) { return descriptor.dock == sample->position.dock; });
        if (row != m_docks.end())
            ticket = placement(*row);
    }
    FerryDockObservation observation { scope, capture->sequence, sample->position.dock, stableFrames,
        ticket };
    m_latest = Sighting { *sample, observation };
    return observation;
}

std::optional<FerryDestinationRequest> GameFerryDockSession::requestDestinations(
    const prylcore::MemorySnapshot& memory, const FerryDockScope& scope, std::uint64_t generation,
    const std::string& romSHA1, std::uint64_t sequence)
{
    // Takes the sighting out before any check, so even a refused request uses it up. The next
    // observe() then finds none and counts from 1 again.
    const auto latest = std::exchange(m_latest, std::nullopt);
    // The caller must name the very sequence last observed, so a request based on an older
    // observation is refused.
    if (!latest || latest->observation.stableFrames < requiredStableFrames || !m_boundScope
        || *m_boundScope != scope || latest->observation.scope != scope || scope.generation != generation
        || this->romSHA1() != romSHA1 || latest->observation.sequence != sequence)
        return std::nullopt;
    // The held frame must still show exactly the stable picture, to the game's frame.
    const auto fresh = read(memory, scope);
    if (!fresh || *fresh != latest->sample)
        return std::nullopt;
    return FerryDestinationRequest { scope, sequence, fresh->position.dock, latest->observation.ticket };
}

} // namespace prylfeatures
