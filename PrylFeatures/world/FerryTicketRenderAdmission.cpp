/*
 * Refuses a ticket figure on the wrong map, in a hidden or incomplete overworld, or on an occupied
 * tile. The snapshot is judged first, and the object records are read from memory only once it
 * passes.
 */
#include "PrylFeatures/world/FerryTicketRenderAdmission.hpp"

#include "PrylFeatures/world/WorldRAMReader.hpp"
#include "PrylWorld/world/OverworldVisibility.hpp"

namespace prylfeatures::FerryTicketRenderAdmission {

namespace {

// The game keeps object coordinates offset by 7 tiles.
constexpr std::int64_t mapOffset = 7;

} // namespace

bool permits(const FerryTicketPlacement& placement, const GameProfile& profile,
    const prylworld::WorldFrameSnapshot& snapshot, const prylcore::MemorySnapshot& memory)
{
    using Layout = GameProfile::ObjectEventLayout;
    if (!snapshot.complete || snapshot.mapGroup != placement.dock.mapGroup
        || snapshot.mapNum != placement.dock.mapNumber
        || !std::holds_alternative<prylworld::OverworldVisibility::Visible>(
            prylworld::OverworldVisibility::decide(snapshot)))
        return false;
    const auto records
        = WorldRAMReader::over(memory).read(profile.world.objectEvents, Layout::count * Layout::stride);
    if (!records)
        return false;
    // The records hold x and, two bytes on, y, both with the offset: a ticket at (10, 4) is
    // matched by a stored (17, 11).
    const auto standsOnTicket = [&](std::int64_t at) {
        return s16(*records, at) == placement.x + mapOffset
            && s16(*records, at + 2) == placement.y + mapOffset;
    };
    for (std::int64_t index = 0; index < Layout::count; ++index) {
        const auto record = index * Layout::stride;
        // Bit 0 marks a record in use; coordinates left in an unused one must not block the
        // ticket.
        if ((u8(*records, record) & 1) != 0
            && (standsOnTicket(record + Layout::currentCoords)
                || standsOnTicket(record + Layout::previousCoords)))
            return false;
    }
    return true;
}

} // namespace prylfeatures::FerryTicketRenderAdmission
