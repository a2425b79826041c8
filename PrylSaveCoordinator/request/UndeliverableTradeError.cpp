/*
 * Turns a refusal rule into the message the player sees. The constructor picks the text overload
 * for the variant's alternative and keeps the result, so what() can hand out a pointer into the
 * exception itself. For game rules the message is the bare cause from reason plus advice chosen in
 * text; placement cases have whole messages of their own. serviceRefusal goes the other way, from
 * the service's reason string to a rule.
 */
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

namespace prylsavecoordinator {

// One text overload returns const char* and the other std::string; the lambda wraps both in
// std::string because std::visit needs one return type for all alternatives.
UndeliverableTradeError::UndeliverableTradeError(Rule rule)
    : m_rule(rule)
    , m_text(std::visit([](auto refusal) { return std::string(text(refusal)); }, rule))
{
}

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
    // Delivery cases without a wording of their own fall through to the general sentence below.
    default:
        break;
    }
    return "Your game could not take the Pokémon you would receive. Nothing was traded.";
}

const char* UndeliverableTradeError::reason(GameRule rule) noexcept
{
    switch (rule) {
    case GameRule::renamed:
        return "The server names the Pokémon this character would receive differently from this game's "
               "own name for its species.";
    case GameRule::unnamedSpecies:
        return "This game has no such Pokémon as the one this character would receive.";
    case GameRule::eventSpecies:
        return "A classic region's game cannot receive Mew or Deoxys by trade.";
    case GameRule::refusedRecord:
        return "This game refuses the Pokémon this character would receive in the form a trade delivers it.";
    case GameRule::unauthorisedEvolution:
        return "The trade evolution the server allowed is not the one this game makes.";
    case GameRule::peerUnnamedSpecies:
        return "The other player's game has no such Pokémon as the one this character would give.";
    case GameRule::unnamedGame:
        return "The server has no copy of one of the two games, so it cannot name the Pokémon that game "
               "would receive.";
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return "This game cannot take the Pokémon this character would receive.";
}

std::string UndeliverableTradeError::text(GameRule rule)
{
    switch (rule) {
    // This rule is about the Pokémon given, so the advice is to change that one and not the one
    // asked for.
    case GameRule::peerUnnamedSpecies:
        return std::string(reason(rule)) + " Nothing was traded; give another Pokémon.";
    case GameRule::unnamedGame:
        return std::string(reason(rule))
            + " Nothing was traded; the server can trade into that game once its operator adds a copy of it.";
    default:
        break;
    }
    // The five remaining rules concern the Pokémon received, so the advice is to ask for a
    // different one.
    return std::string(reason(rule)) + " Nothing was traded; trade for another Pokémon.";
}

std::optional<UndeliverableTradeError::GameRule> UndeliverableTradeError::serviceRefusal(
    std::string_view reason) noexcept
{
    if (reason == "species_unavailable")
        return GameRule::peerUnnamedSpecies;
    if (reason == "cartridge_unavailable")
        return GameRule::unnamedGame;
    // Any other reason is not one of a game's rules; the empty result leaves it to the caller.
    return std::nullopt;
}

} // namespace prylsavecoordinator
