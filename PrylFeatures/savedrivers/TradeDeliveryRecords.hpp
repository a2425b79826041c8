#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"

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
