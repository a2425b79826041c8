#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace prylfeatures {

struct NuzlockeQuarantineErrorCases {
    enum class Case { invalidStorage, invalidParty, ambiguousIdentity, partyWipe };
    static const char* text(Case errorCase) noexcept;
};
// Why the dead could not be planned out of the party; the game is left as it was.
using NuzlockeQuarantineError = prylcore::CaseError<NuzlockeQuarantineErrorCases>;

// The party and PC boxes before and after the dead party members were moved into free box slots.
struct NuzlockeQuarantinePlan {
    pryltrade::TradePartyImage partyBefore;
    pryltrade::TradePartyImage partyAfter;
    std::vector<std::uint8_t> boxesBefore;
    std::vector<std::uint8_t> boxesAfter;
    // Moved from the party into the boxes, in party order.
    std::vector<NuzlockePokemonID> moved;

    // Whether the game must be written at all.
    bool needsSave() const { return partyAfter != partyBefore || boxesAfter != boxesBefore; }
    bool operator==(const NuzlockeQuarantinePlan&) const = default;
};

// Keeps a run's dead Pokémon out of play: each dead party member goes to the first free box slot; one that
// holds mail, or finds no free slot, stays in the party fainted.
class NuzlockeQuarantine {
public:
    NuzlockeQuarantine() = delete;

    // The size of a boxed record: a party record without its party-only tail.
    static constexpr std::size_t boxedSize = 80;
    static constexpr std::size_t boxSlots = 420;

    // `boxes` holds the box slots in the game's order. Every record is checked before anything is planned;
    // throws NuzlockeQuarantineError for storage that is not the game's, or when moving the dead would leave
    // no party member able to fight.
    static NuzlockeQuarantinePlan plan(const pryltrade::TradePartyImage& party,
        const std::vector<std::uint8_t>& boxes, const std::set<NuzlockePokemonID>& dead);
};

} // namespace prylfeatures
