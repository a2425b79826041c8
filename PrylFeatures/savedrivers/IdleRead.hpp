#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"

#include <optional>
#include <string_view>

namespace prylfeatures {

// Whether the game stands idle in the overworld where its save menu may be driven, and everything a
// scripted save starts from. Throws FireRedAutoSaveError (unsafeWorld, unavailableSave, wrongIdentity,
// differentSave), the snapshot's read errors and TradeDeliveryError for an impossible party count.
GameAutoSaveObservation readIdle(const GameProfile& profile, std::string_view romSHA1,
    const prylcore::MemorySnapshot& memory, const GameAutoSaveIdentity& identity, std::uint64_t frameSequence,
    const std::optional<GameAcknowledgedSave>& acknowledgedSave, bool allowPlayerMotion);

} // namespace prylfeatures
