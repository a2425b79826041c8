#pragma once

#include "VeskCore/patches/RandomizerWork.hpp"
#include "VeskCore/patches/TrainerStrategy.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace veskcore {

struct TrainerBaseStats {
    std::uint8_t hp = 0;
    std::uint8_t attack = 0;
    std::uint8_t defense = 0;
    std::uint8_t speed = 0;
    std::uint8_t spAttack = 0;
    std::uint8_t spDefense = 0;
    std::uint8_t type1 = 0;
    std::uint8_t type2 = 0;

    std::uint32_t total() const
    {
        return std::uint32_t { hp } + attack + defense + speed + spAttack + spDefense;
    }
};

struct TrainerTeamMember {
    std::uint16_t species = 0;
    std::array<std::uint16_t, 4> moves {};
};

// What a boss's team is planned with: the game's base stats, moves and learnsets as loaded. Every read
// outside the ROM or value out of range throws LoadStepRefusal.
class TrainerTeamPlanner {
public:
    TrainerTeamPlanner(const RandomizerWork& work, const TrainerStrategyRow& row)
        : work_(work)
        , row_(row)
    {
    }

    TrainerBaseStats baseStats(std::uint16_t species) const;
    // The four moves a trainer's Pokémon of `species` gets at `level` (`trainer_team_moves`).
    std::array<std::uint16_t, 4> moves(std::uint16_t species, std::uint8_t level) const;
    // The team's coverage score (`trainer_coverage`).
    std::uint32_t coverage(std::span<const TrainerTeamMember> team) const;

private:
    struct MoveInfo {
        std::uint8_t effect = 0;
        std::uint8_t power = 0;
        std::uint8_t type = 0;
        std::uint8_t accuracy = 0;
        std::int8_t priority = 0;
    };
    MoveInfo move(std::uint16_t number) const;

    const RandomizerWork& work_;
    const TrainerStrategyRow& row_;
};

// The role a status move plays in a team (`trainer_status_role`): 1 to 5.
std::uint8_t trainer_status_role(std::uint8_t effect);

} // namespace veskcore
