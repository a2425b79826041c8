/*
 * Holds a game to level caps set by its badges and adjusts experience, Rare Candy, prices and
 * follower spacing. Applying the policy checks the ROM against the cartridge's row, writes the
 * row's patches and installs one hook for each address the row gives. When a hook fires, its step
 * confirms that the policy is still live, reads the battle, party or sprite data from the game's
 * memory and changes a register or a few bytes; if a needed read fails, it leaves the game's
 * values alone. The steps share one policy record, which holds the row and the counters that the
 * status call reports from.
 */
#include "VeskCore/patches/DifficultyPolicy.hpp"
#include "VeskCore/VeskDifficultyPolicy.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/PolicyApply.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace veskcore {

namespace {

// The Thumb instruction BX LR, which returns to the caller.
constexpr std::uint16_t difficultyBxLr = 0x4770;

// Where the growth substructure sits, by personality mod 24 (`difficulty_order`).
constexpr std::array<std::uint8_t, 24> difficultyGrowthSlot { 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 2, 3, 1, 1, 2, 3,
    2, 3, 1, 1, 2, 3, 2, 3 };

CartridgeRows<DifficultyRow> difficultyRows;

// Every hook gets this record as its context, so its address must not change while the hooks are
// installed.
struct DifficultyPolicy : PolicyRecord {
    VeskCore* handle = nullptr;
    DifficultyRow row;
    std::uint64_t generation = 0;
    std::uint64_t value = 0;
    GuardedPatchCount written;
    std::uint64_t expClips = 0;
    std::uint64_t expRemoved = 0;
    std::uint64_t capsSet = 0;
    std::uint64_t candyBlocks = 0;
    std::uint64_t classicAwards = 0;
    std::uint64_t shareMarks = 0;
    std::uint32_t lastClassicAward = 0;
    std::uint32_t replacedR0 = 0;
    std::uint8_t lastCap = 0;
    std::uint8_t lastLevel = 0;
    std::uint8_t installed = 0;
    // Points at a hook owned by `hooks`; null while no price hook is installed.
    CheatHook* priceHook = nullptr;

    void release(VeskCore& core) override
    {
        // A price answer leaves a return in the hook record; the game's own instruction goes back.
        if (priceHook) {
            priceHook->setInstructionToExecute(row.priceInstruction);
            priceHook = nullptr;
        }
        PolicyRecord::release(core);
    }
};

template <typename Value> bool difficultyRead(VeskCore& handle, std::uint32_t address, Value& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

template <typename Value> bool difficultyWrite(VeskCore& handle, std::uint32_t address, const Value& value)
{
    return vesk_core_write_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

std::uint32_t liveCartridgeWord(const VeskCore& handle, std::uint32_t address)
{
    return static_cast<std::uint32_t>(handle.core->rawRead32(handle.core, address, -1));
}

ARMCore& difficultyCpu(const VeskCore& handle)
{
    return *static_cast<ARMCore*>(handle.core->cpu);
}

// `difficulty_live`: the policy the hook belongs to, applied and installed under the current generation.
DifficultyPolicy* difficulty_live(void* context)
{
    auto* policy = static_cast<DifficultyPolicy*>(context);
    VeskCore& handle = *policy->handle;
    // Null for a policy that was replaced, is not yet installed or belongs to another generation;
    // the hook steps then change nothing in the game.
    if (handle.policies.difficulty.get() != policy || !policy->installed
        || policy->generation != handle.packet.generation) {
        return nullptr;
    }
    return policy;
}

// The result says whether the read worked; the flag's state comes back in `set`. Flags are packed
// eight to a byte from the low bit up, so flag 19 is byte 2, bit 3.
bool flagSet(VeskCore& handle, std::uint32_t flags, std::uint32_t flag, bool& set)
{
    std::uint8_t byte = 0;
    if (!difficultyRead(handle, flags + flag / 8, byte)) {
        return false;
    }
    set = (byte >> (flag % 8) & 1) != 0;
    return true;
}

// `difficulty_cap`: the cap the badges allow.
std::optional<std::uint8_t> difficulty_cap(VeskCore& handle, const DifficultyRow& row)
{
    // The pointer is read on each call and must lie within the EWRAM bounds before any flag is
    // read through it.
    std::uint32_t saveBlock = 0;
    if (!difficultyRead(handle, row.saveBlock1Pointer, saveBlock) || saveBlock < ewramBase
        || saveBlock > 0x0203C000) {
        return std::nullopt;
    }
    const std::uint32_t flags = saveBlock + row.flagArray;
    bool postGame = false;
    if (!flagSet(handle, flags, row.postGameFlag, postGame)) {
        return std::nullopt;
    }
    // Index 0 stands for no badge, 1 to 8 for the highest badge held and 9 for the post-game, so
    // `caps` needs ten entries. Gaps do not matter: badges 1, 2 and 4 give index 4.
    std::size_t index = postGame ? 9 : 0;
    for (std::uint32_t badge = 1; !postGame && badge <= 8; ++badge) {
        bool held = false;
        if (!flagSet(handle, flags, row.firstBadgeFlag + badge - 1, held)) {
            return std::nullopt;
        }
        if (held) {
            index = badge;
        }
    }
    return row.caps[index];
}

// `difficulty_award_state`: the party slot receiving experience at this step of the award, if any.
std::optional<std::uint8_t> difficulty_award_state(
    VeskCore& handle, const DifficultyRow& row, std::uint8_t step)
{
    std::uint8_t battle = 0;
    std::uint8_t outcome = 0;
    std::uint32_t flags = 0;
    std::uint8_t scriptStep = 0;
    std::uint32_t state = 0;
    std::uint8_t slot = 0;
    // The tests run from left to right, so the state pointer is checked against its range before
    // the slot is read through it. A slot above 5 is refused because callers use it to index the
    // six party records.
    if (!difficultyRead(handle, row.inBattleByte, battle) || !(battle & 2)
        || !difficultyRead(handle, row.battleOutcome, outcome) || outcome != 0
        || !difficultyRead(handle, row.battleTypeFlags, flags) || (flags & 2)
        || !difficultyRead(handle, row.battleScript + row.getExpStep, scriptStep) || scriptStep != step
        || !difficultyRead(handle, row.battleStatePointer, state) || state < ewramBase || state > 0x0203FF00
        || !difficultyRead(handle, state + row.receivingSlot, slot) || slot > 5) {
        return std::nullopt;
    }
    return slot;
}

struct GrowthData {
    std::uint16_t species = 0;
    std::uint16_t item = 0;
    std::uint32_t experience = 0;
};

std::optional<GrowthData> partyGrowth(const DifficultyRow& row, const std::array<std::uint8_t, 100>& mon)
{
    auto word = [&mon](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, &mon[at], 4);
        return value;
    };
    const std::uint32_t personality = word(0);
    // An unencrypted record gets key 0, and XOR with 0 leaves its words as they are.
    const std::uint32_t key = row.encrypted ? personality ^ word(4) : 0;
    // A personality with remainder 9 has slot 3, so its growth data starts at 32 + 12 * 3 = 68.
    const std::size_t growth = row.encrypted ? 32 + 12u * difficultyGrowthSlot[personality % 24] : 32;
    const std::uint32_t first = word(growth) ^ key;
    return GrowthData { static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first >> 16),
        word(growth + 4) ^ key };
}

// Works on the amount the game is about to hand out, held at battleDamage, and lowers it so that
// the total stops at the experience the cap level needs. The Pokémon's own record is left alone.
void difficulty_xp_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const DifficultyRow& row = policy->row;
    const std::optional<std::uint8_t> slot = difficulty_award_state(handle, row, 2);
    std::array<std::uint8_t, 100> mon {};
    std::uint32_t given = 0;
    if (!slot || !difficultyRead(handle, row.playerParty + 100u * *slot, mon)
        || !difficultyRead(handle, row.battleDamage, given) || given == 0) {
        return;
    }
    const std::optional<std::uint8_t> cap = difficulty_cap(handle, row);
    const std::optional<GrowthData> growth = partyGrowth(row, mon);
    // A cap above 100 means that no cap applies.
    if (!cap || *cap > 100 || !growth) {
        return;
    }
    const std::uint8_t level = mon[84];
    policy->lastLevel = level;
    policy->lastCap = *cap;
    // Stays 0 for a Pokémon at or above the cap, which then gains nothing.
    std::uint32_t allowed = 0;
    if (level < *cap) {
        // Species and growth rate both serve as table indices, so a value out of range ends the
        // step before it is used for a ROM read.
        if (growth->species >= row.speciesCount) {
            return;
        }
        const auto rate = static_cast<std::uint8_t>(handle.core->rawRead8(
            handle.core, row.speciesInfo + row.speciesStride * growth->species + row.growthOffset, -1));
        if (rate > 5) {
            return;
        }
        // The table holds expEntries words for each growth rate: with 101 entries, rate 2 and cap
        // 20 pick word 2 * 101 + 20 = 222.
        const std::uint32_t needed
            = liveCartridgeWord(handle, row.expTable + 4 * (rate * row.expEntries + *cap));
        // With 8000 needed, 7900 held and 250 given, 100 is allowed and 150 removed. The first
        // branch keeps the unsigned subtraction from wrapping.
        allowed = growth->experience >= needed ? 0 : std::min(given, needed - growth->experience);
    }
    if (allowed != given && difficultyWrite(handle, row.battleDamage, allowed)) {
        ++policy->expClips;
        policy->expRemoved += given - allowed;
    }
}

constexpr std::uint8_t expShareEffect = 25;
constexpr std::uint8_t luckyEggEffect = 40;

// `difficulty_hold_effect`: the hold effect of an item, the row's extra item counting as an Exp. Share.
std::uint8_t difficulty_hold_effect(const VeskCore& handle, const DifficultyRow& row, std::uint16_t item)
{
    if (item == row.expShareItem) {
        return expShareEffect;
    }
    // Numbers outside 1 to 1023 count as having no effect and do not reach the table, whose
    // entries are 44 bytes long with the effect in byte 18.
    if (item < 1 || item > 1023) {
        return 0;
    }
    return static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, row.itemTable + 44u * item + 18, -1));
}

// The raw record stays beside the decoded values because tradedIn compares its trainer id and name
// bytes.
struct PartyMember {
    GrowthData growth;
    std::uint16_t hp = 0;
    std::array<std::uint8_t, 100> record {};
};

// `difficulty_party_slot`: a party Pokémon as the award sees it.
std::optional<PartyMember> difficulty_party_slot(
    VeskCore& handle, const DifficultyRow& row, std::uint32_t slot)
{
    PartyMember member;
    if (!difficultyRead(handle, row.playerParty + 100 * slot, member.record)) {
        return std::nullopt;
    }
    const std::optional<GrowthData> growth = partyGrowth(row, member.record);
    if (!growth) {
        return std::nullopt;
    }
    member.growth = *growth;
    member.hp = static_cast<std::uint16_t>(member.record[86] | member.record[87] << 8);
    return member;
}

// Whether the Pokémon's original trainer is not the player: trainer id, then name up to its end.
std::optional<bool> tradedIn(VeskCore& handle, const DifficultyRow& row, const PartyMember& member)
{
    std::uint32_t saveBlock = 0;
    std::array<std::uint8_t, 14> player {};
    // If the player's data cannot be read there is no answer, and the classic award is dropped
    // instead of guessed.
    if (!difficultyRead(handle, row.saveBlock2Pointer, saveBlock)
        || !difficultyRead(handle, saveBlock, player)) {
        return std::nullopt;
    }
    if (std::memcmp(&player[10], &member.record[4], 4) != 0) {
        return true;
    }
    // 0xFF ends a name, and what follows it is not compared; a full name of seven characters needs
    // no end mark.
    for (std::size_t i = 0; i < 7 && player[i] != 0xFF; ++i) {
        if (player[i] != member.record[20 + i]) {
            return true;
        }
    }
    return false;
}

std::uint32_t timesOneAndAHalf(std::uint32_t amount)
{
    // Whole-number arithmetic rounds down: 5 gives 750 / 100 = 7.
    return amount * 150 / 100;
}

// Works out the whole award anew and puts it in r0: level times yield, shared among participants
// and Exp. Share holders, then raised step by step. r0 is written at the very end, so a failed
// read leaves the game's own figure in place.
void difficulty_classic_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const DifficultyRow& row = policy->row;
    const std::optional<std::uint8_t> receiver = difficulty_award_state(handle, row, 2);
    std::uint8_t defeated = 0;
    std::uint8_t mask = 0;
    std::uint32_t flags = 0;
    std::uint16_t species = 0;
    std::uint8_t level = 0;
    // Battlers run from 0 to 3, and the low bit of the number picks one of two participation
    // masks. The species is checked before it indexes the yield table.
    if (!receiver || !difficultyRead(handle, row.defeatedBattler, defeated) || defeated > 3
        || !difficultyRead(handle, row.participationMasks + (defeated & 1u), mask)
        || !difficultyRead(handle, row.battleTypeFlags, flags)
        || !difficultyRead(handle, row.battleMons + 88u * defeated, species)
        || !difficultyRead(handle, row.battleMons + 88u * defeated + 42, level) || species >= row.speciesCount
        || level < 1 || level > 100) {
        return;
    }
    const auto yield = static_cast<std::uint16_t>(
        handle.core->rawRead16(handle.core, row.baseExpYield + 2u * species, -1));
    // Level 30 with a yield of 142 gives 4260 / 7 = 608.
    const auto base = static_cast<std::uint16_t>(level * yield / 7);
    std::uint32_t holders = 0;
    std::uint32_t participants = 0;
    std::optional<PartyMember> receiving;
    // All six slots are read because the divisors depend on the whole party. The receiver is at
    // most 5, so `receiving` is set once the loop ends, even when that Pokémon has fainted and is
    // not counted.
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        const std::optional<PartyMember> member = difficulty_party_slot(handle, row, slot);
        if (!member) {
            return;
        }
        if (slot == *receiver) {
            receiving = member;
        }
        if (member->growth.species == 0 || member->hp == 0) {
            continue;
        }
        holders += difficulty_hold_effect(handle, row, member->growth.item) == expShareEffect ? 1 : 0;
        participants += (mask >> slot) & 1;
    }
    // With any holder, half the base goes to the holders and half to the participants. For a base
    // of 608, two holders and two participants, each share is 304 / 2 = 152. A share that would
    // round down to 0 becomes 1.
    const std::uint32_t share = holders ? std::max<std::uint32_t>(1, base / 2u / holders) : 0;
    const std::uint32_t split = holders ? base / 2u : base;
    std::uint32_t award = 0;
    // A receiver that did not take part starts from 0. Its mask bit can be set while the count is
    // zero, since fainted Pokémon are left out, so the count is tested before dividing by it.
    if ((mask >> *receiver) & 1 && participants > 0) {
        award = std::max<std::uint32_t>(1, split / participants);
    }
    // An item has one effect, so the Lucky Egg raise and the Exp. Share addition exclude each
    // other. A holder that also took part gets both halves' shares: 152 + 152 = 304.
    const std::uint8_t effect = difficulty_hold_effect(handle, row, receiving->growth.item);
    if (effect == luckyEggEffect) {
        award = timesOneAndAHalf(award);
    } else if (effect == expShareEffect) {
        award += share;
    }
    if (flags & (1u << 3)) {
        award = timesOneAndAHalf(award);
    }
    const std::optional<bool> traded = tradedIn(handle, row, *receiving);
    if (!traded) {
        return;
    }
    // The raises follow one another and each rounds down, so 5 becomes 7 and then 10, not 11.
    if (*traded) {
        award = timesOneAndAHalf(award);
    }
    ARMCore& cpu = difficultyCpu(handle);
    policy->replacedR0 = static_cast<std::uint32_t>(cpu.gprs[0]);
    policy->lastClassicAward = award;
    ++policy->classicAwards;
    cpu.gprs[0] = static_cast<std::int32_t>(award);
}

// At award step 1, sets bit 0 of r2 for a Pokémon that holds an Exp. Share and has HP left. A bit
// the game has already set is left as it is and not counted.
void difficulty_share_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    ARMCore& cpu = difficultyCpu(handle);
    const std::optional<std::uint8_t> slot = difficulty_award_state(handle, policy->row, 1);
    if ((cpu.gprs[2] & 1) || !slot) {
        return;
    }
    const std::optional<PartyMember> member = difficulty_party_slot(handle, policy->row, *slot);
    if (member && member->growth.species != 0 && member->hp != 0
        && difficulty_hold_effect(handle, policy->row, member->growth.item) == expShareEffect) {
        cpu.gprs[2] |= 1;
        ++policy->shareMarks;
    }
}

void difficulty_cap_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    const std::optional<std::uint8_t> cap = difficulty_cap(*policy->handle, policy->row);
    if (!cap) {
        return;
    }
    // The row's noCap value goes to the game in place of a cap above 100, while lastCap records
    // the cap itself.
    difficultyCpu(*policy->handle).gprs[0] = *cap > 100 ? policy->row.noCap : *cap;
    policy->lastCap = *cap;
    ++policy->capsSet;
}

void difficulty_candy_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    const std::optional<std::uint8_t> cap = difficulty_cap(*policy->handle, policy->row);
    ARMCore& cpu = difficultyCpu(*policy->handle);
    const auto level = static_cast<std::uint32_t>(cpu.gprs[0]);
    if (!cap || *cap > 100) {
        return;
    }
    policy->lastCap = *cap;
    policy->lastLevel = static_cast<std::uint8_t>(level);
    // The game is shown level 100 in r0 in place of the real level: with cap 30, level 30 turns
    // into 100 and 29 stays. The stored level is not changed, and a real level 100 passes without
    // being counted.
    if (level < 100 && level >= *cap) {
        cpu.gprs[0] = 100;
        ++policy->candyBlocks;
    }
}

void difficulty_price_refresh(CheatHook& hook, void* context)
{
    auto* policy = static_cast<DifficultyPolicy*>(context);
    // Put back on every call, even for a policy no longer live, because an earlier match may have
    // left BX LR in the hook.
    hook.setInstructionToExecute(policy->row.priceInstruction);
    if (!difficulty_live(context)) {
        return;
    }
    ARMCore& cpu = difficultyCpu(*policy->handle);
    for (const DifficultyPrice& price : policy->row.prices) {
        if (static_cast<std::uint32_t>(cpu.gprs[0]) == price.item) {
            // r0 arrives as the item and leaves as the price; BX LR then returns to the caller in
            // place of the original instruction. An item without a listed price runs the game's
            // own code.
            cpu.gprs[0] = static_cast<std::int32_t>(price.price);
            hook.setInstructionToExecute(difficultyBxLr);
            return;
        }
    }
}

// These addresses are fixed here and not taken from the row, so the follower code suits only
// cartridges that share this memory layout.
constexpr std::uint32_t followerMainCallback = 0x030030F4;
constexpr std::uint32_t followerFieldByte = 0x03003429;
constexpr std::uint32_t followerAvatar = 0x02037078;
constexpr std::uint32_t followerObjectEvents = 0x02036E38;
constexpr std::uint32_t followerState = 0x0203B818;
constexpr std::uint32_t followerSprites = 0x0202063C;
constexpr std::uint8_t reduxRowId = 2;
constexpr std::uint8_t radicalRedRowId = 3;

using ObjectEvent = std::array<std::uint8_t, 36>;
using FollowerSprite = std::array<std::uint8_t, 68>;

bool readObjectEvent(VeskCore& handle, std::uint32_t index, ObjectEvent& object)
{
    return index <= 15 && difficultyRead(handle, followerObjectEvents + 36 * index, object);
}

// `difficulty_follower_object`: the object indices of the player and of the following Pokémon.
std::optional<std::pair<std::uint8_t, std::uint8_t>> difficulty_follower_object(
    VeskCore& handle, const DifficultyRow& row)
{
    std::uint32_t callback = 0;
    std::uint8_t field = 0;
    std::array<std::uint8_t, 8> avatar {};
    // The callback must be one of two routines. Both values are odd because a pointer to Thumb
    // code carries bit 0: 0x080565B5 means the code at 0x080565B4.
    if (!difficultyRead(handle, followerMainCallback, callback)
        || (callback != 0x080565B5 && callback != 0x08056539)
        || !difficultyRead(handle, followerFieldByte, field) || (field & 2)
        || !difficultyRead(handle, followerAvatar, avatar) || avatar[5] > 15) {
        return std::nullopt;
    }
    std::optional<std::uint8_t> follower;
    // One cartridge names the follower's object in its state bytes, while the other needs a search
    // through all 16 objects. A row with another id finds no follower.
    if (row.rowId == radicalRedRowId) {
        std::array<std::uint8_t, 2> state {};
        if (difficultyRead(handle, followerState, state) && state[0] == 1 && state[1] <= 15) {
            follower = state[1];
        }
    } else if (row.rowId == reduxRowId) {
        for (std::uint8_t index = 0; index < 16; ++index) {
            ObjectEvent object {};
            if (!readObjectEvent(handle, index, object)) {
                return std::nullopt;
            }
            if ((object[0] & 1) && object[8] == 50 && object[5] >= 240) {
                if (follower) {
                    return std::nullopt; // two candidates: no follower
                }
                follower = index;
            }
        }
    }
    ObjectEvent player {};
    ObjectEvent following {};
    // Byte 4 of each object, returned below, is used by followerShiftOf as a sprite index, so it
    // must be under 64.
    if (!follower || !readObjectEvent(handle, avatar[5], player)
        || !readObjectEvent(handle, *follower, following) || !(player[0] & 1) || !(following[0] & 1)
        || (following[1] & 0x20) || player[4] >= 64 || following[4] >= 64) {
        return std::nullopt;
    }
    return std::pair { player[4], following[4] };
}

std::int32_t spriteField(const FollowerSprite& sprite, std::size_t at)
{
    return static_cast<std::int16_t>(sprite[at] | sprite[at + 1] << 8);
}

// `difficulty_follower_oam_offset`: four pixels more between the two sprites, along their longer axis.
std::optional<FollowerShift> difficulty_follower_oam_offset(
    VeskCore& handle, std::uint8_t playerSprite, std::uint8_t followerSprite)
{
    FollowerSprite player {};
    FollowerSprite follower {};
    if (!difficultyRead(handle, followerSprites + 68u * playerSprite, player)
        || !difficultyRead(handle, followerSprites + 68u * followerSprite, follower)) {
        return std::nullopt;
    }
    auto shown = [](const FollowerSprite& sprite) { return (sprite[62] & 1) == 1 && (sprite[62] & 4) == 0; };
    const std::int32_t dx = spriteField(follower, 32) - spriteField(player, 32);
    const std::int32_t dy = spriteField(follower, 34) - spriteField(player, 34);
    // Sprites at the same spot give no direction, and a pair whose distances add up to more than
    // 48 is left alone. Bits 0 and 1 of byte 1 are the affine and the double-size or hide bits of
    // OAM attribute 0.
    if (!shown(player) || !shown(follower) || (follower[1] & 3) || (dx == 0 && dy == 0)
        || std::abs(dx) + std::abs(dy) > 48) {
        return std::nullopt;
    }
    // A tie goes to the vertical axis. A follower 16 pixels to the left has dx = -16 and moves by
    // -4, away from the player.
    const std::int32_t along = std::abs(dy) < std::abs(dx) ? dx : dy;
    const std::int32_t step = along < 1 ? -4 : 4;
    return std::abs(dy) < std::abs(dx) ? FollowerShift { followerSprite, step, 0 }
                                       : FollowerShift { followerSprite, 0, step };
}

std::optional<FollowerShift> followerShiftOf(VeskCore& handle, const DifficultyRow& row)
{
    const auto objects = difficulty_follower_object(handle, row);
    return objects ? difficulty_follower_oam_offset(handle, objects->first, objects->second) : std::nullopt;
}

// Moves the sprite through its OAM bytes and not through the position fields at 32 and 34, so the
// shift does not feed into the distance measured next time.
void difficulty_follower_oam_refresh(CheatHook&, void* context)
{
    DifficultyPolicy* policy = difficulty_live(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const std::optional<FollowerShift> shift = followerShiftOf(handle, policy->row);
    std::array<std::uint8_t, 4> oam {};
    const std::uint32_t address = shift ? followerSprites + 68u * shift->sprite : 0;
    if (!shift || !difficultyRead(handle, address, oam)) {
        return;
    }
    // Y wraps at 8 bits and X at 9, as the hardware stores them: Y 2 moved by -4 is 254, and X 510
    // moved by 4 is 2. The attribute bits above X are kept.
    const auto y = static_cast<std::uint8_t>(oam[0] + shift->dy);
    const std::uint16_t attribute1 = static_cast<std::uint16_t>(oam[2] | oam[3] << 8);
    const auto x = static_cast<std::uint16_t>((attribute1 + shift->dx) & 0x1FF);
    const auto moved = static_cast<std::uint16_t>((attribute1 & ~0x1FF) | x);
    oam[0] = y;
    oam[2] = static_cast<std::uint8_t>(moved);
    oam[3] = static_cast<std::uint8_t>(moved >> 8);
    difficultyWrite(handle, address, oam);
}

VeskResult installDifficultyHooks(VeskCore& handle, DifficultyPolicy& policy)
{
    struct Site {
        std::uint32_t address;
        const char* name;
        CheatHook::Step step;
    };
    const DifficultyRow& row = policy.row;
    const Site sites[] {
        { row.expHook, "Quor difficulty (EXP at the cap)", &difficulty_xp_refresh },
        { row.capHook, "Quor difficulty (level cap)", &difficulty_cap_refresh },
        { row.candyHook, "Quor difficulty (Rare Candy)", &difficulty_candy_refresh },
        { row.classicHook, "Quor difficulty (classic EXP)", &difficulty_classic_refresh },
        { row.shareHook, "Quor difficulty (held Exp. Share)", &difficulty_share_refresh },
        { row.priceHook, "Quor full-width prices", &difficulty_price_refresh },
        { row.followerHook, "Quor native follower spacing", &difficulty_follower_oam_refresh },
    };
    for (const Site& site : sites) {
        // A row gives address 0 for a hook its cartridge does not use.
        if (site.address == 0) {
            continue;
        }
        std::unique_ptr<CheatHook> hook
            = CheatHook::install(handle.core, site.name, site.address, true, site.step, &policy);
        // Hooks installed before the failure are already held in policy.hooks.
        if (!hook) {
            return VESK_RESULT_OUT_OF_MEMORY;
        }
        // Must be taken before the move below empties `hook`; the object it points to stays where
        // it is.
        if (site.address == row.priceHook) {
            policy.priceHook = hook.get();
        }
        policy.hooks.push_back(std::move(hook));
    }
    return VESK_RESULT_OK;
}

} // namespace

std::optional<DifficultyRow> difficultyRow(const RomDigest& romSHA1)
{
    // The hacks' patch lists and hook instructions are taken from the cartridges themselves; until they
    // are, only added rows exist.
    return difficultyRows.find(romSHA1, {});
}

std::optional<FollowerShift> difficulty_follower_view_shift(VeskCore& handle)
{
    // Gives the same shift as the follower hook without writing it to the game. A row without a
    // follower hook gives none.
    const auto* policy = static_cast<const DifficultyPolicy*>(handle.policies.difficulty.get());
    if (!policy || !policy->installed || policy->generation != handle.packet.generation
        || policy->row.followerHook == 0) {
        return std::nullopt;
    }
    return followerShiftOf(handle, policy->row);
}

void addDifficultyRow(const DifficultyRow& row)
{
    difficultyRows.add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_difficulty_policy(VeskCore* handle, uint64_t generation, uint64_t value)
{
    if (!handle || value == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return applyCartridgePolicy<DifficultyPolicy>(
        *handle, generation, handle->policies.difficulty, difficultyRow,
        [handle](const DifficultyRow& row) {
            auto liveInstruction = [handle](std::uint32_t address) {
                return static_cast<std::uint16_t>(handle->core->rawRead16(handle->core, address, -1));
            };
            // The hooked instructions must be the ones the row expects, since the price step and
            // release put back the row's copy and not one read from the ROM.
            const bool matches = guardedPatchesMatchRom(*handle, row.patches)
                && liveInstruction(row.priceHook) == row.priceInstruction
                && (row.followerHook == 0 || liveInstruction(row.followerHook) == row.followerInstruction);
            return matches ? VESK_RESULT_OK : VESK_RESULT_INVALID_STATE;
        },
        keepHandleAndValue(*handle, value),
        [handle](DifficultyPolicy& policy) {
            // Patches go in before the hooks; if writing them fails, that result is returned and
            // no hook is installed.
            const VeskResult written = writeGuardedPatches(*handle, policy, policy.row.patchData);
            return written != VESK_RESULT_OK ? written : installDifficultyHooks(*handle, policy);
        });
}

extern "C" VeskResult vesk_core_difficulty_policy_status(
    const VeskCore* handle, VeskDifficultyPolicyStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::memset(record, 0, sizeof *record);
    // Filled in even without a policy, when all the other fields stay zero.
    record->generation = handle->packet.generation;
    const auto* policy = static_cast<const DifficultyPolicy*>(handle->policies.difficulty.get());
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->value = policy->value;
    record->patched_bytes = policy->written.bytes;
    record->exp_clips = policy->expClips;
    record->exp_removed = policy->expRemoved;
    record->caps_set = policy->capsSet;
    record->candy_blocks = policy->candyBlocks;
    record->patches_applied = policy->written.patches;
    // The row's total, to be set against patches_applied.
    record->patch_count = static_cast<uint32_t>(policy->row.patches.size());
    record->row_id = policy->row.rowId;
    record->last_cap = policy->lastCap;
    record->last_level = policy->lastLevel;
    record->installed = policy->installed;
    std::memcpy(record->identifier, policy->row.identifier.data(), sizeof record->identifier);
    return VESK_RESULT_OK;
}
