#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

namespace prylsavecoordinator {

const char* UndeliverableTradeError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::changedIncoming:
    case Case::ambiguousIncoming:
    case Case::incomingAndOutgoingBothPresent:
        return "Your party already holds the Pokémon you would receive (same trainer and personality), so "
               "your game could not take it. Nothing was traded; trade for another Pokémon.";
    case Case::changedOutgoing:
    case Case::ambiguousOutgoing:
        return "Your party holds the Pokémon you would give more than once, so your game could not tell "
               "which "
               "one leaves. Nothing was traded; give another Pokémon.";
    case Case::unsafeIncoming:
        return "The Pokémon you would receive is not safe for your game. Nothing was traded; trade for "
               "another Pokémon.";
    case Case::unsafeOutgoing:
        return "The Pokémon you would give is not safe to trade. Nothing was traded; give another Pokémon.";
    case Case::unsafeParty:
    case Case::partyHole:
    case Case::occupiedBeyondCount:
        return "A Pokémon in your party is damaged or out of place, so your game could not take a traded "
               "Pokémon. Nothing was traded.";
    case Case::partyFull:
        return "Your party is full and nothing in it would be replaced. Nothing was traded; make room in "
               "your party and try again.";
    default:
        break;
    }
    return "Your game could not take the Pokémon you would receive. Nothing was traded.";
}

} // namespace prylsavecoordinator
