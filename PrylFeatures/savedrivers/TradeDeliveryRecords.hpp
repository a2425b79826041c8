#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylFeatures/savedrivers/WorldCaptureIdentity.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace prylfeatures {

struct TradeDeliveryErrorCases {
    enum class Case { invalidPartySize, invalidPartyCount };
    static const char* text(Case errorCase) noexcept;
};
// Why a party image can't be built.
using TradeDeliveryError = prylcore::CaseError<TradeDeliveryErrorCases>;

// The cartridge a trade is delivered into.
struct TradeDeliveryIdentity {
    std::string romSHA1;
    std::string lineage;
    prylcore::Uuid cartridgeToken {};
    std::uint64_t nativeGeneration = 0;

    bool operator==(const TradeDeliveryIdentity&) const = default;
};

// The party as the game keeps it in memory: six records of 100 bytes and the count byte.
class TradePartyImage {
public:
    static constexpr std::size_t partyBytes = 600;
    static constexpr std::uint8_t maximumCount = 6;

    // Throws TradeDeliveryError (invalidPartySize, invalidPartyCount).
    TradePartyImage(std::vector<std::uint8_t> bytes, std::uint8_t countByte);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint8_t countByte() const { return m_countByte; }
    bool operator==(const TradePartyImage&) const = default;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t m_countByte;
};

// What a trade delivery changes in the party.
struct TradeDeliveryPlan {
    TradeDeliveryIdentity identity;
    TradePartyImage preimage;
    TradePartyImage postimage;
};

} // namespace prylfeatures

namespace prylfeatures {

// What the save drivers and validators read of the live-game trade session's observation.
struct GameTradeObservation {
    static constexpr int deliveryStableFrames = 30;

    TradeDeliveryIdentity identity;
    WorldCaptureIdentity capture;
    std::uint32_t gameFrame = 0;
    TradePartyImage party;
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
