#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pryltrade {

// A move the evolved species learns, with the PP it starts with.
class TradeEvolutionMove {
public:
    // Throws TradeEvolutionError::invalidMechanics unless `move` is 1 to 65,535 and `pp` 1 to 255.
    TradeEvolutionMove(std::int64_t move, std::int64_t pp);

    std::int64_t move() const { return m_move; }
    std::uint8_t pp() const { return m_pp; }
    bool operator==(const TradeEvolutionMove&) const = default;

private:
    std::int64_t m_move;
    std::uint8_t m_pp;
};

// The player's answer for one move that found four moves known: the slot whose move is forgotten, or
// none to leave the new move unlearned.
class TradeEvolutionMoveChoice {
public:
    // Throws TradeEvolutionError::invalidChoice unless `move` is 1 to 65,535 and `slot`, when given, 0 to 3.
    TradeEvolutionMoveChoice(std::int64_t move, std::optional<std::int64_t> slot);

    std::int64_t move() const { return m_move; }
    const std::optional<std::int64_t>& slot() const { return m_slot; }
    bool operator==(const TradeEvolutionMoveChoice&) const = default;

private:
    // Its JSON form restores stored values without the checks.
    friend struct nlohmann::adl_serializer<TradeEvolutionMoveChoice>;
    struct Unchecked { };
    TradeEvolutionMoveChoice(Unchecked, std::int64_t move, std::optional<std::int64_t> slot);

    std::int64_t m_move;
    std::optional<std::int64_t> m_slot;
};

// What the evolved species needs: its number, base stats, experience table, name and level-up moves.
class TradeEvolutionMechanics {
public:
    // Throws TradeEvolutionError::invalidMechanics unless: species 1 to 65,535; six base stats (HP, attack,
    // defense, speed, special attack, special defense) each 1 to 255; 101 experience entries, 1 to 100
    // strictly increasing; a 10-byte nickname; every level key 1 to 100.
    TradeEvolutionMechanics(std::int64_t species, std::vector<std::int64_t> baseStats,
        std::vector<std::uint32_t> experience, std::vector<std::uint8_t> nickname,
        std::map<std::int64_t, std::vector<TradeEvolutionMove>> levelMoves,
        std::set<std::int64_t> unreplaceableMoves);

    std::int64_t species() const { return m_species; }
    const std::vector<std::int64_t>& baseStats() const { return m_baseStats; }
    // Entry L is the total experience at which level L begins.
    const std::vector<std::uint32_t>& experience() const { return m_experience; }
    const std::vector<std::uint8_t>& nickname() const { return m_nickname; }
    const std::map<std::int64_t, std::vector<TradeEvolutionMove>>& levelMoves() const { return m_levelMoves; }
    const std::set<std::int64_t>& unreplaceableMoves() const { return m_unreplaceableMoves; }
    bool operator==(const TradeEvolutionMechanics&) const = default;

private:
    std::int64_t m_species;
    std::vector<std::int64_t> m_baseStats;
    std::vector<std::uint32_t> m_experience;
    std::vector<std::uint8_t> m_nickname;
    std::map<std::int64_t, std::vector<TradeEvolutionMove>> m_levelMoves;
    std::set<std::int64_t> m_unreplaceableMoves;
};

} // namespace pryltrade

// Keys "move" and "slot" ("slot" left out when absent).
template <> struct nlohmann::adl_serializer<pryltrade::TradeEvolutionMoveChoice> {
    static pryltrade::TradeEvolutionMoveChoice from_json(const nlohmann::json& json);
    static void to_json(nlohmann::json& json, const pryltrade::TradeEvolutionMoveChoice& choice);
};
