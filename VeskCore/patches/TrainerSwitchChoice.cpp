/*
 * Decides whether a boss opponent should withdraw its active Pokémon, and for which party member,
 * by reading the running battle from emulated memory. trainer_switch_choose has SwitchBattle::read
 * take one snapshot and gives no answer if that fails. It then brings the trainer's
 * TrainerStrategy record into line with the battle, applies the limits on voluntary switches and
 * scores the bench. offense and threat measure the active Pokémon and the candidates in the same
 * units, so worthSwitching can compare them directly.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/TrainerStrategy.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace veskcore {

namespace {

constexpr std::uint32_t battleMonSize = 88;
constexpr std::uint32_t partyMonSize = 100;
constexpr std::uint32_t disableRecordSize = 28;
constexpr std::uint32_t enigmaBerrySize = 28;
constexpr std::uint32_t baseStatsSize = 28;
constexpr std::uint32_t moveSize = 12;
constexpr std::uint32_t itemSize = 44;
constexpr std::uint32_t typeTriples = 112;
constexpr std::uint16_t lastMove = 354;
constexpr std::uint16_t lastSpecies = 411;
constexpr std::uint8_t lastType = 17;
constexpr std::uint16_t enigmaBerry = 175;
constexpr std::uint8_t choiceHoldEffect = 29;
constexpr std::uint32_t perishSongStatus = 1u << 5;
constexpr std::uint64_t offenseCap = 1'000'000;

enum : std::uint8_t {
    flyingType = 2,
    groundType = 4,
    fireType = 10,
    waterType = 11,
    electricType = 13,
};
enum : std::uint8_t {
    voltAbsorb = 10,
    waterAbsorb = 11,
    flashFire = 18,
    wonderGuard = 25,
    levitate = 26,
    naturalCure = 30,
};

// Where the growth, attacks, EVs and misc parts of a Pokémon's secured data sit, by personality mod 24.
constexpr std::array<std::array<std::uint8_t, 4>, 24> substructureSlots = [] {
    // Each string names the parts in stored order, and the loop below turns that into a position
    // for each part. Entry 6, AGEM, becomes { 1, 0, 2, 3 }: growth lies second, attacks first.
    constexpr std::array<const char*, 24> orders { "GAEM", "GAME", "GEAM", "GEMA", "GMAE", "GMEA", "AGEM",
        "AGME", "AEGM", "AEMG", "AMGE", "AMEG", "EGAM", "EGMA", "EAGM", "EAMG", "EMGA", "EMAG", "MGAE",
        "MGEA", "MAGE", "MAEG", "MEGA", "MEAG" };
    constexpr std::array<char, 4> parts { 'G', 'A', 'E', 'M' };
    std::array<std::array<std::uint8_t, 4>, 24> slots {};
    for (std::size_t order = 0; order < orders.size(); ++order) {
        for (std::uint8_t position = 0; position < 4; ++position) {
            for (std::size_t part = 0; part < parts.size(); ++part) {
                if (orders[order][position] == parts[part]) {
                    slots[order][part] = position;
                }
            }
        }
    }
    return slots;
}();

template <typename Value> bool strategyRead(VeskCore& handle, std::uint32_t address, Value& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

template <std::size_t Size> std::uint16_t half(const std::array<std::uint8_t, Size>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

template <std::size_t Size> std::uint32_t word(const std::array<std::uint8_t, Size>& bytes, std::size_t at)
{
    return half(bytes, at) | static_cast<std::uint32_t>(half(bytes, at + 2)) << 16;
}

struct SwitchCandidate {
    std::uint16_t species = 0;
    std::array<std::uint16_t, 4> moves {};
    std::uint16_t hp = 0;
    std::uint16_t maxHP = 0;
    std::uint16_t attack = 0;
    std::uint16_t spAttack = 0;
    std::array<std::uint8_t, 4> pp {};
    std::uint8_t type1 = 0;
    std::uint8_t type2 = 0;
    std::uint8_t ability = 0;
    std::uint8_t level = 0;
    std::uint32_t status = 0;
    // The active Pokémon only.
    std::uint16_t disabledMove = 0;
    std::uint16_t encoredMove = 0;
    std::uint16_t choiceLockedMove = 0;
    std::uint32_t stagesAboveNeutral = 0;
};

struct MoveData {
    std::uint8_t power = 0;
    std::uint8_t type = 0;
    std::uint8_t accuracy = 0;
};

// The battle as the opponent's decision sees it; filled step by step, stopping at the first failed read.
class SwitchBattle {
public:
    SwitchBattle(VeskCore& handle, const TrainerStrategyRow& row)
        : handle_(handle)
        , row_(row)
        , profile_(row.profile)
    {
    }

    // Call once, and use the accessors only if it returns true: it appends to candidates_ and adds
    // to the stage count without clearing either.
    bool read();
    const SwitchDecisionSite& site() const { return site_; }
    bool perishSong() const { return perishSong_; }
    std::uint32_t pendingSlot() const { return pendingSlot_; }
    const SwitchCandidate& active() const { return active_; }
    const std::vector<std::pair<std::uint32_t, SwitchCandidate>>& candidates() const { return candidates_; }

    std::uint64_t offense(const SwitchCandidate& attacker, bool active) const;
    std::uint32_t threat(const SwitchCandidate& defender) const;

private:
    bool readActive();
    bool readCandidate(std::uint32_t slot, SwitchCandidate& candidate) const;
    bool readMove(std::uint16_t move, MoveData& data) const;
    // The result is in sixteenths: 16 is neutral, 32 double, 0 no effect.
    std::uint32_t effectiveness(std::uint8_t moveType, std::uint8_t type1, std::uint8_t type2) const;

    VeskCore& handle_;
    const TrainerStrategyRow& row_;
    const std::array<std::uint32_t, trainerProfileEntries>& profile_;
    SwitchDecisionSite site_;
    std::uint8_t playerBattler_ = 0;
    std::array<std::uint8_t, 2> playerTypes_ {};
    std::uint16_t landedMove_ = 0;
    std::uint8_t spikes_ = 0;
    bool perishSong_ = false;
    std::uint32_t pendingSlot_ = 0;
    std::array<std::uint8_t, typeTriples * 3> typeTable_ {};
    SwitchCandidate active_;
    std::vector<std::pair<std::uint32_t, SwitchCandidate>> candidates_;
};

bool SwitchBattle::read()
{
    std::uint32_t flags = 0;
    std::uint8_t battler = 0;
    std::uint8_t battlerCount = 0;
    std::array<std::uint8_t, 4> positions {};
    std::uint16_t trainer = 0;
    std::uint32_t state = 0;
    std::uint8_t turn = 0;
    // The order of these tests matters: battler is known to be at most 3 before it indexes
    // positions. The flags must equal 8 or 12, so any other bit ends the read. The upper bound on
    // state leaves 512 bytes before the end of work RAM, enough for the offsets added to it later.
    if (!strategyRead(handle_, profile_[battleTypeFlags], flags) || (flags != 8 && flags != 8 + 4)
        || !strategyRead(handle_, profile_[activeBattler], battler) || battler > 3
        || !strategyRead(handle_, profile_[activeBattler] + 8, battlerCount) || battlerCount != 2
        || !strategyRead(handle_, profile_[battlerPositions], positions) || positions[battler] != 1
        || !strategyRead(handle_, profile_[opponentTrainer], trainer)
        || !trainer_policy_is_boss(row_, trainer)
        || !strategyRead(handle_, profile_[battleStatePointer], state) || state < ewramBase
        || state > 0x0203FE00 || state % 4 != 0
        || !strategyRead(handle_, profile_[battleResults] + 19, turn)) {
        return false;
    }
    bool playerFound = false;
    for (std::uint8_t other = 0; other < battlerCount; ++other) {
        if (positions[other] == 0) {
            playerBattler_ = other;
            playerFound = true;
        }
    }
    std::uint16_t partySlot = 0;
    if (!playerFound || !strategyRead(handle_, profile_[partyIndices] + 2u * battler, partySlot)
        || partySlot >= 6) {
        return false;
    }
    // Must be set before readActive runs, which takes the battler and the battle state address
    // from site_.
    site_ = { battler, partySlot, state, trainer, turn };
    const std::uint32_t spikesOffset = row_.rules == RandomRules::emerald ? 21 : 22;
    std::uint8_t pending = 0;
    // The two type bytes lie side by side at 33 and 34, so one read gets both. spikes_ is bounded
    // because readCandidate uses it as an index into four divisors.
    if (!strategyRead(handle_, profile_[battleMons] + battleMonSize * playerBattler_ + 33, playerTypes_)
        || !strategyRead(handle_, profile_[lastLandedMoves] + 2u * battler, landedMove_)
        || !strategyRead(handle_, profile_[sideRecords] + spikesOffset, spikes_) || spikes_ > 3
        || !strategyRead(handle_, state + 92 + battler, pending)
        || !strategyRead(handle_, romBase + profile_[typeEffectiveness], typeTable_) || !readActive()) {
        return false;
    }
    pendingSlot_ = pending;
    // A slot that is unreadable or unfit is left out without failing the whole read, so the list
    // may stay empty. Each slot gets a fresh candidate because a refused one may be half filled.
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        SwitchCandidate candidate;
        if (slot != partySlot && slot != pendingSlot_ && readCandidate(slot, candidate)) {
            candidates_.emplace_back(slot, candidate);
        }
    }
    return true;
}

bool SwitchBattle::readActive()
{
    const std::uint8_t battler = site_.battler;
    std::array<std::uint8_t, battleMonSize> mon {};
    std::array<std::uint8_t, disableRecordSize> disable {};
    std::uint32_t status3 = 0;
    if (!strategyRead(handle_, profile_[battleMons] + battleMonSize * battler, mon)
        || !strategyRead(handle_, profile_[disableRecords] + disableRecordSize * battler, disable)
        || !strategyRead(handle_, profile_[thirdStatus] + 4u * battler, status3)) {
        return false;
    }
    SwitchCandidate& active = active_;
    active.species = half(mon, 0);
    active.attack = half(mon, 2);
    active.spAttack = half(mon, 8);
    for (std::size_t k = 0; k < 4; ++k) {
        active.moves[k] = half(mon, 12 + 2 * k);
        active.pp[k] = mon[36 + k];
    }
    // Stages are stored with 6 as neutral and only raises count: stored values 8, 7 and 4 add 2 +
    // 1 + 0 = 3, so a drop does not cancel a boost.
    for (std::size_t stage = 0; stage < 8; ++stage) {
        active.stagesAboveNeutral += mon[24 + stage] > 6 ? mon[24 + stage] - 6u : 0u;
    }
    active.ability = mon[32];
    active.type1 = mon[33];
    active.type2 = mon[34];
    active.hp = half(mon, 40);
    active.level = mon[42];
    active.maxHP = half(mon, 44);
    active.status = word(mon, 76);
    if (active.species < 1 || active.species > lastSpecies || active.type1 > lastType
        || active.type2 > lastType) {
        return false;
    }
    active.disabledMove = half(disable, 4);
    if ((disable[14] & 0x0F) != 0) {
        active.encoredMove = half(disable, 6);
    }
    // True only when the status bit is set and the low four bits of byte 15 are 0;
    // trainer_switch_choose then treats the switch as forced.
    perishSong_ = (status3 & perishSongStatus) != 0 && (disable[15] & 0x0F) == 0;

    const std::uint16_t item = half(mon, 46);
    std::uint8_t holdEffect = 0;
    const std::uint16_t items = row_.rules == RandomRules::emerald ? 377 : 375;
    // This berry's hold effect comes from the battler's own record in memory, not from the item
    // table. An item number past the table is not looked up and leaves holdEffect at 0.
    if (item == enigmaBerry) {
        if (!strategyRead(handle_, profile_[enigmaBerries] + enigmaBerrySize * battler + 7, holdEffect)) {
            return false;
        }
    } else if (item < items
        && !strategyRead(handle_, romBase + profile_[itemsTable] + itemSize * item + 18, holdEffect)) {
        return false;
    }
    // The stored move is read only for a choice item; otherwise it stays 0, which offense takes as
    // no lock.
    if (holdEffect == choiceHoldEffect
        && !strategyRead(handle_, site_.battleState + 200 + 2u * battler, active.choiceLockedMove)) {
        return false;
    }
    return true;
}

// Decrypts one party record and keeps it only if that Pokémon could be sent in. False covers a
// failed read, a checksum mismatch and an unfit Pokémon alike, and read skips the slot.
bool SwitchBattle::readCandidate(std::uint32_t slot, SwitchCandidate& candidate) const
{
    std::array<std::uint8_t, partyMonSize> mon {};
    if (!strategyRead(handle_, profile_[opponentParty] + partyMonSize * slot, mon) || (mon[19] & 7) != 2) {
        return false;
    }
    const std::uint32_t personality = word(mon, 0);
    const std::uint32_t key = personality ^ word(mon, 4);
    std::array<std::uint8_t, 48> secured {};
    // Sums the 24 decrypted halfwords modulo 65536. The sum must match the halfword at offset 28
    // before any decrypted field is used, which keeps a damaged record out.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < secured.size(); i += 4) {
        const std::uint32_t value = word(mon, 32 + i) ^ key;
        std::memcpy(&secured[i], &value, 4);
        sum = static_cast<std::uint16_t>(sum + (value & 0xFFFF) + (value >> 16));
    }
    if (sum != half(mon, 28)) {
        return false;
    }
    // Personality 30 gives 30 % 24 = 6 and slots { 1, 0, 2, 3 }, so growth starts at byte 12,
    // attacks at 0 and misc at 36.
    const std::array<std::uint8_t, 4>& slots = substructureSlots[personality % 24];
    const std::size_t growth = 12u * slots[0];
    const std::size_t attacks = 12u * slots[1];
    const std::size_t misc = 12u * slots[3];
    candidate.species = half(secured, growth);
    const std::uint32_t ivWord = word(secured, misc + 4);
    if (candidate.species < 1 || candidate.species > lastSpecies || (ivWord >> 30 & 1) != 0) {
        return false;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        candidate.moves[k] = half(secured, attacks + 2 * k);
        candidate.pp[k] = secured[attacks + 8 + k];
    }
    std::array<std::uint8_t, baseStatsSize> base {};
    if (!strategyRead(
            handle_, romBase + profile_[baseStatsTable] + baseStatsSize * candidate.species, base)) {
        return false;
    }
    candidate.type1 = base[6];
    candidate.type2 = base[7];
    candidate.ability = (ivWord >> 31) != 0 ? base[23] : base[22];
    candidate.status = word(mon, 80);
    candidate.level = mon[84];
    candidate.hp = half(mon, 86);
    candidate.maxHP = half(mon, 88);
    candidate.attack = half(mon, 90);
    candidate.spAttack = half(mon, 96);
    // With HP at least 1 and no higher than maxHP, maxHP cannot be 0, so the division in the final
    // score is defined.
    if (candidate.hp == 0 || candidate.hp > candidate.maxHP || candidate.level < 1 || candidate.level > 100
        || candidate.type1 > lastType || candidate.type2 > lastType) {
        return false;
    }
    const bool grounded
        = candidate.type1 != flyingType && candidate.type2 != flyingType && candidate.ability != levitate;
    // Takes off now what spikes would cost on entry, so later health tests see the HP left
    // afterwards. With maxHP 100 and spikes_ 2 the loss is 100 / 6 = 16: 50 HP becomes 34, while
    // 16 HP or less rules the candidate out.
    if (spikes_ > 0 && grounded) {
        constexpr std::array<std::uint16_t, 4> divisors { 1, 8, 6, 4 };
        const auto loss = static_cast<std::uint16_t>(std::max(1, candidate.maxHP / divisors[spikes_]));
        if (candidate.hp <= loss) {
            return false;
        }
        candidate.hp = static_cast<std::uint16_t>(candidate.hp - loss);
    }
    return true;
}

bool SwitchBattle::readMove(std::uint16_t move, MoveData& data) const
{
    std::array<std::uint8_t, 4> bytes {};
    if (move < 1 || move > lastMove
        || !strategyRead(handle_, romBase + profile_[movesTable] + moveSize * move, bytes)) {
        return false;
    }
    data = { bytes[1], bytes[2], bytes[3] };
    return true;
}

std::uint32_t SwitchBattle::effectiveness(std::uint8_t moveType, std::uint8_t type1, std::uint8_t type2) const
{
    // Starts neutral and multiplies in tenths, dropping fractions: factors 20 and 5 give 16 * 20 /
    // 10 = 32, then 32 * 5 / 10 = 16.
    std::uint32_t effect = 16;
    for (std::size_t i = 0; i < typeTriples; ++i) {
        const std::uint8_t attacker = typeTable_[3 * i];
        if (attacker == 0xFF) {
            break;
        }
        if (attacker != moveType) {
            continue; // also skips the 0xFE separator
        }
        const std::uint8_t defender = typeTable_[3 * i + 1];
        const std::uint8_t factor = typeTable_[3 * i + 2];
        if (defender == type1) {
            effect = effect * factor / 10;
        }
        // A single-type Pokémon holds the same type twice; without the second test its factor
        // would be applied twice.
        if (defender == type2 && type2 != type1) {
            effect = effect * factor / 10;
        }
    }
    return effect;
}

std::uint64_t SwitchBattle::offense(const SwitchCandidate& attacker, bool active) const
{
    std::uint64_t best = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint16_t move = attacker.moves[k];
        MoveData data;
        if (attacker.pp[k] == 0 || !readMove(move, data)) {
            continue;
        }
        // disabledMove needs no test for 0, because readMove has already refused move 0. The other
        // two do, since comparing with 0 would rule out every move.
        if (active
            && (move == attacker.disabledMove || (attacker.encoredMove != 0 && move != attacker.encoredMove)
                || (attacker.choiceLockedMove != 0 && move != attacker.choiceLockedMove))) {
            continue;
        }
        if (data.power <= 1 || data.type > lastType) {
            continue;
        }
        const std::uint64_t accuracy = data.accuracy == 0 ? 100 : data.accuracy;
        const std::uint64_t stat = data.type <= 8 ? attacker.attack : attacker.spAttack;
        const std::uint64_t stab = data.type == attacker.type1 || data.type == attacker.type2 ? 3 : 2;
        // Dividing by 3200 = 16 * 100 * 2 cancels the neutral, full-accuracy and no-bonus factors,
        // leaving power times stat. Power 80 and stat 100 give 8000, or 12000 with the same-type
        // factor of 3.
        const std::uint64_t value = effectiveness(data.type, playerTypes_[0], playerTypes_[1]) * accuracy
            * data.power * stat * stab / 3200;
        best = std::max(best, std::min(value, offenseCap));
    }
    return best;
}

// Judges the defender by a single move, the one in landedMove_. If that move is missing or has no
// usable power the answer is 16, so an unknown danger counts as neutral.
std::uint32_t SwitchBattle::threat(const SwitchCandidate& defender) const
{
    MoveData data;
    if (!readMove(landedMove_, data) || data.power <= 1 || data.type > lastType) {
        return 16;
    }
    const std::uint32_t effect = effectiveness(data.type, defender.type1, defender.type2);
    const std::uint8_t ability = defender.ability;
    const bool absorbed = (data.type == waterType && ability == waterAbsorb)
        || (data.type == electricType && ability == voltAbsorb)
        || (data.type == groundType && ability == levitate) || (data.type == fireType && ability == flashFire)
        || (ability == wonderGuard && effect < 17);
    return absorbed ? 0 : effect;
}

// o and f are the active Pokémon's offense and threat, m and l the candidate's.
bool worthSwitching(const SwitchCandidate& active, const SwitchCandidate& candidate, std::uint64_t o,
    std::uint32_t f, std::uint64_t m, std::uint32_t l)
{
    // At maxHP 100 a candidate needs 34 HP: 33 * 3 = 99 is refused.
    if (m == 0 || candidate.hp * 3u < candidate.maxHP) {
        return false;
    }
    // Leaving to shed a status also needs both Pokémon at half health or more and a candidate with
    // at least half the active one's offense.
    const bool cures = active.ability == naturalCure && active.status != 0 && active.hp * 2u >= active.maxHP
        && candidate.hp * 2u >= candidate.maxHP && 2 * m >= o;
    // The middle case wants a candidate hit for neutral or less, with three quarters of the
    // offense, while the active Pokémon is hit for double or more. With o at 8000, m must reach
    // 6000.
    return (o == 0 && m > 0) || (l < 17 && 4 * m >= 3 * o && f > 31) || cures;
}

} // namespace

std::optional<SwitchDecision> trainer_switch_choose(VeskCore& handle, TrainerStrategy& strategy, bool forced)
{
    SwitchBattle battle(handle, strategy.row);
    // An empty result means the battle was unreadable or not of the accepted kind; a decision
    // holding noSwitchSlot means it was read and the active Pokémon stays.
    if (!battle.read()) {
        return std::nullopt;
    }
    const SwitchDecisionSite& site = battle.site();
    // Another trainer, or a turn number below the last one seen, marks a new battle, so the record
    // is started again before its counters are consulted.
    if (!strategy.battleStateSet || strategy.battleTrainer != site.trainer
        || site.turn < strategy.lastTurnSeen) {
        strategy.startBattle(site.trainer);
    }
    strategy.lastTurnSeen = site.turn;
    SwitchDecision decision { site, battle.pendingSlot(), noSwitchSlot };
    forced = forced || battle.perishSong();
    const SwitchCandidate& active = battle.active();
    // These limits bind voluntary switches only. After a switch on turn 5, turn 7 still stays (7 -
    // 5 = 2) and turn 8 may switch again.
    if (!forced
        && (strategy.battleSwitches > 3 || (strategy.switched && site.turn - strategy.lastSwitchTurn < 3)
            || active.stagesAboveNeutral > 3)) {
        return decision;
    }
    const std::uint64_t o = battle.offense(active, true);
    const std::uint32_t f = battle.threat(active);
    std::uint64_t bestScore = 0;
    for (const auto& [slot, candidate] : battle.candidates()) {
        if (!forced && slot == strategy.lastSlot) {
            continue;
        }
        const std::uint64_t m = battle.offense(candidate, false);
        const std::uint32_t l = battle.threat(candidate);
        if (!forced && !worthSwitching(active, candidate, o, f, m, l)) {
            continue;
        }
        // A threat of 16 leaves m unchanged, 0 doubles it and 32 cuts it by a third. With m 12000,
        // l 32 and half health the score is 384000 / 48 + 100 = 8100.
        const std::uint64_t score = m * 32 / (l + 16) + candidate.hp * 200u / candidate.maxHP;
        // The first candidate to get here is taken even with score 0, so a forced switch finds a
        // slot whenever the list is not empty. Ties keep the lower slot.
        if (decision.slot == noSwitchSlot || score > bestScore) {
            decision.slot = slot;
            bestScore = score;
        }
    }
    return decision;
}

} // namespace veskcore
