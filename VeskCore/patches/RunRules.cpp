/*
 * Records game moments as fixed-size little-endian events in a ring and holds emulation until the
 * app has dealt with them. nuz_event snapshots area, party and battle data into the ring; from
 * then on the layer waits, so nuzlocke_run_frame stops looping. The app peeks at the oldest event,
 * gives a capture answer or takes a checkpoint where one is due, then acknowledges by sequence
 * number, which frees the slot. A full ring or a failed read marks the layer failed, and after
 * that no event can be queued, peeked or acknowledged.
 */
#include "VeskCore/patches/RunRules.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <cstring>

namespace veskcore {

namespace {

constexpr std::uint64_t nuzlockeFrameCycles = 282127;
constexpr std::uint8_t maximumPartyCount = 6;

// Offsets into a native event record.
enum EventField : std::size_t {
    eventGeneration = 0,
    eventSequence = 8,
    eventBattleSerial = 16,
    eventBattleFlags = 24,
    eventKind = 28,
    eventArea = 32,
    eventSlot = 33,
    eventPartyCount = 34,
    eventSourceScript = 36,
    eventSourceObject = 40,
    eventSourceKind = 42,
    eventSourceMapGroup = 43,
    eventSourceMapNumber = 44,
    eventPokemon = 46,
    // The Pokémon's 100 bytes start at 46, so the party starts at 146 and its 600 bytes end before
    // 746.
    eventParty = 146,
};

// Writes the low byte first whatever the host's byte order, and works at unaligned offsets: a
// 32-bit 0x400 at offset 24 becomes the bytes 00 04 00 00.
template <typename Value> void putField(NativeEventRecord& record, std::size_t offset, Value value)
{
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
}

template <typename Value> Value eventField(const NativeEventRecord& record, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        value |= static_cast<std::uint64_t>(record[offset + i]) << (8 * i);
    }
    return static_cast<Value>(value);
}

void zeroHP(NativeEventRecord& record, std::size_t pokemonOffset)
{
    record[pokemonOffset + pokemonHPOffset] = 0;
    record[pokemonOffset + pokemonHPOffset + 1] = 0;
}

// The kinds whose acknowledgement waits until their checkpoint was copied (the hack games have none).
bool needsCheckpoint(std::uint32_t kind)
{
    return kind == VESK_NUZLOCKE_CAUGHT || kind == VESK_NUZLOCKE_DEATH || kind == VESK_NUZLOCKE_WIPE
        || kind == VESK_NUZLOCKE_CAPTURE_DELIVERED;
}

NuzlockeLayer* readyLayer(VeskCore* handle)
{
    // A missing handle, a missing layer and a failed layer all come back as null, so callers need
    // a single test.
    return handle && handle->nuzlocke && !handle->nuzlocke->failed ? handle->nuzlocke.get() : nullptr;
}

} // namespace

const RunRulesAddresses& runRulesAddresses(RunRulesGame game)
{
    static constexpr RunRulesAddresses fireRedAndLiquidCrystal { 0x02024284, 0x02024029, 0x02036E10,
        0x02022B4C, 0x03003529, 0x0202402C, 0x02023E8A, 0x02023D6B, 0x02023BCE, 0x03005000, 0x03005008,
        0x030030F8, 0x03000EB8, 0x020370D2, 0x02039994, 0x02039820, 0x020397B0, 0x20A0, 0xFFF90B72,
        { 0x0807FBA1, 0x0807FBF1 }, { 0x0807FB41, 0x080A0F4D } };
    static constexpr RunRulesAddresses emerald { 0x020244EC, 0x020244E9, 0x0203732C, 0x02022FEC, 0x030026F9,
        0x02024744, 0x0202433A, 0x0202420B, 0x0202406E, 0x03005D80, 0x03005D8C, 0x030022C8, 0x03000E48,
        0x020375F2, 0x0203A04C, 0x02039D78, 0x02039D08, 0x20A4, 0x8FFF0B72, { 0x080B0B6D, 0 },
        { 0x080B0AF9, 0x080FC191 } };
    // Every kind but Emerald gets the first table. A layer with a profile does not come here,
    // since its addresses() returns its own set.
    return game == RunRulesGame::emerald ? emerald : fireRedAndLiquidCrystal;
}

NativeEventRecord* nuz_event(VeskCore& handle, std::uint32_t kind, std::uint32_t battleFlags,
    std::uint8_t slot, const PokemonRecord* pokemon)
{
    NuzlockeLayer& layer = *handle.nuzlocke;
    if (layer.failed) {
        return nullptr;
    }
    const RunRulesAddresses& addresses = layer.addresses();
    std::uint8_t area = 0;
    std::uint8_t partyCount = 0;
    std::array<std::uint8_t, maximumPartyCount * pokemonRecordSize> party {};
    // All checks and reads come before a slot is touched, so a failure leaves the ring's contents
    // as they were.
    if (layer.queuedEvents == eventQueueLength
        || vesk_core_read_memory(&handle, addresses.mapSection, &area, 1) != VESK_RESULT_OK
        || vesk_core_read_memory(&handle, addresses.partyCount, &partyCount, 1) != VESK_RESULT_OK
        || partyCount > maximumPartyCount
        || vesk_core_read_memory(&handle, addresses.party, party.data(), party.size()) != VESK_RESULT_OK) {
        layer.failed = 1;
        return nullptr;
    }
    // The first free slot lies behind the queued ones and wraps: head 30 with 5 queued gives 35 %
    // 32 = 3.
    NativeEventRecord& record = layer.eventQueue[(layer.queueHead + layer.queuedEvents) % eventQueueLength];
    // The slot may still hold an acknowledged event. Clearing it leaves the Pokémon bytes 0 when
    // none is passed, and also byte 45, which no field covers.
    record.fill(0);
    putField(record, eventGeneration, layer.generation);
    // Raised before it is stored, so a new layer's first event carries sequence 1.
    putField(record, eventSequence, ++layer.eventSequence);
    putField(record, eventBattleSerial, layer.battleSerial);
    putField(record, eventBattleFlags, battleFlags);
    putField(record, eventKind, kind);
    record[eventArea] = area;
    record[eventSlot] = slot;
    record[eventPartyCount] = partyCount;
    putField(record, eventSourceScript, layer.sourceScript);
    putField(record, eventSourceObject, layer.sourceObject);
    record[eventSourceKind] = layer.sourceKind;
    record[eventSourceMapGroup] = layer.sourceMapGroup;
    record[eventSourceMapNumber] = layer.sourceMapNumber;
    if (pokemon) {
        std::memcpy(record.data() + eventPokemon, pokemon->data(), pokemon->size());
    }
    std::memcpy(record.data() + eventParty, party.data(), party.size());
    // The game stores the fainted Pokémon's 0 HP only after this hook has run.
    if (kind == VESK_NUZLOCKE_DEATH && slot < maximumPartyCount) {
        zeroHP(record, eventPokemon);
        // Changes only the event's copy, not the game's memory. Slot 2 starts at 146 + 200 = 346.
        zeroHP(record, eventParty + pokemonRecordSize * slot);
    }
    // Counting the event makes it visible to peek and makes waits() true, so this comes after the
    // record is filled.
    ++layer.queuedEvents;
    return &record;
}

void nuzlocke_run_frame(VeskCore& handle)
{
    mCore* core = handle.core;
    const std::uint32_t startFrame = core->frameCounter(core);
    const std::uint64_t startCycles = mTimingGlobalTime(core->timing);
    // Ends at the next frame, at a waiting layer or when the cycle limit is passed, so a frame
    // counter that stands still cannot trap the caller. A layer that already waits on entry runs
    // nothing.
    while (core->frameCounter(core) == startFrame && !(handle.nuzlocke && handle.nuzlocke->waits())
        && mTimingGlobalTime(core->timing) - startCycles <= nuzlockeFrameCycles) {
        core->runLoop(core);
    }
}

void nuzlocke_free(VeskCore& handle)
{
    NuzlockeLayer* layer = handle.nuzlocke.get();
    if (!layer) {
        return;
    }
    for (std::size_t index = 0; index < layer->cheatSets.size(); ++index) {
        if (layer->cheatSets[index]) {
            // Another patch may have touched the instruction; the original is the expected word.
            layer->cheatSets[index]->setInstructionToExecute(layer->hookSlots[index].expected);
            layer->cheatSets[index].reset();
        }
    }
    // The texts and the text space are cleaned up while the layer still exists, because both steps
    // read it; the layer itself goes last.
    runrules::nzr_free_texts(handle, *layer);
    if (layer->textSpace) {
        for (std::uint32_t i = 0; i < runRulesTextSpaceLength; ++i) {
            handle.core->rawWrite8(handle.core, layer->textSpace + i, -1, static_cast<std::int8_t>(0xFF));
        }
    }
    handle.nuzlocke.reset();
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_nuzlocke_status(const VeskCore* handle, VeskNuzlockeStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *record = {};
    const NuzlockeLayer* layer = handle->nuzlocke.get();
    if (!layer) {
        // Without a layer the call still succeeds: the generation comes from the handle and
        // attached stays 0.
        record->generation = handle->packet.generation;
        return VESK_RESULT_OK;
    }
    record->generation = layer->generation;
    record->battle_serial = layer->battleSerial;
    record->next_event_sequence = layer->eventSequence + 1;
    record->queued_events = layer->queuedEvents;
    record->dead_count = static_cast<std::uint32_t>(layer->deadKeys.size());
    record->attached = 1;
    // A failed layer is still reported here, whereas peek and the acknowledgement refuse it.
    record->failed = layer->failed;
    record->permission_set = layer->permissionSet;
    record->capture_allowed = layer->captureAllowed;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_nuzlocke_peek(const VeskCore* handle, uint8_t* buffer)
{
    if (!handle || !buffer) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const NuzlockeLayer* layer = handle->nuzlocke.get();
    if (!layer || layer->failed) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (layer->queuedEvents == 0) {
        return VESK_RESULT_NO_FRAME;
    }
    // The event stays queued, so repeated peeks return the same one. The buffer must hold
    // VESK_NUZLOCKE_EVENT_SIZE bytes.
    std::memcpy(buffer, layer->oldestEvent().data(), VESK_NUZLOCKE_EVENT_SIZE);
    return VESK_RESULT_OK;
}

VeskResult vesk_core_nuzlocke_capture_permission(
    VeskCore* handle, uint64_t generation, uint64_t battle_serial, uint8_t allowed)
{
    NuzlockeLayer* layer = readyLayer(handle);
    // Serial 0 is refused even while the layer's own serial is still 0, and an answer meant for
    // another generation or battle does not count.
    if (!layer || battle_serial == 0 || generation != layer->generation
        || battle_serial != layer->battleSerial) {
        return VESK_RESULT_INVALID_STATE;
    }
    layer->permissionSet = 1;
    layer->captureAllowed = allowed;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_nuzlocke_ack(VeskCore* handle, uint64_t generation, uint64_t sequence)
{
    NuzlockeLayer* layer = readyLayer(handle);
    if (!layer || generation != layer->generation || layer->queuedEvents == 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    const NativeEventRecord& oldest = layer->oldestEvent();
    const auto kind = eventField<std::uint32_t>(oldest, eventKind);
    // Only the oldest event can be acknowledged. A wild start also needs the capture answer first,
    // and a checkpoint kind needs the checkpoint of this very sequence unless the layer has a
    // profile.
    if (eventField<std::uint64_t>(oldest, eventSequence) != sequence
        || (kind == VESK_NUZLOCKE_WILD_START && !layer->permissionSet)
        || (needsCheckpoint(kind) && !layer->profile && layer->checkpointSequence != sequence)) {
        return VESK_RESULT_INVALID_STATE;
    }
    layer->queueHead = (layer->queueHead + 1) % eventQueueLength;
    // When this reaches 0, waits() turns false and frames run again.
    --layer->queuedEvents;
    return VESK_RESULT_OK;
}

} // extern "C"
