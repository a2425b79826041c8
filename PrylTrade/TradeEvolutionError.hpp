#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace pryltrade {

// Why a trade evolution cannot be calculated, or (`choiceRequired`) the player's answer it needs.
class TradeEvolutionError : public std::exception {
public:
    enum class Case { choiceRequired, invalidMechanics, unsafeIncoming, invalidChoice };

    // `move` finds the four `moves` known and no choice left; `protectedSlots` (ascending) may not be
    // replaced.
    static TradeEvolutionError choiceRequired(
        std::int64_t move, std::array<std::int64_t, 4> moves, std::vector<std::int64_t> protectedSlots);
    static TradeEvolutionError invalidMechanics() { return TradeEvolutionError(Case::invalidMechanics); }
    static TradeEvolutionError unsafeIncoming() { return TradeEvolutionError(Case::unsafeIncoming); }
    static TradeEvolutionError invalidChoice() { return TradeEvolutionError(Case::invalidChoice); }

    Case errorCase() const noexcept { return m_case; }
    // choiceRequired only.
    std::int64_t move() const noexcept { return m_move; }
    const std::array<std::int64_t, 4>& moves() const noexcept { return m_moves; }
    const std::vector<std::int64_t>& protectedSlots() const noexcept { return m_protectedSlots; }

    const char* what() const noexcept override;
    bool operator==(const TradeEvolutionError& other) const noexcept
    {
        return m_case == other.m_case && m_move == other.m_move && m_moves == other.m_moves
            && m_protectedSlots == other.m_protectedSlots;
    }

private:
    explicit TradeEvolutionError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case m_case;
    std::int64_t m_move = 0;
    std::array<std::int64_t, 4> m_moves {};
    std::vector<std::int64_t> m_protectedSlots;
};

} // namespace pryltrade
