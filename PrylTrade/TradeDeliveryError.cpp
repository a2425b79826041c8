/*
 * Maps the case held by a delivery refusal to two answers: whether the trade itself is refused,
 * and a fixed English sentence for it. Both switch on the case alone, so the slot changes neither
 * answer. They treat an unlisted case differently: one counts it as a refusal, the other falls
 * through to a general sentence.
 */
#include "PrylTrade/TradeDeliveryError.hpp"

namespace pryltrade {

bool TradeDeliveryError::refusesTrade() const noexcept
{
    switch (m_case) {
    case Case::invalidIdentity:
    case Case::wrongIdentity:
    case Case::invalidTradeID:
    case Case::invalidPartySize:
    case Case::invalidPartyCount:
    case Case::invalidPolicy:
        return false;
    // A new enumerator lands here and counts as a refusal until it is listed above; partyFull, for
    // one, takes this path.
    default:
        return true;
    }
}

const char* TradeDeliveryError::what() const noexcept
{
    // Each text is a string literal, so the pointer stays valid after the exception is gone.
    // Without a default label, compilers can warn about an enumerator that has no text.
    switch (m_case) {
    case Case::unsafeParty:
        return "A Pokémon in the receiving party is damaged; the trade was not delivered.";
    case Case::partyHole:
        return "The receiving party has an empty slot inside its count; the trade was not delivered.";
    case Case::occupiedBeyondCount:
        return "The receiving party holds a Pokémon beyond its count; the trade was not delivered.";
    case Case::changedIncoming:
        return "The party holds the received Pokémon with different data; the trade was not delivered.";
    case Case::changedOutgoing:
        return "The party holds the given Pokémon with different data; the trade was not delivered.";
    case Case::invalidIdentity:
        return "The game's identity is malformed (ROM SHA-1, lineage or generation).";
    case Case::wrongIdentity:
        return "The running game is not the one this trade was prepared for; load that game and try again.";
    case Case::invalidTradeID:
        return "The trade id must be 1 to 128 printable ASCII characters without spaces.";
    case Case::invalidPartySize:
        return "A party image must be exactly 600 bytes (six records of 100 bytes).";
    case Case::invalidPartyCount:
        return "A party count must be 0 to 6.";
    // The planner accepts an obedience cap of 1 to 100 and a species count of 2 to 65536; a count
    // of 1 would leave no species, since valid ones run from 1 to count - 1.
    case Case::invalidPolicy:
        return "The receiving game's validation policy is unavailable or invalid.";
    case Case::unsafeIncoming:
        return "The received Pokémon is not safe to deliver as it is named or evolved.";
    case Case::unsafeOutgoing:
        return "The given Pokémon's record is not safe; the trade was not delivered.";
    case Case::missingOutgoingEvidence:
        return "Nothing records which Pokémon this player gave away; the trade was not delivered.";
    case Case::conflictingOutgoingEvidence:
        return "The offered Pokémon differs from the one the ledger recorded as given; the trade was not "
               "delivered.";
    case Case::ambiguousIncoming:
        return "The received Pokémon stands in more than one party slot; the trade was not delivered.";
    case Case::ambiguousOutgoing:
        return "The given Pokémon stands in more than one party slot; the trade was not delivered.";
    // Two equal records do not end here: the planner reports them as already present.
    case Case::incomingAndOutgoingBothPresent:
        return "Both the received and the given Pokémon are in the party; the trade was not delivered.";
    case Case::partyFull:
        return "The party is full and nothing can be replaced; make room in the party and try again.";
    }
    // Reached when no label matches, so the function returns a valid string for any value.
    return "The trade cannot be delivered.";
}

} // namespace pryltrade
