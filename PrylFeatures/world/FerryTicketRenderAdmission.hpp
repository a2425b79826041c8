#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

namespace prylfeatures {

// Whether a ticket figure may be drawn in one frame.
namespace FerryTicketRenderAdmission {

// True when the frame's complete, visible overworld shows the harbour's map and no active object stands on
// the ticket's tile or is just stepping off it; false also when the objects cannot be read.
bool permits(const FerryTicketPlacement& placement, const GameProfile& profile,
    const prylworld::WorldFrameSnapshot& snapshot, const prylcore::MemorySnapshot& memory);

} // namespace FerryTicketRenderAdmission

} // namespace prylfeatures
