#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/HackRecords.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>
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

// Writes a dead member into the next free box slot from `next` on; false when the boxes are exhausted or a
// read or write failed (`failed` tells which).
bool boxMember(VeskCore& handle, const HackProfile& profile, const PokemonRecord& member, std::uint32_t& next,
    bool& failed)
{
    const std::span<const std::uint8_t, boxedRecordSize> boxed(member.data(), boxedRecordSize);
    for (; next < profile.boxes * boxSlotsPerBox; ++next) {
        const std::optional<BoxSlot> slot = nzr_box_slot(handle, profile, next);
        const auto flags
            = slot ? readGame<std::uint8_t>(handle, slot->address + pokemonFlagsOffset) : std::nullopt;
        if (!flags) {
            failed = true;
            return false;
        }
        if ((*flags & 0x02) != 0) {
            continue;
        }
        const CompressedRecord packed = nzr_compress_cfru(boxed);
        const std::uint8_t* bytes = profile.compressedBoxTable != 0 ? packed.data() : member.data();
        failed = vesk_core_write_memory(&handle, slot->address, bytes, slot->size) != VESK_RESULT_OK;
        ++next;
        return !failed;
    }
    return false;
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
    std::vector<std::uint8_t> kept;
    kept.reserve(quarantinePartyBytes);
    std::uint32_t next = 0;
    bool moved = false;
    for (std::size_t slot = 0; slot < *count; ++slot) {
        PokemonRecord member = party[slot];
        if (marked[slot]) {
            bool failed = false;
            if (boxMember(handle, profile, member, next, failed)) {
                moved = true;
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
    if (!moved) {
        return;
    }
    const auto newCount = static_cast<std::uint8_t>(kept.size() / pokemonRecordSize);
    kept.resize(quarantinePartyBytes, 0);
    if (vesk_core_write_memory(&handle, profile.party, kept.data(), kept.size()) != VESK_RESULT_OK
        || vesk_core_write_memory(&handle, profile.partyCount, &newCount, 1) != VESK_RESULT_OK) {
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
