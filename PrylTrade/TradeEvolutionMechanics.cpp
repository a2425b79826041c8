/*
 * Checks the data an evolution is calculated from and converts the player's move choices to and
 * from JSON. The public constructors refuse out-of-range values, which lets the calculator index
 * its tables by level and stat without further tests. Choices read from JSON take the unchecked
 * constructor instead, so their values are judged only when the calculator uses them.
 */
#include "PrylTrade/TradeEvolutionMechanics.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace pryltrade {
namespace {

constexpr std::int64_t maximumMoveOrSpecies = 65535;

void requireMechanics(bool holds)
{
    if (!holds)
        throw TradeEvolutionError::invalidMechanics();
}

} // namespace

TradeEvolutionMove::TradeEvolutionMove(std::int64_t move, std::int64_t pp)
    : m_move(move)
    , m_pp(static_cast<std::uint8_t>(pp))
{
    // Tests the parameter, not the member: a `pp` of 256 has already been narrowed to 0 in `m_pp`,
    // but is still refused here.
    requireMechanics(move >= 1 && move <= maximumMoveOrSpecies && pp >= 1 && pp <= 255);
}

TradeEvolutionMoveChoice::TradeEvolutionMoveChoice(std::int64_t move, std::optional<std::int64_t> slot)
    : TradeEvolutionMoveChoice(Unchecked {}, move, slot)
{
    // A missing slot is valid and means the move is not learned.
    if (move < 1 || move > maximumMoveOrSpecies || (slot && (*slot < 0 || *slot > 3)))
        throw TradeEvolutionError::invalidChoice();
}

TradeEvolutionMoveChoice::TradeEvolutionMoveChoice(
    Unchecked, std::int64_t move, std::optional<std::int64_t> slot)
    : m_move(move)
    , m_slot(slot)
{
}

TradeEvolutionMechanics::TradeEvolutionMechanics(std::int64_t species, std::vector<std::int64_t> baseStats,
    std::vector<std::uint32_t> experience, std::vector<std::uint8_t> nickname,
    std::map<std::int64_t, std::vector<TradeEvolutionMove>> levelMoves,
    std::set<std::int64_t> unreplaceableMoves)
    : m_species(species)
    , m_baseStats(std::move(baseStats))
    , m_experience(std::move(experience))
    , m_nickname(std::move(nickname))
    , m_levelMoves(std::move(levelMoves))
    , m_unreplaceableMoves(std::move(unreplaceableMoves))
{
    requireMechanics(m_species >= 1 && m_species <= maximumMoveOrSpecies);
    requireMechanics(m_baseStats.size() == 6);
    requireMechanics(
        std::ranges::all_of(m_baseStats, [](std::int64_t stat) { return stat >= 1 && stat <= 255; }));
    requireMechanics(m_experience.size() == 101);
    // Starts by comparing levels 1 and 2; entry 0 exists only so that the index equals the level,
    // and its value is not checked. Strict growth gives every amount of experience exactly one
    // level.
    for (std::size_t level = 2; level <= 100; ++level)
        requireMechanics(m_experience[level - 1] < m_experience[level]);
    requireMechanics(m_nickname.size() == 10);
    requireMechanics(std::ranges::all_of(
        m_levelMoves, [](const auto& entry) { return entry.first >= 1 && entry.first <= 100; }));
}

} // namespace pryltrade

pryltrade::TradeEvolutionMoveChoice nlohmann::adl_serializer<pryltrade::TradeEvolutionMoveChoice>::from_json(
    const nlohmann::json& json)
{
    std::optional<std::int64_t> slot;
    // An explicit null is read like a missing key, as no slot. A missing "move" makes `at` throw.
    if (json.contains("slot") && !json.at("slot").is_null())
        slot = platform::getJsonInteger<std::int64_t>(json.at("slot"));
    return { pryltrade::TradeEvolutionMoveChoice::Unchecked {},
        platform::getJsonInteger<std::int64_t>(json.at("move")), slot };
}

void nlohmann::adl_serializer<pryltrade::TradeEvolutionMoveChoice>::to_json(
    nlohmann::json& json, const pryltrade::TradeEvolutionMoveChoice& choice)
{
    json = nlohmann::json { { "move", choice.move() } };
    if (choice.slot())
        json["slot"] = *choice.slot();
}
