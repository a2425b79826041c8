/*
 * Picks up to four moves for a trainer's Pokémon and rates how varied a whole team is, using
 * tables read from the loaded ROM. moves collects what the species has learned by its level, then
 * chooses greedily, scoring the remaining moves again after each pick so that repeated types and
 * roles lose value. coverage counts distinct types and traits over finished members. Both rely on
 * baseStats, move and trainer_status_role, and a value out of range ends the planning with an
 * exception.
 */
#include "VeskCore/patches/TrainerTeam.hpp"

#include <algorithm>
#include <bitset>
#include <vector>

namespace veskcore {

namespace {

constexpr std::uint16_t lastPlannedMove = 354;
constexpr std::uint32_t plannedLearnsetEntries = 256;
constexpr std::uint8_t lastMoveType = 17;

void requireTeam(bool condition)
{
    if (!condition) {
        throw LoadStepRefusal {};
    }
}

// A status move's value to a team, by its effect.
std::uint32_t statusValue(std::uint8_t effect, std::uint32_t accuracy, const TrainerBaseStats& stats)
{
    switch (effect) {
    case 1:
        // The multiplier over 2^19 is about 0.55, so integer arithmetic gives 55 at accuracy 100
        // and 41 at 75. The two similar lines below scale by about 0.42 and 0.22.
        return accuracy * 288'365 >> 19;
    case 32:
        return 58;
    case 33:
    case 67:
    case 84:
        return accuracy * 220'206 >> 19;
    case 35:
    case 65:
        return 38;
    case 37:
        return 30;
    case 49:
    case 66:
    case 111:
    case 206:
        return accuracy * 115'346 >> 19;
    case 50:
    case 208:
    case 212:
        // Worth 45 unless the raised side is the weaker one; equal stats give 45 here and in the
        // mirrored case below.
        return stats.attack < stats.spAttack ? 18 : 45;
    case 53:
    case 211:
        return stats.spAttack < stats.attack ? 18 : 45;
    default:
        return trainer_status_role(effect) == 4 ? 18 : 6;
    }
}

bool weakenedEffect(std::uint8_t effect)
{
    return effect == 7 || effect == 8 || effect == 38 || effect == 39 || effect == 80;
}

} // namespace

// Results index the six-bit role set in moves, so they must stay below 6, and coverage counts
// roles 1 to 3 as disruptive.
std::uint8_t trainer_status_role(std::uint8_t effect)
{
    switch (effect) {
    case 1:
    case 33:
    case 49:
    case 66:
    case 67:
    case 84:
        return 1;
    case 32:
    case 37:
        return 2;
    case 35:
    case 65:
    case 111:
    case 206:
        return 3;
    case 109:
    case 142:
    case 208:
    case 211:
    case 212:
        return 4;
    default:
        return (effect >= 10 && effect <= 16) || (effect >= 50 && effect <= 56) ? 4 : 5;
    }
}

TrainerBaseStats TrainerTeamPlanner::baseStats(std::uint16_t species) const
{
    const std::uint32_t at = row_.profile[baseStatsTable] + 28u * species;
    // The eight bytes are stored in the order the struct declares its fields, so reordering
    // TrainerBaseStats would mix up the stats.
    return { work_.u8(at), work_.u8(at + 1), work_.u8(at + 2), work_.u8(at + 3), work_.u8(at + 4),
        work_.u8(at + 5), work_.u8(at + 6), work_.u8(at + 7) };
}

TrainerTeamPlanner::MoveInfo TrainerTeamPlanner::move(std::uint16_t number) const
{
    const std::uint32_t at = row_.profile[movesTable] + 12u * number;
    MoveInfo info { work_.u8(at), work_.u8(at + 1), work_.u8(at + 2), work_.u8(at + 3),
        static_cast<std::int8_t>(work_.u8(at + 7)) };
    // Callers use the type as an index into 18-bit sets. The move number itself is not checked
    // here.
    requireTeam(info.type <= lastMoveType);
    return info;
}

std::array<std::uint16_t, 4> TrainerTeamPlanner::moves(std::uint16_t species, std::uint8_t level) const
{
    const std::uint32_t learnset
        = work_.pointerTarget(work_.u32(work_.profile().learnsets + 4u * species), 2);
    std::vector<std::uint16_t> learned;
    for (std::uint32_t index = 0;; ++index) {
        requireTeam(index < plannedLearnsetEntries);
        const std::uint16_t entry = work_.u16(learnset + 2 * index);
        // The top seven bits hold the level and the low nine the move: 0x1A21 is move 33 at level
        // 13. Reading stops at the first higher level, so entries must be sorted by level.
        if (entry == 0xFFFF || (entry >> 9) > level) {
            break;
        }
        const auto number = static_cast<std::uint16_t>(entry & 0x1FF);
        requireTeam(number >= 1 && number <= lastPlannedMove);
        if (std::ranges::count(learned, number) == 0) {
            learned.push_back(number);
        }
    }
    const TrainerBaseStats stats = baseStats(species);
    std::array<std::uint16_t, 4> picked {};
    std::vector<bool> taken(learned.size(), false);
    std::bitset<18> damagingTypes;
    std::bitset<6> roles;
    // With fewer than four learned moves the remaining entries stay 0, which coverage skips.
    for (std::size_t pick = 0; pick < picked.size() && pick < learned.size(); ++pick) {
        std::size_t best = learned.size();
        std::uint32_t bestScore = 0;
        for (std::size_t candidate = 0; candidate < learned.size(); ++candidate) {
            if (taken[candidate]) {
                continue;
            }
            const MoveInfo info = move(learned[candidate]);
            const std::uint32_t accuracy = info.accuracy == 0 ? 100 : info.accuracy;
            std::uint32_t score = 0;
            if (info.power > 0) {
                const std::uint32_t stat = info.type <= 8 ? stats.attack + 40u : stats.spAttack + 40u;
                const std::uint32_t power = accuracy * info.power * stat;
                // Power 80, accuracy 100 and attack 60 give 100 * 80 * (60 + 40) / 10,000 = 80; a
                // matching type adds 40, and the final + 1 makes 121. On later picks that becomes
                // 137 for a new type or 41 for one already covered.
                std::uint32_t value = power / 10'000;
                if (info.type == stats.type1 || info.type == stats.type2) {
                    value += power / 20'000;
                }
                if (info.priority > 0) {
                    value += 8;
                }
                value = weakenedEffect(info.effect) ? value / 3 + 1 : value + 1;
                if (pick > 0) {
                    value = damagingTypes.test(info.type) ? value / 3 + 1 : value + 16;
                }
                // The bonus makes the first pick a damaging move if there is one: a status move
                // scores at most 140 even at accuracy 255.
                score = pick == 0 ? value + 200 : value;
            } else {
                const std::uint32_t value = statusValue(info.effect, accuracy, stats);
                score = roles.test(trainer_status_role(info.effect)) ? value / 4 + 1 : value;
                // Tilts the third pick towards status moves, even a repeated role: 58 falls to 58
                // / 4 + 1 = 15 and then rises to 45.
                if (pick == 2 && score > 10) {
                    score += 30;
                }
            }
            // An equal score does not replace the earlier learned move, so the result is
            // repeatable.
            if (best == learned.size() || score > bestScore) {
                best = candidate;
                bestScore = score;
            }
        }
        taken[best] = true;
        picked[pick] = learned[best];
        const MoveInfo info = move(learned[best]);
        if (info.power > 0) {
            damagingTypes.set(info.type);
        } else {
            roles.set(trainer_status_role(info.effect));
        }
    }
    return picked;
}

std::uint32_t TrainerTeamPlanner::coverage(std::span<const TrainerTeamMember> team) const
{
    std::bitset<18> types;
    std::bitset<18> moveTypes;
    std::bitset<5> traits; // physical, special, fast, bulky, disruptive
    for (const TrainerTeamMember& member : team) {
        const TrainerBaseStats stats = baseStats(member.species);
        // baseStats leaves the types unchecked, and setting a bit past 17 would throw a different
        // exception.
        requireTeam(stats.type1 <= lastMoveType && stats.type2 <= lastMoveType);
        types.set(stats.type1);
        types.set(stats.type2);
        traits[0] = traits[0] || stats.attack >= stats.spAttack;
        traits[1] = traits[1] || stats.spAttack >= stats.attack;
        traits[2] = traits[2] || stats.speed >= 90;
        traits[3] = traits[3] || (stats.hp >= 70 && stats.defense + stats.spDefense >= 180);
        for (std::uint16_t number : member.moves) {
            if (number == 0) {
                continue;
            }
            const MoveInfo info = move(number);
            if (info.power > 0) {
                moveTypes.set(info.type);
            } else if (trainer_status_role(info.effect) <= 3) {
                traits[4] = true;
            }
        }
    }
    // Five types, four move types and three traits score 30 + 16 + 9 = 55.
    return static_cast<std::uint32_t>(6 * types.count() + 4 * moveTypes.count() + 3 * traits.count());
}

} // namespace veskcore
