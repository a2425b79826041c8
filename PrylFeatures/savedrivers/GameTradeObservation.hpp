#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylFeatures/savedrivers/WorldCaptureIdentity.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <vector>

namespace prylfeatures {

// What the save drivers and validators read of the live-game trade session's observation.
struct GameTradeObservation {
    static constexpr int deliveryStableFrames = 30;

    pryltrade::TradeDeliveryIdentity identity;
    WorldCaptureIdentity capture;
    std::uint32_t gameFrame = 0;
    pryltrade::TradePartyImage party;
    bool ownerRAMRevalidated = false;
    std::vector<prylcore::RAMExpectation> ramExpectations;
    int stableFrameCount = 0;
    // The level up to which a Pokémon received now obeys, from the badges.
    int receivingObedienceCap = 0;
    // Species ids below this may be traded from the cartridge.
    int speciesCount = 0;

    bool readyForDelivery() const { return stableFrameCount >= deliveryStableFrames; }
    bool operator==(const GameTradeObservation&) const = default;
};

} // namespace prylfeatures
