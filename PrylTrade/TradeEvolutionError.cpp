/*
 * Builds the one error case that carries data and gives each case its message for the player or
 * caller.
 */
#include "PrylTrade/TradeEvolutionError.hpp"

#include <utility>

namespace pryltrade {

TradeEvolutionError TradeEvolutionError::choiceRequired(
    std::int64_t move, std::array<std::int64_t, 4> moves, std::vector<std::int64_t> protectedSlots)
{
    // The other cases leave these three fields at their defaults, so equality between them depends
    // on the case alone.
    TradeEvolutionError error(Case::choiceRequired);
    error.m_move = move;
    error.m_moves = moves;
    error.m_protectedSlots = std::move(protectedSlots);
    return error;
}

const char* TradeEvolutionError::what() const noexcept
{
    // There is no default label, so a compiler can warn when a new case lacks a message; the final
    // return covers values outside the enumeration.
    switch (m_case) {
    case Case::choiceRequired:
        return "The evolved Pokémon already knows four moves; choose a move to forget, or keep the current "
               "moves.";
    case Case::invalidMechanics:
        return "The evolution data or a save patch is malformed; read it again from the game.";
    case Case::unsafeIncoming:
        return "The received Pokémon cannot evolve this way (an egg, already evolved, damaged, or not "
               "holding the "
               "required item).";
    case Case::invalidChoice:
        return "A move choice does not fit the moves being learned; ask the player again.";
    }
    return "The trade evolution cannot be calculated.";
}

} // namespace pryltrade
