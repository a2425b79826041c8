/*
 * Makes opposing trainers harder at load time by giving rival and boss parties planned teams and
 * setting extra AI bits on the trainers of the story. The entry point at the end looks up the
 * cartridge's strategy row and randomizer profile and runs one step object over them. For each
 * boss the step reads the party from the running cartridge, may swap duplicate species, and queues
 * a new party in blank ROM space. Only when every boss is queued are the patches checked for
 * overlap and written; the AI bits follow by direct writes. Any failed check throws, and the entry
 * point turns that into false.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/Evolutions.hpp"
#include "VeskCore/patches/TrainerTeam.hpp"

#include <algorithm>
#include <new>
#include <numeric>
#include <unordered_set>

namespace veskcore {

namespace {

// Bytes per trainer record. The code below uses the flags at 0, the AI word at 28, the party size
// at 32 and the party pointer at 36.
constexpr std::uint32_t trainerRecordSize = 40;
constexpr std::uint32_t aiFlagBits = 0x7;
// Inclusive upper bound for moves read from a stored party; 0 passes too.
constexpr std::uint16_t lastBossMove = 354;

// Ends the whole step from any depth: the exception unwinds to apply_trainer_difficulty, which
// returns false.
void requireDifficulty(bool condition)
{
    if (!condition) {
        throw LoadStepRefusal {};
    }
}

// The running cartridge, which an earlier load step may have randomized.
class LiveCartridge {
public:
    explicit LiveCartridge(const VeskCore& handle)
        : handle_(handle)
    {
    }
    std::uint8_t u8(std::uint32_t offset) const
    {
        // The wider reads are built from this one, so each of their bytes gets its own bounds
        // check.
        requireDifficulty(offset < handle_.rom_size);
        return static_cast<std::uint8_t>(handle_.core->rawRead8(handle_.core, romBase + offset, -1));
    }
    std::uint16_t u16(std::uint32_t offset) const
    {
        // Little-endian: bytes 0x34, 0x12 give 0x1234.
        return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
    }
    std::uint32_t u32(std::uint32_t offset) const
    {
        return u16(offset) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }

private:
    const VeskCore& handle_;
};

struct BossMember {
    std::uint16_t iv = 0;
    std::uint8_t level = 0;
    std::uint16_t species = 0;
    std::uint16_t item = 0;
    std::array<std::uint16_t, 4> moves {};
};

// Works on national numbers, not internal species ids. With kantoOnly, 149 is allowed, 151 is
// restricted by the list and 152 is over the limit.
bool excludedReplacement(std::uint32_t national, bool kantoOnly)
{
    constexpr std::array<std::uint16_t, 12> restricted { 144, 145, 146, 150, 151, 243, 244, 245, 249, 250,
        251, 292 };
    return std::ranges::count(restricted, national) > 0 || national > 376 || (kantoOnly && national > 151);
}

// Holds the row by reference, so the row must outlive the step. The planner is built on work_,
// which therefore has to be declared, and so constructed, before it.
class TrainerDifficultyStep {
public:
    TrainerDifficultyStep(VeskCore& handle, const TrainerStrategyRow& row, const RandomProfile& profile)
        : handle_(handle)
        , row_(row)
        , work_(handle, profile)
        , planner_(work_, row)
        , live_(handle)
        , randomized_(handle.randomizer.randomized != 0)
        , next_(row.partySpace)
    {
        joinFamilies();
    }

    void run()
    {
        // Starts at 1, so record 0 is left alone. Ascending order also fixes the order in which
        // parties fill the blank space.
        for (std::uint32_t trainer = 1; trainer < work_.profile().trainerCount; ++trainer) {
            if (trainer_policy_is_boss(row_, static_cast<std::uint16_t>(trainer))) {
                rewriteBoss(static_cast<std::uint16_t>(trainer));
            }
        }
        // Up to here rewriteBoss has only queued changes, so a refusal while a party is being
        // prepared leaves the cartridge unwritten.
        writePatches();
        raiseAiFlags();
    }

private:
    // Follows parent links up to the species that is its own parent, which stands for the whole
    // evolution family. This ends because joinFamilies links roots only to roots and so makes no
    // cycle.
    std::uint16_t root(std::uint16_t species) const
    {
        while (parent_[species] != species) {
            species = parent_[species];
        }
        return species;
    }

    // Builds the families as a union-find. If 1 evolves into 2 and 2 into 3, the first join sets
    // the parent of 2 to 1 and the second sets the parent of 3 to root(2), again 1, so all three
    // share root 1.
    void joinFamilies()
    {
        // Every id starts as its own root, including invalid ones that the loop skips, so root()
        // has an answer for each id in the array.
        std::iota(parent_.begin(), parent_.end(), std::uint16_t { 0 });
        for (std::uint16_t species = 1; species < speciesIds; ++species) {
            if (!work_.validSpecies(species)) {
                continue;
            }
            for (unsigned entry = 0; entry < 5; ++entry) {
                const RandomizerWork::Evolution evolution = work_.evolution(species, entry);
                if (evolution.method != 0 && work_.validSpecies(evolution.target)) {
                    parent_[root(evolution.target)] = root(species);
                }
            }
        }
    }

    // Rivals keep their species, since rewriteBoss skips the duplicate replacement for them. The
    // FireRed exception matches the one in trainer_policy_is_boss.
    bool rival(std::uint16_t trainer) const
    {
        if (row_.rules == RandomRules::fireRed && trainer >= 326 && trainer <= 328) {
            return false;
        }
        return std::ranges::any_of(
            work_.profile().rivals, [&](const RivalRow& rival) { return rival.trainer == trainer; });
    }

    // Reads the live cartridge, so changes made by an earlier randomization are picked up. Bit 0
    // of the flags means stored moves and 16-byte members instead of 8; bit 1 means a held item.
    std::vector<BossMember> readParty(std::uint32_t record, std::uint8_t flags, std::uint8_t size) const
    {
        const std::uint32_t memberSize = (flags & 1) ? 16 : 8;
        const std::uint32_t pointer = live_.u32(record + 36);
        // Must come before the subtraction, which would otherwise wrap to a huge offset.
        requireDifficulty(pointer >= romBase);
        const std::uint32_t party = pointer - romBase;
        requireDifficulty(std::uint64_t { party } + memberSize * size <= handle_.rom_size);
        std::vector<BossMember> members;
        for (std::uint32_t index = 0; index < size; ++index) {
            const std::uint32_t at = party + memberSize * index;
            BossMember member { live_.u16(at), live_.u8(at + 2), live_.u16(at + 4), 0, {} };
            requireDifficulty(member.level >= 1 && member.level <= 100 && work_.validSpecies(member.species));
            if (flags & 2) {
                member.item = live_.u16(at + 6);
            }
            // Stored moves are kept only on a cartridge that was not randomized. In the other
            // cases, including parties without stored moves, the planner picks moves from species
            // and level.
            if ((flags & 1) && !randomized_) {
                // An item takes the two bytes at 6 and pushes the moves to 8; without one they
                // start at 6.
                const std::uint32_t movesAt = at + ((flags & 2) ? 8 : 6);
                for (std::uint32_t k = 0; k < 4; ++k) {
                    member.moves[k] = live_.u16(movesAt + 2 * k);
                    requireDifficulty(member.moves[k] <= lastBossMove);
                }
            } else {
                member.moves = planner_.moves(member.species, member.level);
            }
            members.push_back(member);
        }
        return members;
    }

    std::vector<TrainerTeamMember> team(const std::vector<BossMember>& members) const
    {
        std::vector<TrainerTeamMember> result;
        for (const BossMember& member : members) {
            result.push_back({ member.species, member.moves });
        }
        return result;
    }

    // The member at index is left out, so the same test serves for its present species and for a
    // candidate to take its place. Two members of the same species also count as one family.
    bool sharesFamily(const std::vector<BossMember>& members, std::size_t index, std::uint16_t species) const
    {
        for (std::size_t other = 0; other < members.size(); ++other) {
            if (other != index && root(members[other].species) == root(species)) {
                return true;
            }
        }
        return false;
    }

    // Species that a level evolution above `level` leads to: a trainer's Pokémon cannot be one yet.
    std::unordered_set<std::uint16_t> evolvedAbove(std::uint8_t level) const
    {
        std::unordered_set<std::uint16_t> evolved;
        for (std::uint16_t species = 1; species < speciesIds; ++species) {
            for (unsigned entry = 0; entry < 5; ++entry) {
                const RandomizerWork::Evolution evolution = work_.evolution(species, entry);
                // The comparison is strict: with an evolution at level 36, its target is ruled out
                // for a level 35 member but allowed at 36.
                if (levelEvolution(evolution.method) && evolution.parameter > level) {
                    evolved.insert(evolution.target);
                }
            }
        }
        return evolved;
    }

    // Swaps members that share a family with another for species of the boss's type that widen the
    // team's coverage. Each swap goes into members at once, so later members are judged against
    // the changed team: of two relatives the earlier is swapped and the later may then stay.
    // Without a better candidate the duplicate remains.
    void replaceDuplicates(std::uint16_t trainer, std::uint8_t type, std::vector<BossMember>& members) const
    {
        std::size_t ace = 0;
        for (std::size_t index = 0; index < members.size(); ++index) {
            // The ace is the highest level, and >= lets the last of equals win: levels 42, 44, 44
            // give index 2. The ace is exempt from replacement.
            if (members[index].level >= members[ace].level) {
                ace = index;
            }
        }
        const bool kantoOnly = row_.rules == RandomRules::fireRed && !randomized_;
        for (std::size_t index = 0; index < members.size(); ++index) {
            if (index == ace || !sharesFamily(members, index, members[index].species)) {
                continue;
            }
            BossMember& duplicate = members[index];
            const std::uint32_t duplicateTotal = planner_.baseStats(duplicate.species).total();
            const std::uint32_t before = planner_.coverage(team(members));
            const std::unordered_set<std::uint16_t> evolved = evolvedAbove(duplicate.level);
            std::optional<BossMember> winner;
            std::uint32_t winnerCoverage = 0;
            std::uint32_t winnerTotal = 0;
            std::uint32_t winnerHash = 0;
            for (std::uint32_t national = 1; national <= nationalSpecies; ++national) {
                if (excludedReplacement(national, kantoOnly)) {
                    continue;
                }
                const std::uint16_t species = work_.speciesOfNational(national);
                const TrainerBaseStats stats = planner_.baseStats(species);
                const std::uint32_t total = stats.total();
                // A candidate's base stat total may be at most 50 below or 80 above the old one:
                // 400 admits 350 to 480. Adding 50 on the left avoids an unsigned subtraction that
                // could wrap.
                if ((stats.type1 != type && stats.type2 != type) || evolved.contains(species)
                    || total + 50 < duplicateTotal || total > duplicateTotal + 80
                    || sharesFamily(members, index, species)) {
                    continue;
                }
                // Copying the duplicate keeps its IV value, level and item; only species and moves
                // change.
                BossMember candidate = duplicate;
                candidate.species = species;
                candidate.moves = planner_.moves(species, duplicate.level);
                std::vector<BossMember> trial = members;
                trial[index] = candidate;
                const std::uint32_t coverage = planner_.coverage(team(trial));
                if (coverage <= before) {
                    continue;
                }
                // Breaks ties in a repeatable way: the same seed, rules, trainer, party index and
                // species give the same hash.
                const std::uint32_t hash = seedHash(work_.seed(),
                    { static_cast<std::uint32_t>(row_.rules), trainer, static_cast<std::uint32_t>(index),
                        species });
                // Coverage decides first, then the higher stat total, then the lower hash.
                // Coverage 12 with total 400 beats coverage 11 with total 470.
                const bool better = !winner || coverage > winnerCoverage
                    || (coverage == winnerCoverage
                        && (total > winnerTotal || (total == winnerTotal && hash < winnerHash)));
                if (better) {
                    winner = candidate;
                    winnerCoverage = coverage;
                    winnerTotal = total;
                    winnerHash = hash;
                }
            }
            if (winner) {
                duplicate = *winner;
            }
        }
    }

    void rewriteBoss(std::uint16_t trainer)
    {
        const std::uint32_t record = work_.profile().trainers + trainerRecordSize * trainer;
        const std::uint8_t flags = live_.u8(record);
        const std::uint8_t size = live_.u8(record + 32);
        // Flags above 3 would carry bits this code does not handle. A size of at least 1 is also
        // what replaceDuplicates relies on when it reads the ace's level.
        requireDifficulty(flags <= 3 && size >= 1 && size <= 6);
        std::vector<BossMember> members = readParty(record, flags, size);
        if (!rival(trainer)) {
            for (const TrainerBoss& boss : row_.bosses) {
                if (boss.trainer == trainer) {
                    replaceDuplicates(trainer, boss.type, members);
                }
            }
        }
        const std::uint32_t party = next_;
        // A party takes 16 bytes per member, 96 for six. The default space of 0x8000 bytes holds
        // 341 such parties.
        requireDifficulty(party + 16u * size <= row_.partySpaceEnd);
        for (std::uint32_t byte = party; byte < party + 16u * size; ++byte) {
            // The space must be blank both as loaded and in the running cartridge, so that no data
            // placed there by another step is overwritten.
            requireDifficulty(work_.u8(byte) == 0xFF && live_.u8(byte) == 0xFF);
        }
        PatchList& patches = work_.patches();
        for (std::uint32_t index = 0; index < size; ++index) {
            const BossMember& member = members[index];
            std::uint32_t at = party + 16 * index;
            // The level is widened to a halfword, which puts the species at offset 4, where
            // readParty expects it.
            for (std::uint16_t value : { member.iv, std::uint16_t { member.level }, member.species }) {
                patches.add(at, 2, value, PatchList::other);
                at += 2;
            }
            if (flags & 2) {
                patches.add(at, 2, member.item, PatchList::other);
                at += 2;
            }
            for (std::uint16_t move : member.moves) {
                patches.add(at, 2, move, PatchList::other);
                at += 2;
            }
            // Without an item the fields end after 14 bytes, so a zero halfword fills the member
            // up to 16.
            if (!(flags & 2)) {
                patches.add(at, 2, 0, PatchList::other);
            }
        }
        // Sets the stored-moves bit, turning 0 into 1 and 2 into 3. Without it the new 16-byte
        // members would be taken for 8-byte ones.
        patches.add(record, 1, static_cast<std::uint16_t>(flags | 1), PatchList::other);
        patches.addPointer(record + 36, party);
        next_ = party + 16u * size;
    }

    void writePatches()
    {
        std::unordered_set<std::uint32_t> covered;
        for (const PatchList::Entry& entry : work_.patches().entries()) {
            for (std::uint32_t byte = 0; byte < entry.width; ++byte) {
                // insert reports false for a byte already claimed, so two patches touching the
                // same byte refuse the step. This pass finishes before the first write.
                requireDifficulty(covered.insert(entry.offset + byte).second);
            }
        }
        for (const PatchList::Entry& entry : work_.patches().entries()) {
            for (std::uint32_t byte = 0; byte < entry.width; ++byte) {
                // Writes low byte first: 0x1234 with width 2 becomes 0x34, then 0x12.
                handle_.core->rawWrite8(handle_.core, romBase + entry.offset + byte, -1,
                    static_cast<std::int8_t>(entry.value >> (8 * byte)));
            }
        }
    }

    bool skippedCampaignTrainer(std::uint32_t trainer) const
    {
        switch (row_.rules) {
        case RandomRules::fireRed:
            return trainer >= 326 && trainer <= 328;
        case RandomRules::emerald:
            return trainer == 853 || trainer == 854;
        case RandomRules::liquidCrystal:
            return trainer == 572 || (trainer >= 597 && trainer <= 610);
        }
        // Rules outside the three above have all their trainers skipped.
        return true;
    }

    // `trainer_ai_campaign_record`: a trainer of the story whose record, as loaded, is well formed.
    bool campaignTrainer(std::uint32_t trainer) const
    {
        if (skippedCampaignTrainer(trainer)) {
            return false;
        }
        const std::uint32_t record = work_.profile().trainers + trainerRecordSize * trainer;
        const std::uint8_t flags = work_.u8(record);
        const std::uint8_t size = work_.u8(record + 32);
        const std::uint32_t pointer = work_.u32(record + 36);
        const std::uint32_t memberSize = (flags & 1) ? 16 : 8;
        // A malformed record is passed over here instead of refusing the step. The pointer test
        // precedes the subtraction in the next operand, and the 64-bit size keeps the sum from
        // wrapping.
        if (flags >= 4 || size < 1 || size > 6 || work_.u32(record + 28) > 1023 || pointer < romBase
            || pointer - romBase + std::uint64_t { memberSize } * size > handle_.rom_size) {
            return false;
        }
        for (std::uint32_t index = 0; index < size; ++index) {
            const std::uint32_t at = pointer - romBase + memberSize * index;
            const std::uint8_t level = work_.u8(at + 2);
            const std::uint16_t species = work_.u16(at + 4);
            if (level < 1 || level > 100 || species < 1 || species >= speciesIds) {
                return false;
            }
            // The table has no entry for species 0, so species 1 is at byte 0 and species 25 at
            // byte 48.
            const std::uint16_t national = work_.u16(work_.profile().speciesToNational + 2u * (species - 1));
            if (national < 1 || national > nationalSpecies) {
                return false;
            }
        }
        return true;
    }

    // Covers every trainer that passes campaignTrainer, not just bosses. The low three bits are
    // added and the others kept, so 0x8 becomes 0xF.
    void raiseAiFlags()
    {
        for (std::uint32_t trainer = 1; trainer < work_.profile().trainerCount; ++trainer) {
            if (!campaignTrainer(trainer)) {
                continue;
            }
            const std::uint32_t at = work_.profile().trainers + trainerRecordSize * trainer + 28;
            const std::uint32_t loaded = work_.u32(at);
            const std::uint32_t live = live_.u32(at);
            // Accepts the loaded word or one that already has the bits, so a repeated run passes;
            // any other value means something else changed it, and the step refuses.
            requireDifficulty(live == loaded || live == (loaded | aiFlagBits));
            handle_.core->rawWrite32(
                handle_.core, romBase + at, -1, static_cast<std::int32_t>(loaded | aiFlagBits));
            requireDifficulty(live_.u32(at) == (loaded | aiFlagBits));
        }
    }

    VeskCore& handle_;
    const TrainerStrategyRow& row_;
    RandomizerWork work_;
    TrainerTeamPlanner planner_;
    LiveCartridge live_;
    // When set, readParty ignores stored moves and FireRed replacements are no longer limited to
    // national numbers up to 151.
    bool randomized_;
    // ROM offset where the next party goes; rewriteBoss moves it past each party it queues.
    std::uint32_t next_;
    std::array<std::uint16_t, speciesIds> parent_ {};
};

} // namespace

// Returns true also when there is nothing to do: option off, no valid digest, or a cartridge
// without a row or profile. False means that a check or an allocation failed.
bool apply_trainer_difficulty(VeskCore& handle)
{
    if (handle.trainer_difficulty != 1 || !handle.rom_sha1_valid) {
        return true;
    }
    const std::optional<TrainerStrategyRow> row = trainerStrategyRow(handle.rom_sha1);
    const std::optional<RandomProfile> profile = randomProfile(handle.rom_sha1);
    if (!row || !profile) {
        return true;
    }
    try {
        TrainerDifficultyStep(handle, *row, *profile).run();
        return true;
    } catch (const LoadStepRefusal&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace veskcore
