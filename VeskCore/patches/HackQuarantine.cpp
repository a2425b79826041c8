#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/HackRecords.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace veskcore {

namespace {

using runrules::readGame;

constexpr std::uint32_t quarantineEvery = 16;
constexpr std::uint8_t quarantineInBattleBit = 0x02;
constexpr std::uint32_t overworldCallbackOffset = 4;
constexpr std::size_t quarantinePartyBytes = 600;

// The overworld stands still: no battle, no save being written, nothing under way.
bool gameQuiet(VeskCore& handle, const NuzlockeLayer& layer)
{
    const HackProfile& profile = *layer.profile;
    const auto flags = readGame<std::uint32_t>(handle, profile.battleFlags);
    const auto mainState = readGame<std::uint8_t>(handle, layer.hackAddresses.mainState);
    const auto callback = readGame<std::uint32_t>(handle, profile.mainState + overworldCallbackOffset);
    const auto quietA = readGame<std::uint8_t>(handle, profile.quietByteA);
    const auto quietB = readGame<std::uint8_t>(handle, profile.quietByteB);
    const auto quietHalfword = readGame<std::uint16_t>(handle, profile.quietHalfword);
    const auto quietRecord = readGame<std::uint8_t>(handle, profile.quietRecord + 7);
    return !flashBusy(handle) && flags && mainState && (*mainState & quarantineInBattleBit) == 0
        && callback == profile.overworldCallback && quietA == 2 && quietB == 0 && quietHalfword == 0
        && quietRecord && (*quietRecord & 0x80) == 0 && !layer.deadKeys.empty();
}

bool quarantineAlive(const PokemonRecord& record)
{
    const bool egg = (record[pokemonFlagsOffset] & 0x04) != 0;
    return !egg && (record[pokemonHPOffset] != 0 || record[pokemonHPOffset + 1] != 0);
}

// The next free box slot from `next` on, with `next` moved past it; none when the boxes are exhausted or a
// read failed (`failed` tells which).
std::optional<BoxSlot> freeBoxSlot(
    VeskCore& handle, const HackProfile& profile, std::uint32_t& next, bool& failed)
{
    for (; next < profile.boxes * boxSlotsPerBox; ++next) {
        const std::optional<BoxSlot> slot = nzr_box_slot(handle, profile, next);
        const auto flags
            = slot ? readGame<std::uint8_t>(handle, slot->address + pokemonFlagsOffset) : std::nullopt;
        if (!flags) {
            failed = true;
            return std::nullopt;
        }
        if ((*flags & 0x02) == 0) {
            ++next;
            return slot;
        }
    }
    return std::nullopt;
}

// A dead member bound for a box slot, in the form the boxes keep.
struct BoxedMember {
    BoxSlot slot;
    BoxedRecord bytes {};
};

BoxedMember boxedMember(const HackProfile& profile, const PokemonRecord& member, const BoxSlot& slot)
{
    BoxedMember boxed { slot };
    const std::span<const std::uint8_t, boxedRecordSize> record(member.data(), boxedRecordSize);
    if (profile.compressedBoxTable != 0) {
        std::ranges::copy(nzr_compress_cfru(record), boxed.bytes.begin());
    } else {
        std::ranges::copy(record, boxed.bytes.begin());
    }
    return boxed;
}

// Writes the dead into their box slots, then the new party and its count; false when a write failed.
bool writeQuarantine(VeskCore& handle, const HackProfile& profile, std::span<const BoxedMember> boxed,
    std::span<const std::uint8_t> party, std::uint8_t count)
{
    for (const BoxedMember& member : boxed) {
        if (vesk_core_write_memory(&handle, member.slot.address, member.bytes.data(), member.slot.size)
            != VESK_RESULT_OK) {
            return false;
        }
    }
    return vesk_core_write_memory(&handle, profile.party, party.data(), party.size()) == VESK_RESULT_OK
        && vesk_core_write_memory(&handle, profile.partyCount, &count, 1) == VESK_RESULT_OK;
}

void quarantineParty(VeskCore& handle, NuzlockeLayer& layer)
{
    const HackProfile& profile = *layer.profile;
    const auto count = readGame<std::uint8_t>(handle, profile.partyCount);
    std::array<PokemonRecord, 6> party {};
    if (!count || *count < 1 || *count > 6
        || vesk_core_read_memory(&handle, profile.party, party.data(), pokemonRecordSize * *count)
            != VESK_RESULT_OK) {
        return;
    }
    std::array<bool, 6> marked {};
    bool anyMarked = false;
    bool anyAlive = false;
    for (std::size_t slot = 0; slot < *count; ++slot) {
        const std::optional<IdentityKey> key = nzr_key(
            profile, std::span<const std::uint8_t, boxedRecordSize>(party[slot].data(), boxedRecordSize));
        marked[slot] = key && nuz_dead(layer, *key) && party[slot][pokemonMailOffset] == 0xFF;
        anyMarked = anyMarked || marked[slot];
        anyAlive = anyAlive || (!marked[slot] && quarantineAlive(party[slot]));
    }
    if (!anyMarked || !anyAlive) {
        return;
    }
    // Every place is found before anything is written, so that a slot that cannot be read leaves the
    // party and the boxes as they were rather than a Pokémon in both.
    std::vector<BoxedMember> boxed;
    std::vector<std::uint8_t> kept;
    kept.reserve(quarantinePartyBytes);
    std::uint32_t next = 0;
    for (std::size_t slot = 0; slot < *count; ++slot) {
        PokemonRecord member = party[slot];
        if (marked[slot]) {
            bool failed = false;
            if (const std::optional<BoxSlot> free = freeBoxSlot(handle, profile, next, failed)) {
                boxed.push_back(boxedMember(profile, member, *free));
                continue;
            }
            if (failed) {
                return;
            }
            member[pokemonHPOffset] = 0;
            member[pokemonHPOffset + 1] = 0;
        }
        kept.insert(kept.end(), member.begin(), member.end());
    }
    if (boxed.empty()) {
        return;
    }
    const auto newCount = static_cast<std::uint8_t>(kept.size() / pokemonRecordSize);
    kept.resize(quarantinePartyBytes, 0);
    // The places were all read a moment ago; a write that fails now leaves the game half moved, so the
    // layer stops.
    if (!writeQuarantine(handle, profile, boxed, kept, newCount)) {
        layer.failed = 1;
    }
}

} // namespace

void nzr_after_frame(VeskCore& handle)
{
    NuzlockeLayer* layer = handle.nuzlocke.get();
    if (!layer || !layer->profile || layer->failed) {
        return;
    }
    ++layer->afterFrames;
    if (layer->afterFrames % quarantineEvery != 0 || layer->queuedEvents != 0 || handle.script_count != 0
        || !handle.loaded || !gameQuiet(handle, *layer)) {
        return;
    }
    quarantineParty(handle, *layer);
}

} // namespace veskcore
