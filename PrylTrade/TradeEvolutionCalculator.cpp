/*
 * Works out the record a received Pokémon becomes when it evolves in a trade. The level comes from
 * the stored experience, the stats from the target's base stats with the record's own IVs, EVs and
 * nature, and the moves from the target's list for that level. All edits are made on a decoded
 * local copy, which is encoded and named only at the end, so an error on the way leaves `incoming`
 * untouched and yields no partial result.
 */
#include "PrylTrade/TradeEvolutionCalculator.hpp"

#include "PrylTrade/TradeEvolutionError.hpp"

#include <algorithm>
#include <array>

namespace pryltrade {
namespace {

using prylfeatures::MonRecordCodec;
using prylfeatures::MonSubstructure;
using prylfeatures::PlainMonRecord;

constexpr std::int64_t shedinja = 303;
// Offsets into the whole decoded record, not into a substructure: level, current HP, then six
// 16-bit stats filling bytes 88 to 99.
constexpr std::size_t evolvedLevelOffset = 84;
constexpr std::size_t evolvedCurrentHPOffset = 86;
constexpr std::size_t evolvedStatsOffset = 88;

std::uint32_t evolutionRead32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Little-endian: 78 56 34 12 reads as 0x12345678. The top byte is widened to unsigned first,
    // so a value of 0x80 or more is not shifted into the sign bit of an int.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t evolutionRead16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void evolutionWrite16(std::span<std::uint8_t> bytes, std::size_t offset, std::int64_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void requireSafeIncoming(const PartyMon& incoming, const TradeEvolutionMechanics& target, std::int64_t item)
{
    // An `item` of 0 means the evolution needs none, so whatever is held is accepted.
    if (incoming.problem(100, 65536) || incoming.hasEggPayload() || incoming.species() == target.species()
        || (item != 0 && incoming.heldItem() != item))
        throw TradeEvolutionError::unsafeIncoming();
}

std::int64_t levelFor(std::uint32_t experience, const std::vector<std::uint32_t>& table)
{
    std::int64_t level = 1;
    // The bound on `level` is tested first, so index 101, past the end of the table, is never
    // read. Experience equal to an entry already counts as that level: exactly table[16], with
    // table[17] higher, gives 16. Anything below table[2] gives 1.
    while (level < 100 && experience >= table[static_cast<std::size_t>(level + 1)])
        ++level;
    return level;
}

// HP, attack, defense, speed, special attack, special defense at `level`.
std::array<std::int64_t, 6> statsFor(const PlainMonRecord& plain, const TradeEvolutionMechanics& target,
    std::int64_t level, std::int64_t nature)
{
    const auto ivWord = evolutionRead32(plain.substructure(MonSubstructure::misc), 4);
    const auto evs = plain.substructure(MonSubstructure::evsAndCondition);
    std::array<std::int64_t, 6> stats {};
    for (std::size_t stat = 0; stat < stats.size(); ++stat) {
        // Each IV takes five bits in the order of the stats, so defense (index 2) is bits 10 to
        // 14. The top two bits of the word are not used.
        const std::int64_t iv = ivWord >> (5 * stat) & 0x1F;
        const std::int64_t core = 2 * target.baseStats()[stat] + iv + evs[stat] / 4;
        // Every division drops its remainder, so the order of steps matters. Base 80, IV 31 and EV
        // 252 give a core of 160 + 31 + 63 = 254; at level 50 that is 127, making 132 for an
        // ordinary stat and 187 for HP.
        stats[stat] = stat == 0 ? core * level / 100 + level + 10 : core * level / 100 + 5;
    }
    if (target.species() == shedinja)
        stats[0] = 1;
    // Both indexes run from 1 to 5, so HP is never touched. Nature 3 raises attack (index 1) and
    // lowers special attack (index 4): 132 becomes 145 and 118. Natures divisible by 6 name the
    // same stat twice and change nothing.
    const auto raised = static_cast<std::size_t>(nature / 5 + 1);
    const auto lowered = static_cast<std::size_t>(nature % 5 + 1);
    if (raised != lowered) {
        stats[raised] = stats[raised] * 110 / 100;
        stats[lowered] = stats[lowered] * 90 / 100;
    }
    return stats;
}

// The current HP after the maximum changes. A Pokémon that was not fainted stays between 1 and the new
// maximum even when the maximum falls by more than its current HP.
std::int64_t currentHPFor(const PartyMon& incoming, std::int64_t newMaximum, std::int64_t targetSpecies)
{
    const auto oldMaximum = incoming.stats()[0];
    const auto oldCurrent = incoming.currentHP();
    // This species has a maximum of 1, so the HP is either 0 for a fainted Pokémon or 1.
    if (targetSpecies == shedinja)
        return oldCurrent == 0 && oldMaximum != 0 ? 0 : 1;
    // Damage taken is kept: 30 of 50 with a new maximum of 80 becomes 60. With 10 of 50 and a new
    // maximum of 30 the sum is -10, which the clamp lifts to 1.
    if (oldCurrent != 0)
        return std::clamp<std::int64_t>(oldCurrent + newMaximum - oldMaximum, 1, newMaximum);
    // Zero current HP counts as fainted only when the old maximum was not zero; with both at zero
    // the Pokémon starts at full HP.
    return oldMaximum == 0 ? newMaximum : 0;
}

// Learns the moves of the new level into the attacks substructure, consuming the player's choices.
class MoveLearning {
public:
    // Keeps references only, so all three arguments must outlive the object, and moves are written
    // straight into the caller's record.
    MoveLearning(PlainMonRecord& plain, const TradeEvolutionMechanics& target,
        const std::vector<TradeEvolutionMoveChoice>& choices)
        : m_plain(plain)
        , m_target(target)
        , m_choices(choices)
    {
    }

    std::vector<std::int64_t> learn(std::int64_t level)
    {
        if (const auto moves = m_target.levelMoves().find(level); moves != m_target.levelMoves().end()) {
            for (const auto& move : moves->second)
                learnOne(move);
        }
        // Each choice must have answered a question. One left over, for example for a move that
        // went into a free slot, means the answers do not belong to this calculation.
        if (m_nextChoice != m_choices.size())
            throw TradeEvolutionError::invalidChoice();
        return m_learned;
    }

private:
    std::span<std::uint8_t, 12> attacks() { return m_plain.substructure(MonSubstructure::attacks); }
    std::int64_t slotMove(std::size_t slot) { return evolutionRead16(attacks(), 2 * slot); }

    void place(const TradeEvolutionMove& move, std::size_t slot)
    {
        evolutionWrite16(attacks(), 2 * slot, move.move());
        attacks()[8 + slot] = move.pp();
        m_learned.push_back(move.move());
    }

    void learnOne(const TradeEvolutionMove& move)
    {
        // A move already known is passed over and an empty slot is filled, both without using up a
        // choice. Only four occupied slots lead to the player's answer.
        for (std::size_t slot = 0; slot < 4; ++slot) {
            if (slotMove(slot) == move.move())
                return;
            if (slotMove(slot) == 0)
                return place(move, slot);
        }
        const auto slot = chosenSlot(move.move());
        if (!slot)
            return;
        place(move, *slot);
        // Each slot has two bits of PP bonuses in this byte. They belonged to the forgotten move,
        // so they are cleared: for slot 2 the mask is 0x30, turning 0xFF into 0xCF.
        auto& ppBonuses = m_plain.substructure(MonSubstructure::growth)[8];
        ppBonuses = static_cast<std::uint8_t>(ppBonuses & ~(0b11 << (2 * *slot)));
    }

    // The slot the player chose for `move`, or none when the move is left unlearned.
    std::optional<std::size_t> chosenSlot(std::int64_t move)
    {
        // Read afresh for each question, since a move placed earlier in the same run may now
        // occupy a slot and may be replaced in turn.
        std::array<std::int64_t, 4> known {};
        std::vector<std::int64_t> protectedSlots;
        for (std::size_t slot = 0; slot < 4; ++slot) {
            known[slot] = slotMove(slot);
            if (m_target.unreplaceableMoves().contains(known[slot]))
                protectedSlots.push_back(static_cast<std::int64_t>(slot));
        }
        // The error carries what is needed to ask the player. Calculating again with the answer
        // appended replays the earlier choices from the unchanged incoming record.
        if (m_nextChoice == m_choices.size())
            throw TradeEvolutionError::choiceRequired(move, known, protectedSlots);
        const auto& choice = m_choices[m_nextChoice++];
        // Choices are matched by position; comparing the move catches a list that has slipped out
        // of step.
        if (choice.move() != move)
            throw TradeEvolutionError::invalidChoice();
        if (!choice.slot())
            return std::nullopt;
        const auto slot = *choice.slot();
        // The range is tested again because a choice restored from JSON has skipped the checks of
        // its public constructor.
        if (slot < 0 || slot > 3 || std::ranges::find(protectedSlots, slot) != protectedSlots.end())
            throw TradeEvolutionError::invalidChoice();
        return static_cast<std::size_t>(slot);
    }

    PlainMonRecord& m_plain;
    const TradeEvolutionMechanics& m_target;
    const std::vector<TradeEvolutionMoveChoice>& m_choices;
    std::size_t m_nextChoice = 0;
    std::vector<std::int64_t> m_learned;
};

} // namespace

TradeEvolutionCalculation TradeEvolutionCalculator::calculate(const PartyMon& incoming,
    const TradeEvolutionMechanics& target, std::int64_t consumedItem,
    const std::vector<TradeEvolutionMoveChoice>& choices)
{
    requireSafeIncoming(incoming, target, consumedItem);
    // Whatever its label, the record is read as the games store it encrypted.
    const prylfeatures::profile::MonCodec encrypted { prylfeatures::profile::MonCodec::Gen3 {} };
    auto plain = MonRecordCodec::decode(encrypted, incoming.bytes());

    // A view into `plain`, so the writes below change the record that is encoded later.
    auto growth = plain.substructure(MonSubstructure::growth);
    const auto level = levelFor(evolutionRead32(growth, 4), target.experience());
    const auto stats = statsFor(plain, target, level, incoming.nature());
    evolutionWrite16(growth, 0, target.species());
    if (consumedItem != 0)
        evolutionWrite16(growth, 2, 0);
    auto learnedMoves = MoveLearning(plain, target, choices).learn(level);

    plain.bytes[evolvedLevelOffset] = static_cast<std::uint8_t>(level);
    // The old HP values come from `incoming`, as the copy's own are being overwritten.
    evolutionWrite16(plain.bytes, evolvedCurrentHPOffset, currentHPFor(incoming, stats[0], target.species()));
    for (std::size_t stat = 0; stat < stats.size(); ++stat)
        evolutionWrite16(plain.bytes, evolvedStatsOffset + 2 * stat, stats[stat]);
    const auto stored = MonRecordCodec::encode(encrypted, plain);
    auto received = PartyMon(stored).sanitised(target.nickname());
    // `original` is the record exactly as given, which TradeDeliveryRequest later compares with
    // its own incoming record.
    return { incoming, std::move(received), consumedItem, choices, std::move(learnedMoves) };
}

} // namespace pryltrade
