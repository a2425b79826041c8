/*
 * Moves party members that the Nuzlocke layer counts as dead into free box slots, directly in the
 * game's work RAM. A caller takes a snapshot, works out the party and boxes it expects afterwards
 * and hands both images to the apply call. That call checks that memory still equals the first
 * image, builds its own plan from live memory and writes only if the plan equals the second image.
 * Both calls pass the same boundary check, which wants an idle overworld and a plausible storage
 * pointer.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/DeadList.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace veskcore {

namespace {

// planQuarantine numbers party and boxes in one run: slots 0 to 5 are the party and 6 to 425 the
// boxes, so slot 6 is box slot 0.
constexpr std::size_t partySlots = 6;
constexpr std::size_t boxSlots = 420;
constexpr std::uint32_t boxesOffset = 4; // after the current-box byte
constexpr std::uint32_t storageEnd = 0x02037CBC;

// Where a game keeps its storage and what its overworld looks like when nothing is under way.
struct StorageAddresses {
    std::uint32_t storagePointer = 0;
    std::uint32_t saveBlock1Base = 0; // the save block 1 pointer lies at most 124 bytes above it
    std::uint32_t storageFromSaveBlock1 = 0;
    std::uint32_t lowestStorage = 0;
    std::uint32_t mainCallback = 0;
    std::uint32_t overworldCallback = 0;
    std::uint32_t idleByte = 0; // must be 0
    std::uint32_t fieldStateByte = 0; // must be 2
    std::uint32_t idleHalfword = 0; // must be 0
    std::uint32_t signedByte = 0; // must not be negative
};

const StorageAddresses& storageAddresses(RunRulesGame game)
{
    // The addresses depend on each other: 0x0202552C + 0x3DE8 = 0x02029314, so lowestStorage is
    // where storage lies when save block 1 sits exactly at its base. Emerald's row agrees, with
    // 0x02025A00 + 0x3E08 = 0x02029808. The overworld callbacks are odd because bit 0 of a code
    // pointer marks Thumb code.
    static constexpr StorageAddresses fireRedAndLiquidCrystal { 0x03005010, 0x0202552C, 0x3DE8, 0x02029314,
        0x030030F4, 0x080565B5, 0x03000F9C, 0x03000EA8, 0x03007428, 0x02037ABF };
    static constexpr StorageAddresses emerald { 0x03005D94, 0x02025A00, 0x3E08, 0x02029808, 0x030022C4,
        0x08085E5D, 0x03000F2C, 0x03000E38, 0x03007858, 0x02037FDB };
    return game == RunRulesGame::emerald ? emerald : fireRedAndLiquidCrystal;
}

// An empty result means the read failed, which callers must keep apart from a value of 0, since 0
// is a valid idle state.
template <typename Value> std::optional<Value> readValue(VeskCore& handle, std::uint32_t address)
{
    Value value {};
    if (vesk_core_read_memory(&handle, address, &value, sizeof value) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return value;
}

bool hasSpecies(const std::uint8_t* record)
{
    return (record[pokemonFlagsOffset] & 0x02) != 0;
}

// A record that yields no key cannot be checked against the layer's dead, so planQuarantine
// refuses the whole plan when this is empty.
std::optional<IdentityKey> boxedKeyOf(const std::uint8_t* record)
{
    IdentityKey key {};
    if (!nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record, boxedRecordSize), key)) {
        return std::nullopt;
    }
    return key;
}

// The plan the layer makes itself from the party and boxes as they are: the new party, its count and the
// new boxes, or the result code that refuses it.
struct QuarantinePlan {
    std::array<std::uint8_t, VESK_NUZLOCKE_PARTY_SIZE> party {};
    std::uint8_t count = 0;
    std::vector<std::uint8_t> boxes;
};

// Works in two passes: the first validates all 426 slots and collects the dead and the free box
// slots, the second builds the new party and boxes. With a party of three whose slot 1 is dead and
// without mail, and box slot 7 the first free one, old slots 0 and 2 become new slots 0 and 1, box
// slot 7 receives the dead one and plan.count is 2. The plan must come in fresh, because
// plan.count is counted up from 0.
VeskResult planQuarantine(const NuzlockeLayer& layer, const std::uint8_t* party, std::uint8_t count,
    const std::uint8_t* boxes, QuarantinePlan& plan)
{
    std::set<IdentityKey> seen;
    std::array<bool, partySlots> dead {};
    bool someDead = false;
    bool alive = false;
    std::vector<std::size_t> freeBoxSlots;
    for (std::size_t slot = 0; slot < partySlots + boxSlots; ++slot) {
        const bool inParty = slot < partySlots;
        const std::uint8_t* record
            = inParty ? party + pokemonRecordSize * slot : boxes + boxedRecordSize * (slot - partySlots);
        // The party must be filled without gaps: exactly the first count slots hold a species. The
        // second pass relies on this when it stops at count.
        if (inParty && hasSpecies(record) != (slot < count)) {
            return VESK_RESULT_INVALID_ARGUMENT;
        }
        if (!hasSpecies(record)) {
            if (!inParty) {
                freeBoxSlots.push_back(slot - partySlots);
            }
            continue;
        }
        const std::optional<IdentityKey> key = boxedKeyOf(record);
        // A key found twice, in party or boxes, is refused, because the layer knows the dead by
        // key and could not tell the two apart.
        if (!key || !seen.insert(*key).second) {
            return VESK_RESULT_INVALID_ARGUMENT;
        }
        if (inParty) {
            dead[slot] = nuz_dead(layer, *key);
            someDead = someDead || dead[slot];
            const bool egg = (record[pokemonFlagsOffset] & 0x04) != 0;
            const bool hp = record[pokemonHPOffset] != 0 || record[pokemonHPOffset + 1] != 0;
            // Only a member that is not dead, not an egg and has HP left counts as alive.
            alive = alive || (!dead[slot] && !egg && hp);
        }
    }
    // Without this check the party could end up empty or with nobody able to fight. A party with
    // no dead member passes even if all have fainted, as nothing would change.
    if (someDead && !alive) {
        return VESK_RESULT_INVALID_STATE;
    }
    plan.boxes.assign(boxes, boxes + VESK_NUZLOCKE_BOXES_SIZE);
    // Free slots were gathered in ascending order, so the dead fill the boxes from the lowest free
    // slot up.
    auto nextFree = freeBoxSlots.begin();
    for (std::size_t slot = 0; slot < count; ++slot) {
        const std::uint8_t* record = party + pokemonRecordSize * slot;
        const bool mail = record[pokemonMailOffset] != 0xFF;
        // A boxed record has no room for mail, so a dead member holding some stays in the party,
        // as does one for which no free slot is left. The box receives only the first
        // boxedRecordSize bytes, without the party-only data such as current HP.
        if (dead[slot] && !mail && nextFree != freeBoxSlots.end()) {
            std::memcpy(plan.boxes.data() + boxedRecordSize * *nextFree++, record, boxedRecordSize);
            continue;
        }
        // Survivors close up towards slot 0 in their old order. The slots behind them stay zero
        // from the plan's initial value, which the later comparison with the caller's party covers
        // too.
        std::uint8_t* placed = plan.party.data() + pokemonRecordSize * plan.count++;
        std::memcpy(placed, record, pokemonRecordSize);
        if (dead[slot]) {
            placed[pokemonHPOffset] = 0;
            placed[pokemonHPOffset + 1] = 0;
        }
    }
    return VESK_RESULT_OK;
}

} // namespace

// Storage moves together with save block 1, so the two pointers vouch for each other. The block
// may lie 0 to 124 bytes above its base in steps of 4; in FireRed a block at 0x02025530 requires
// storage at 0x02029318. On failure the output is left untouched.
bool nuz_storage_pointer(VeskCore& handle, std::uint32_t& storage)
{
    const StorageAddresses& addresses = storageAddresses(handle.nuzlocke->game);
    const auto saveBlock1
        = readValue<std::uint32_t>(handle, runRulesAddresses(handle.nuzlocke->game).saveBlock1Pointer);
    const auto pointer = readValue<std::uint32_t>(handle, addresses.storagePointer);
    if (!saveBlock1 || !pointer || *saveBlock1 < addresses.saveBlock1Base
        || *saveBlock1 - addresses.saveBlock1Base > 124 || *saveBlock1 % 4 != 0
        || *pointer != *saveBlock1 + addresses.storageFromSaveBlock1 || *pointer < addresses.lowestStorage
        || *pointer > storageEnd) {
        return false;
    }
    storage = *pointer;
    return true;
}

// The handle and layer are tested first because the later conditions dereference them. The
// generation ties the request to the current packet, so a stale one is refused.
bool nuz_storage_boundary(VeskCore* handle, std::uint64_t generation, std::uint32_t& storage)
{
    // A hack cartridge's layer quarantines by itself after frames.
    if (!handle || !handle->nuzlocke || handle->nuzlocke->profile || !handle->loaded || handle->crashed
        || generation != handle->packet.generation || handle->nuzlocke->waits() || handle->script_count != 0
        || handle->held_keys != 0 || flashBusy(*handle)) {
        return false;
    }
    const RunRulesGame game = handle->nuzlocke->game;
    const StorageAddresses& addresses = storageAddresses(game);
    const auto mainState = readValue<std::uint8_t>(*handle, runRulesAddresses(game).mainState);
    const auto callback = readValue<std::uint32_t>(*handle, addresses.mainCallback);
    const auto idle = readValue<std::uint8_t>(*handle, addresses.idleByte);
    const auto field = readValue<std::uint8_t>(*handle, addresses.fieldStateByte);
    const auto halfword = readValue<std::uint16_t>(*handle, addresses.idleHalfword);
    const auto signedByte = readValue<std::int8_t>(*handle, addresses.signedByte);
    // A failed read fails the check: an empty optional never equals a plain value, and the two
    // that are dereferenced are tested for a value first.
    return mainState && (*mainState & 0x02) == 0 && callback == addresses.overworldCallback && idle == 0
        && field == 2 && halfword == 0 && signedByte && *signedByte >= 0
        && nuz_storage_pointer(*handle, storage);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// The count is stored last, so it changes only on success, while the party and box buffers may
// already have been written when a later read fails.
VeskResult vesk_core_nuzlocke_storage_snapshot(VeskCore* handle, uint64_t generation, uint8_t* party,
    uint64_t party_length, uint8_t* party_count, uint8_t* boxes, uint64_t boxes_length)
{
    if (!party || !party_count || !boxes || party_length != VESK_NUZLOCKE_PARTY_SIZE
        || boxes_length != VESK_NUZLOCKE_BOXES_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::uint32_t storage = 0;
    if (!nuz_storage_boundary(handle, generation, storage)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const RunRulesAddresses& addresses = runRulesAddresses(handle->nuzlocke->game);
    std::uint8_t count = 0;
    if (vesk_core_read_memory(handle, addresses.partyCount, &count, 1) != VESK_RESULT_OK || count > partySlots
        || vesk_core_read_memory(handle, addresses.party, party, party_length) != VESK_RESULT_OK
        || vesk_core_read_memory(handle, storage + boxesOffset, boxes, boxes_length) != VESK_RESULT_OK) {
        return VESK_RESULT_INVALID_STATE;
    }
    *party_count = count;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_nuzlocke_apply_quarantine(VeskCore* handle, uint64_t generation,
    const uint8_t* party_before, uint8_t party_count_before, const uint8_t* party_after,
    uint8_t party_count_after, uint64_t party_length, const uint8_t* boxes_before, const uint8_t* boxes_after,
    uint64_t boxes_length)
{
    if (party_count_before > partySlots || party_count_after > party_count_before || !party_before
        || !party_after || !boxes_before || !boxes_after || party_length != VESK_NUZLOCKE_PARTY_SIZE
        || boxes_length != VESK_NUZLOCKE_BOXES_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::uint32_t storage = 0;
    if (!nuz_storage_boundary(handle, generation, storage)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const RunRulesAddresses& addresses = runRulesAddresses(handle->nuzlocke->game);
    std::uint8_t* ewram = memoryBlock(*handle, ewramBase, 256 * 1024);
    // The lengths are 64-bit, so these sums cannot wrap around before they are compared with the
    // end of the 256 KiB block.
    if (!ewram || addresses.party + party_length > ewramBase + 256 * 1024
        || storage + boxesOffset + boxes_length > ewramBase + 256 * 1024) {
        return VESK_RESULT_INVALID_STATE;
    }
    std::uint8_t* party = ewram + (addresses.party - ewramBase);
    std::uint8_t* boxes = ewram + (storage + boxesOffset - ewramBase);
    std::uint8_t* count = ewram + (addresses.partyCount - ewramBase);
    // If the game changed anything since the snapshot, the caller decided on old data and has to
    // start again.
    if (*count != party_count_before || std::memcmp(party, party_before, party_length) != 0
        || std::memcmp(boxes, boxes_before, boxes_length) != 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    QuarantinePlan plan;
    try {
        // Makes room for the box copy here, where running out of memory becomes a result code; the
        // assignment in planQuarantine then fits without allocating.
        plan.boxes.reserve(VESK_NUZLOCKE_BOXES_SIZE);
    } catch (const std::bad_alloc&) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    const VeskResult planned = planQuarantine(*handle->nuzlocke, party, *count, boxes, plan);
    if (planned != VESK_RESULT_OK) {
        return planned;
    }
    // The caller's images only confirm the outcome. They must match byte for byte, including the
    // zeroed party slots.
    if (plan.count != party_count_after || std::memcmp(plan.party.data(), party_after, party_length) != 0
        || std::memcmp(plan.boxes.data(), boxes_after, boxes_length) != 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Nothing can fail from here on, so boxes, party and count change together or not at all, with
    // no frame run in between.
    std::memcpy(boxes, plan.boxes.data(), boxes_length);
    std::memcpy(party, plan.party.data(), party_length);
    *count = plan.count;
    return VESK_RESULT_OK;
}

} // extern "C"
