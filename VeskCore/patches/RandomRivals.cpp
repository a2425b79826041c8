/*
 * Rewrites the species in rival parties so that a rival's Pokémon stays in one evolution line from
 * battle to battle. Species are first joined into families and the starter families are tied to
 * the randomized starters. The profile's rows are then handled in order: the first sighting of a
 * family in a group fixes its replacement, and each variant tracks how far that family has grown.
 * The species must already be planned in the patch list, since a first sighting takes its
 * replacement from there. Data that does not fit the expected shape throws LoadStepRefusal.
 */
#include "VeskCore/patches/Evolutions.hpp"
#include "VeskCore/patches/RandomizerWork.hpp"

#include <deque>
#include <memory>
#include <optional>

namespace veskcore {

namespace {

constexpr std::uint32_t rivalTrainerSize = 40;
constexpr std::uint16_t emeraldLatiasFamily = 392;
constexpr unsigned maximumEvolutionSteps = 7;
constexpr unsigned maximumEvolutionDistance = 255;

void requireRival(bool condition)
{
    if (!condition) {
        throw LoadStepRefusal {};
    }
}

// The replacement a group uses for one family, shared by that group's variants so that they all
// field the same line.
struct GroupRecord {
    bool set = false;
    std::uint16_t original = 0;
    std::uint16_t replacement = 0;
    std::uint8_t level = 0;
};

// What one variant has shown of a family so far: the first species and level met, the highest
// level, and the largest number of evolution steps from that first species.
struct VariantRecord {
    bool set = false;
    std::uint16_t original = 0;
    std::uint16_t replacement = 0;
    std::uint8_t level = 0;
    std::uint8_t maximumLevel = 0;
    std::uint8_t stages = 0;
};

class RivalPlan {
public:
    // Families must be joined first, because the seeding files its records under their roots.
    explicit RivalPlan(RandomizerWork& work)
        : work_(work)
        , rules_(work.profile().rules)
    {
        joinFamilies();
        seedStarterFamilies();
    }

    void run()
    {
        for (const RivalRow& row : work_.profile().rivals) {
            rival(row);
        }
    }

private:
    // Follows parents up to the species that is its own parent. This ends because joinFamilies
    // links only two different roots, which cannot form a loop.
    std::uint16_t root(std::uint16_t species) const
    {
        while (parent_[species] != species) {
            species = parent_[species];
        }
        return species;
    }

    // Hangs the evolved species' root under that of the species it evolves from. With 25 evolving
    // into 26, and 172 into 25, species 26 first goes under 25 and then 25 under 172, so all three
    // share root 172 although 172 comes last.
    void joinFamilies()
    {
        for (std::uint16_t species = 0; species < speciesIds; ++species) {
            parent_[species] = species;
        }
        for (std::uint16_t species = 0; species < speciesIds; ++species) {
            if (!work_.validSpecies(species)) {
                continue;
            }
            for (unsigned entry = 0; entry < 5; ++entry) {
                const auto evolution = work_.evolution(species, entry);
                if (evolution.method == 0) {
                    continue;
                }
                requireRival(evolution.method <= 15 && work_.validSpecies(evolution.target));
                const std::uint16_t from = root(species);
                const std::uint16_t to = root(evolution.target);
                if (from != to) {
                    parent_[to] = from;
                }
            }
        }
    }

    // Records the starters before any battle is read, so a rival's starter follows the player's
    // randomized choices and not the value planned for that trainer. Emerald files them under
    // groups 0 and 1, for variants 0 to 2 and 3 to 5.
    void seedStarterFamilies()
    {
        const bool emerald = rules_ == RandomRules::emerald;
        const std::uint8_t level = rules_ == RandomRules::liquidCrystal ? 6 : 5;
        const auto& bases = work_.profile().starterBases;
        for (std::size_t i = 0; i < bases.size(); ++i) {
            const GroupRecord record { true, bases[i], starter(i), level };
            groups_[0][root(bases[i])] = record;
            if (emerald) {
                groups_[1][root(bases[i])] = record;
            }
        }
        if (emerald) {
            // Original and replacement are the same here, so this family keeps its own species for
            // group 2 and variant 6.
            groups_[2][root(emeraldLatiasFamily)] = { true, emeraldLatiasFamily, emeraldLatiasFamily, 5 };
        }
        const unsigned starterVariants = rules_ == RandomRules::fireRed ? 3
            : rules_ == RandomRules::liquidCrystal                      ? 5
                                                                        : 6;
        for (unsigned variant = 0; variant < starterVariants; ++variant) {
            const unsigned group = emerald && variant >= 3 ? 1 : 0;
            for (std::uint16_t base : bases) {
                copyToVariant(variant, groups_[group][root(base)], root(base));
            }
        }
        if (emerald) {
            copyToVariant(6, groups_[2][root(emeraldLatiasFamily)], root(emeraldLatiasFamily));
        }
    }

    // First and highest level start equal with no stages, so evolved returns the plain replacement
    // until a battle shows a higher level or a later stage.
    void copyToVariant(unsigned variant, const GroupRecord& record, std::uint16_t at)
    {
        variants_[variant][at]
            = { record.set, record.original, record.replacement, record.level, record.level, 0 };
    }

    std::uint16_t starter(std::size_t i) const { return work_.starters()[i]; }

    // Breadth-first search along evolutions, which gives the fewest steps; a base form is 2 steps
    // from its second evolution. Each species is queued once at most, so loops in the data end. A
    // target that cannot be reached, such as an earlier stage or another branch, is refused.
    unsigned distance(std::uint16_t from, std::uint16_t to) const
    {
        std::array<int, speciesIds> steps;
        steps.fill(-1);
        steps[from] = 0;
        std::deque<std::uint16_t> queue { from };
        while (!queue.empty()) {
            const std::uint16_t species = queue.front();
            queue.pop_front();
            if (species == to) {
                // The result is stored in a byte, so it may not exceed 255.
                requireRival(steps[species] <= static_cast<int>(maximumEvolutionDistance));
                return static_cast<unsigned>(steps[species]);
            }
            if (!work_.validSpecies(species)) {
                continue;
            }
            for (unsigned entry = 0; entry < 5; ++entry) {
                const auto evolution = work_.evolution(species, entry);
                if (evolution.method != 0 && evolution.target < speciesIds && steps[evolution.target] < 0) {
                    steps[evolution.target] = steps[species] + 1;
                    queue.push_back(evolution.target);
                }
            }
        }
        throw LoadStepRefusal {};
    }

    // Walks the replacement's evolutions as far as the original line has grown. Level evolutions
    // need the highest level seen, others use up one observed stage each. With maximumLevel 30 and
    // stages 1, a replacement that evolves at 25 and then by another method takes both steps; with
    // stages 0 it stops after the first.
    std::uint16_t evolved(const VariantRecord& record, unsigned group)
    {
        if (record.stages == 0 && record.maximumLevel <= record.level) {
            return record.replacement;
        }
        std::uint16_t current = record.replacement;
        unsigned otherSteps = 0;
        for (unsigned steps = 0;; ++steps) {
            std::vector<RandomizerWork::Evolution> choices;
            for (unsigned entry = 0; entry < 5; ++entry) {
                const auto evolution = work_.evolution(current, entry);
                if (evolution.method == 0 || evolution.method == 14) {
                    continue;
                }
                requireRival(work_.validSpecies(evolution.target));
                choices.push_back(evolution);
            }
            if (choices.empty()) {
                return current;
            }
            // The branch comes from a hash and not from the generator, so the same replacement in
            // the same group takes the same branch in every battle, and no random draws are used
            // up.
            const auto& chosen
                = choices[seedHash(work_.seed(),
                              { static_cast<std::uint32_t>(rules_), group, record.replacement, current })
                    % choices.size()];
            if (levelEvolution(chosen.method)) {
                requireRival(chosen.parameter >= 1 && chosen.parameter <= 100);
                if (chosen.parameter > record.maximumLevel) {
                    return current;
                }
            } else if (otherSteps < record.stages) {
                ++otherSteps;
            } else {
                return current;
            }
            // Seven steps are allowed and an eighth throws, which ends a walk through evolutions
            // that form a loop.
            requireRival(chosen.target != current && steps + 1 <= maximumEvolutionSteps);
            current = chosen.target;
        }
    }

    // Brings the records up to date with each party member before choosing its replacement, so a
    // member already counts its own level and stage.
    void rival(const RivalRow& row)
    {
        const RandomProfile& profile = work_.profile();
        requireRival(row.trainer < profile.trainerCount && row.group <= 2 && row.variant <= 6);
        const std::uint32_t trainer = profile.trainers + rivalTrainerSize * row.trainer;
        const std::uint8_t flags = work_.u8(trainer);
        const std::uint8_t size = work_.u8(trainer + 32);
        requireRival(flags <= 3 && size >= 1 && size <= 6);
        // Flag 1 means members carry their own moves, which doubles their size to 16 bytes.
        const std::uint32_t memberSize = (flags & 1) ? 16 : 8;
        const std::uint32_t party = work_.pointerTarget(work_.u32(trainer + 36), memberSize * size);
        for (std::uint32_t member = 0; member < size; ++member) {
            const std::uint32_t at = party + memberSize * member;
            const std::uint8_t level = work_.u8(at + 2);
            const std::uint16_t species = work_.u16(at + 4);
            requireRival(level >= 1 && level <= 100 && work_.validSpecies(species));
            const PatchList::Entry* entry = work_.patches().find(at + 4);
            requireRival(entry && entry->width == 2 && entry->kind == PatchList::species);
            const std::uint16_t family = root(species);
            GroupRecord& group = groups_[row.group][family];
            if (!group.set) {
                // Takes the species planned for this slot before the replacement below overwrites
                // it.
                group = { true, species, entry->value, level };
            }
            VariantRecord& record = variants_[row.variant][family];
            // Starter families are already set for variant 3, so only other families inherit.
            if (!record.set && rules_ == RandomRules::liquidCrystal && row.variant == 3) {
                inheritFromEarlierVariants(record, family);
            }
            if (!record.set) {
                record = { true, species, group.replacement, level, level, 0 };
            }
            if (record.original == species) {
                record.maximumLevel = std::max(record.maximumLevel, level);
            } else {
                // Counted from the first species this variant showed, not from the last battle.
                // Keeping the maximum means a later battle cannot turn growth back.
                const unsigned steps = distance(record.original, species);
                record.maximumLevel = std::max(record.maximumLevel, level);
                record.stages = static_cast<std::uint8_t>(std::max<unsigned>(record.stages, steps));
            }
            const std::uint16_t replacement = evolved(record, row.group);
            work_.patches().replace(at + 4, 2, replacement, PatchList::species);
            if (flags & 1) {
                // Listed moves would otherwise still be those of the original species. They start
                // at byte 6, or at byte 8 when flag 2 puts a held item before them.
                work_.planLevelUpMoves(replacement, level, at + ((flags & 2) ? 8 : 6), true);
            }
        }
    }

    // Liquid Crystal's fourth rival variant continues whichever of the first three met the family.
    void inheritFromEarlierVariants(VariantRecord& record, std::uint16_t family)
    {
        // The first variant found supplies the replacement and first level, and the others only
        // raise the maxima: level 20 with 1 stage and level 32 with 0 give level 32 with 1 stage.
        // If none met the family, the record stays unset and the caller starts a new one.
        for (unsigned variant = 0; variant < 3; ++variant) {
            const VariantRecord& earlier = variants_[variant][family];
            if (!earlier.set) {
                continue;
            }
            if (!record.set) {
                record = earlier;
                continue;
            }
            requireRival(earlier.original == record.original);
            record.maximumLevel = std::max(record.maximumLevel, earlier.maximumLevel);
            record.stages = std::max(record.stages, earlier.stages);
        }
    }

    RandomizerWork& work_;
    RandomRules rules_;
    std::array<std::uint16_t, speciesIds> parent_ {};
    std::array<std::array<GroupRecord, speciesIds>, 3> groups_ {};
    std::array<std::array<VariantRecord, speciesIds>, 7> variants_ {};
};

} // namespace

void randomizeRivals(RandomizerWork& work)
{
    // The plan holds ten tables of speciesIds records each besides the parent table, so it goes on
    // the heap and not on the stack.
    auto plan = std::make_unique<RivalPlan>(work);
    plan->run();
}

} // namespace veskcore
