/*
 * Rebuilds a save from a checkpoint image by replaying it on a temporary second core and letting
 * the game's own routines write the save. nuz_rebuild_save checks the arguments, the image and the
 * dead list, then replayOnScratch loads the same ROM, restores memory, settles a capture, finishes
 * the battle's leftovers for a recovery, marks the dead and saves. A Replay carries the decisions
 * and the delivered Pokémon from step to step, so the steps depend on their order. The caller's
 * buffer is filled only once every step has succeeded.
 */
#include "VeskCore/patches/SaveRebuild.hpp"
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/VeskSaveCandidate.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/patches/GameCall.hpp"
#include "VeskCore/patches/SaveSections.hpp"
#include "VeskCore/patches/ScriptRunner.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace veskcore {

namespace {

constexpr std::uint32_t rebuildWideBattle = 0x400;
// Slots count the party first and then the boxes: 6 + 420 slots, numbered 0 to 425.
constexpr std::uint16_t lastDeliverySlot = 425;
constexpr std::size_t rebuildPartySlots = 6;
constexpr std::size_t rebuildBoxSlots = 420;
constexpr std::size_t rebuildPartyBytes = 600;
constexpr std::size_t rebuildObjectEventBytes = 16 * 36;
// Covers more than the records, which end at 4 + 420 × 80 = 33604 bytes into the storage.
constexpr std::size_t rebuildStorageBytes = 33744;
constexpr std::size_t rebuildAreaBytes = 3780;
constexpr std::uint32_t rebuildArea = 0x0203D000;
constexpr std::uint32_t rebuildLiquidCrystalWord = 0x02022000;
constexpr std::uint32_t rebuildCaughtAddress = 0x0202402C;
constexpr std::uint32_t maximumReplayDepth = 20;
constexpr std::uint32_t routineBudget = 1000000;
constexpr std::uint32_t fullSaveBudget = 50000000;

// The saved script context's script pointer.
constexpr std::size_t rebuildContextScript = checkpointScriptContext + 8;

// The game routines a rebuild calls: FireRed and Liquid Crystal, then Emerald.
struct RebuildRoutines {
    // saveFlag is a memory word that gets written; the other members are routines that get called.
    std::uint32_t giveCaught, enemyBack, enemyFinish, prepare, prepareAfter, saveFlag, beforeSave, fullSave;
};
constexpr RebuildRoutines fireRedRebuildRoutines { 0x08040B14, 0x08141FE8, 0x0814201C, 0x081DED20, 0x080007C8,
    0x03005004, 0x08054E90, 0x080DA248 };
constexpr RebuildRoutines emeraldRebuildRoutines { 0x0806B414, 0x08161F18, 0x08161F4C, 0x082E1D5C, 0x08000800,
    0x03005D88, 0x080847C4, 0x08153204 };

const RebuildRoutines& rebuildRoutines(RunRulesGame game)
{
    return game == RunRulesGame::emerald ? emeraldRebuildRoutines : fireRedRebuildRoutines;
}

struct ScratchDeleter {
    // vesk_core_destroy takes the address of a handle pointer, so it is given the address of this
    // by-value parameter.
    void operator()(VeskCore* handle) const { vesk_core_destroy(&handle); }
};
using ScratchHandle = std::unique_ptr<VeskCore, ScratchDeleter>;

// Assembles the value low byte first through an unsigned 64-bit integer, which also brings a
// negative clock offset back intact.
template <typename Value> Value rebuildField(const std::uint8_t* bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    }
    return static_cast<Value>(value);
}

template <typename Value> void putRebuildField(std::uint8_t* bytes, std::size_t offset, Value value)
{
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
}

// Reads just the boxed part of a record, so it serves party and box records alike. Callers also
// use an empty result as the sign of an unusable record.
std::optional<IdentityKey> rebuildKey(const std::uint8_t* record)
{
    IdentityKey key {};
    if (!nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record, boxedRecordSize), key)) {
        return std::nullopt;
    }
    return key;
}

bool rebuildHasSpecies(const std::uint8_t* record)
{
    return (record[pokemonFlagsOffset] & 0x02) != 0;
}

bool rebuildAlive(const std::uint8_t* record)
{
    const bool egg = (record[pokemonFlagsOffset] & 0x04) != 0;
    // An egg does not count as able to fight, whatever its HP. Both HP bytes matter: 256 HP has a
    // low byte of 0.
    return !egg && (record[pokemonHPOffset] != 0 || record[pokemonHPOffset + 1] != 0);
}

// Every record below the count has a key; none at or above it has a species.
bool partySound(const std::uint8_t* party, std::uint8_t count)
{
    // Checked first because later loops over the 600 party bytes trust this count.
    if (count > rebuildPartySlots) {
        return false;
    }
    for (std::size_t slot = 0; slot < rebuildPartySlots; ++slot) {
        const std::uint8_t* record = party + pokemonRecordSize * slot;
        // With a count of 2, slots 0 and 1 must yield keys and slots 2 to 5 must have no species.
        // A count of 0 passes when all six slots are empty.
        if (slot < count ? !rebuildKey(record) : rebuildHasSpecies(record)) {
            return false;
        }
    }
    return true;
}

// The count must already have passed partySound, as it bounds the walk through the records. An
// empty party gives false.
bool anyAlive(const std::uint8_t* party, std::uint8_t count)
{
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (rebuildAlive(party + pokemonRecordSize * slot)) {
            return true;
        }
    }
    return false;
}

bool writeTo(VeskCore& handle, std::uint32_t address, const void* bytes, std::size_t size)
{
    return vesk_core_write_memory(&handle, address, bytes, size) == VESK_RESULT_OK;
}

bool readFrom(VeskCore& handle, std::uint32_t address, void* bytes, std::size_t size)
{
    return vesk_core_read_memory(&handle, address, bytes, size) == VESK_RESULT_OK;
}

template <typename Value> bool writeValue(VeskCore& handle, std::uint32_t address, Value value)
{
    return writeTo(handle, address, &value, sizeof value);
}

bool callReturns(VeskCore& handle, std::uint32_t routine, std::uint32_t argument, std::uint32_t budget)
{
    // Asks only whether the call yielded a value; the value itself is dropped.
    return nr_call_values(handle, routine, { argument, 0, 0 }, budget).has_value();
}

// The dead identities as keys: whole 9-byte records, at most the dead list's limit, each valid.
std::optional<std::vector<IdentityKey>> deadKeys(const std::uint8_t* identities, std::uint64_t length)
{
    // 27 bytes make three identities, while 28 bytes are refused. A null pointer is accepted with
    // length 0 and gives an empty list.
    if (length % deadIdentitySize != 0 || length / deadIdentitySize > deadListLimit
        || (length != 0 && !identities)) {
        return std::nullopt;
    }
    std::vector<IdentityKey> keys(length / deadIdentitySize);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!identityKey(std::span<const std::uint8_t, deadIdentitySize>(
                             identities + deadIdentitySize * i, deadIdentitySize),
                keys[i])) {
            return std::nullopt;
        }
    }
    // markDead looks keys up by binary search, which needs this order. Duplicates may stay, since
    // they do not change the answer.
    std::ranges::sort(keys);
    return keys;
}

// Projection rebuilds only the checkpoint of the wild battle the layer holds the game at.
bool heldWildStart(const VeskCore& handle, const std::uint8_t* image)
{
    const NuzlockeLayer* layer = handle.nuzlocke.get();
    // An image of a finished run is refused here, as is a layer that has failed or holds no event.
    if (image[checkpointWipeRaised] != 0
        || rebuildField<std::uint32_t>(image, checkpointEventKind) != VESK_NUZLOCKE_WILD_START || !layer
        || layer->failed || layer->queuedEvents == 0) {
        return false;
    }
    const NativeEventRecord& event = layer->oldestEvent();
    // Offset 28 is the event's kind, and the first 16 bytes are its generation and sequence.
    // Comparing both ties the image to the very event being held, not to an earlier wild start.
    return rebuildField<std::uint32_t>(event.data(), 28) == VESK_NUZLOCKE_WILD_START
        && std::memcmp(event.data(), image + checkpointGeneration, 16) == 0;
}

// What a checkpoint's state needs replayed on the scratch game.
struct Replay {
    RunRulesGame game = RunRulesGame::fireRed;
    bool recovery = false;
    bool terminal = false;
    // Set by checkReplay once the enemy record has proved usable; replayOnScratch acts on it.
    bool writeEnemyBack = false;
    std::uint32_t eventKind = 0;
    std::vector<IdentityKey> dead;
    // Keeps this value when nothing was delivered. It lies above lastDeliverySlot, and fillRecord
    // tells the two cases apart by that.
    std::uint16_t deliveredSlot = noDeliveredSlot;
    PokemonRecord delivered {};
};

// The battle's leftovers and the image's party, before any core is made.
VeskResult checkReplay(const std::uint8_t* image, Replay& replay)
{
    const auto flags = rebuildField<std::uint32_t>(image, checkpointBattleFlags);
    const std::uint8_t sourceKind = image[checkpointSourceKind];
    const bool wide = (flags & rebuildWideBattle) != 0;
    // A finished run has no battle to carry on, so its source and enemy are not examined.
    if (!replay.terminal) {
        if (sourceKind > 2) {
            return VESK_RESULT_INVALID_STATE;
        }
        if (sourceKind == 1) {
            // The saved script context must still point at the script that started the battle,
            // because a recovery resumes from that context.
            if (image[checkpointScriptContext] > maximumReplayDepth
                || rebuildField<std::uint32_t>(image, rebuildContextScript)
                    != rebuildField<std::uint32_t>(image, checkpointSourceScript)) {
                return VESK_RESULT_INVALID_STATE;
            }
            if (replay.recovery && wide) {
                return VESK_RESULT_INVALID_ARGUMENT;
            }
        } else if (replay.recovery && wide) {
            // Only a recovery needs the enemy put back, so a projection with the same battle flag
            // passes without this test.
            if (sourceKind != 2 || !rebuildKey(image + checkpointEnemyPokemon)) {
                return VESK_RESULT_INVALID_ARGUMENT;
            }
            replay.writeEnemyBack = true;
        }
    }
    const std::uint8_t* party = image + checkpointParty;
    const std::uint8_t count = image[checkpointPartyCount];
    // For a finished run the image's own party must have members and none able to fight. The dead
    // list is applied later and cannot make up for it here.
    if (!partySound(party, count) || (replay.terminal && (count == 0 || anyAlive(party, count)))) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return VESK_RESULT_OK;
}

// The scratch game as the image's moment left it, its save blocks at their bases.
bool restoreGame(VeskCore& scratch, const std::uint8_t* image, RunRulesGame game)
{
    const CheckpointAddresses& at = checkpointAddresses(game);
    const RunRulesAddresses& run = runRulesAddresses(game);
    const std::uint32_t storage = nuz_storage_base(game);
    // The pointers are set together with the blocks they lead to, so routines that follow them
    // find the restored data. The chain stops at the first write that fails.
    bool written = writeValue(scratch, at.saveBlock1Pointer, at.saveBlock1Base)
        && writeValue(scratch, at.saveBlock2Pointer, at.saveBlock2Base)
        && writeValue(scratch, nuz_storage_pointer_address(game), storage)
        && writeTo(scratch, at.saveBlock2Base, image + checkpointSaveBlock2, at.saveBlock2Size)
        && writeTo(scratch, at.saveBlock1Base, image + checkpointSaveBlock1, at.saveBlock1Size)
        && writeTo(scratch, storage, image + checkpointStorage, rebuildStorageBytes)
        && writeTo(scratch, run.party, image + checkpointParty, rebuildPartyBytes)
        && writeTo(scratch, run.partyCount, image + checkpointPartyCount, 1)
        && writeTo(scratch, at.objectEvents, image + checkpointObjectEvents, rebuildObjectEventBytes)
        && writeTo(scratch, run.randomState, image + checkpointRandomState, 4);
    // Liquid Crystal keeps an extra area and word of its own, which the other games' images do not
    // need restored.
    if (written && game == RunRulesGame::liquidCrystal) {
        written = writeTo(scratch, rebuildArea, image + checkpointLiquidCrystalArea, rebuildAreaBytes)
            && writeTo(scratch, rebuildLiquidCrystalWord, image + checkpointLiquidCrystalWord, 4);
    }
    // Without a clock in the image, the scratch game keeps the clock state it had after loading.
    if (written && rebuildField<std::uint32_t>(image, checkpointClockPresent) == 1) {
        VeskRTCState clock {};
        clock.version = 1;
        clock.offset_seconds = rebuildField<std::int64_t>(image, checkpointClockOffset);
        clock.control = image[checkpointClockControl];
        written = vesk_core_restore_rtc(&scratch, &clock) == VESK_RESULT_OK;
    }
    return written;
}

// Where a record lies in the scratch game: party slots 0 to 5 (100 bytes), box slots from 6 (80 bytes).
std::pair<std::uint32_t, std::size_t> slotPlace(RunRulesGame game, std::size_t slot)
{
    if (slot < rebuildPartySlots) {
        return { runRulesAddresses(game).party + static_cast<std::uint32_t>(pokemonRecordSize * slot),
            pokemonRecordSize };
    }
    // The box records start 4 bytes into the storage. Slot 6 is the first of them at base + 4,
    // slot 7 lies at base + 84 and slot 425 at base + 33524.
    return { nuz_storage_base(game) + 4
            + static_cast<std::uint32_t>(boxedRecordSize * (slot - rebuildPartySlots)),
        boxedRecordSize };
}

bool slotHolds(VeskCore& scratch, RunRulesGame game, std::size_t slot, const std::uint8_t* record)
{
    const auto [address, size] = slotPlace(game, slot);
    std::array<std::uint8_t, pokemonRecordSize> bytes {};
    // Compares 100 bytes in the party but 80 in a box, where a record has no party-only tail. The
    // record passed in must therefore be a full party record.
    return readFrom(scratch, address, bytes.data(), size) && std::memcmp(bytes.data(), record, size) == 0;
}

// A delivered capture must already stand in its slot of the restored game.
bool checkDelivered(VeskCore& scratch, const std::uint8_t* image, Replay& replay)
{
    const auto slot = rebuildField<std::uint16_t>(image, checkpointDeliveredSlot);
    const std::uint8_t* pokemon = image + checkpointEventPokemon;
    // An image without a delivery holds 0xFFFF as its slot and fails the range test. A valid slot
    // must also contain the event's Pokémon byte for byte.
    if (slot > lastDeliverySlot || !rebuildKey(pokemon) || !slotHolds(scratch, replay.game, slot, pokemon)) {
        return false;
    }
    replay.deliveredSlot = slot;
    std::memcpy(replay.delivered.data(), pokemon, pokemonRecordSize);
    return true;
}

// Liquid Crystal re-encodes a delivered catch; the scratch game gets the layer that repairs it in play.
bool presetDeliveryRepair(VeskCore& scratch, const std::uint8_t* image)
{
    // The attached layer brings the hooks that do the repair, so it must be in place before the
    // delivery routine runs.
    if (vesk_core_nuzlocke_attach(&scratch, scratch.packet.generation) != VESK_RESULT_OK) {
        return false;
    }
    NuzlockeLayer& layer = *scratch.nuzlocke;
    // These fields put the layer in the state it would have after recording the catch.
    layer.catchRecorded = 1;
    layer.liquidCrystalWordAtCatch = 1;
    // The same address as this game's enemyParty, where deliverCatch is about to place the
    // Pokémon.
    layer.caughtAddress = rebuildCaughtAddress;
    // Matches the random state that restoreGame has already written into the scratch game.
    layer.randomStateAtCatch = rebuildField<std::uint32_t>(image, checkpointRandomState);
    std::memcpy(layer.caughtPokemon.data(), image + checkpointCaughtPokemon, pokemonRecordSize);
    return true;
}

// Gives the caught Pokémon to the player through the game's own routine and finds where it went.
bool deliverCatch(VeskCore& scratch, const std::uint8_t* image, Replay& replay)
{
    const RebuildRoutines& routines = rebuildRoutines(replay.game);
    const std::uint32_t enemy = runRulesAddresses(replay.game).enemyParty;
    // Only a Liquid Crystal image whose saved word is exactly 1 takes this path; the others go
    // straight to the game's routine.
    if (replay.game == RunRulesGame::liquidCrystal
        && rebuildField<std::uint32_t>(image, checkpointLiquidCrystalWord) == 1
        && !presetDeliveryRepair(scratch, image)) {
        return false;
    }
    const std::uint8_t* caught = image + checkpointCaughtPokemon;
    if (!rebuildKey(caught) || !writeTo(scratch, enemy, caught, pokemonRecordSize)) {
        return false;
    }
    const std::optional<std::uint32_t> result
        = nr_call_values(scratch, routines.giveCaught, { enemy, 0, 0 }, routineBudget);
    // The Pokémon is read back after the call because the delivery may have re-encoded it, and the
    // search below has to look for the stored form.
    if (!result || *result > 1 || !readFrom(scratch, enemy, replay.delivered.data(), pokemonRecordSize)
        || !rebuildKey(replay.delivered.data())) {
        return false;
    }
    std::size_t found = 0;
    // Goes through all 426 slots without stopping at a match, so a second identical record shows
    // up in the count.
    for (std::size_t slot = 0; slot < rebuildPartySlots + rebuildBoxSlots; ++slot) {
        if (slotHolds(scratch, replay.game, slot, replay.delivered.data())) {
            ++found;
            replay.deliveredSlot = static_cast<std::uint16_t>(slot);
        }
    }
    // Exactly one slot must hold the Pokémon, and the routine's result must agree: 0 means the
    // party, 1 a box. Result 0 with slot 3 passes, while result 0 with slot 10 fails.
    return found == 1 && (replay.deliveredSlot < rebuildPartySlots) == (*result == 0);
}

// The battle's enemy goes back into the game as the battle's end would leave it.
bool writeEnemyBack(VeskCore& scratch, const std::uint8_t* image, const Replay& replay)
{
    const RebuildRoutines& routines = rebuildRoutines(replay.game);
    const std::uint32_t enemy = runRulesAddresses(replay.game).enemyParty;
    // Any one of these signs brings in the second routine: a capture event, a delivery already
    // made, or bit 0 of the battle's outcome.
    const bool kept = replay.eventKind == VESK_NUZLOCKE_CAUGHT
        || replay.eventKind == VESK_NUZLOCKE_CAPTURE_DELIVERED || image[checkpointDelivered] == 1
        || (image[checkpointOutcome] & 1) != 0;
    // The record and its word go in first because the routines work on that address. deliverCatch
    // used the same place, but its result has already been copied into the Replay.
    return writeTo(scratch, enemy, image + checkpointEnemyPokemon, pokemonRecordSize)
        && writeTo(scratch, checkpointAddresses(replay.game).enemyWord, image + checkpointEnemyWord, 2)
        && callReturns(scratch, routines.enemyBack, enemy, routineBudget)
        && (!kept || callReturns(scratch, routines.enemyFinish, enemy, routineBudget));
}

// Dead party members at 0 HP; the party stays sound and, unless over, keeps one that can fight.
bool markDead(VeskCore& scratch, const Replay& replay)
{
    const RunRulesAddresses& run = runRulesAddresses(replay.game);
    std::array<std::uint8_t, rebuildPartyBytes> party {};
    std::uint8_t count = 0;
    // Takes the party from the scratch game rather than the image, since a delivery may have added
    // a member in the meantime.
    if (!readFrom(scratch, run.party, party.data(), party.size())
        || !readFrom(scratch, run.partyCount, &count, 1) || !partySound(party.data(), count)) {
        return false;
    }
    for (std::size_t slot = 0; slot < count; ++slot) {
        std::uint8_t* record = party.data() + pokemonRecordSize * slot;
        const std::optional<IdentityKey> key = rebuildKey(record);
        // Only party members are changed; dead Pokémon in the boxes stay as they are.
        if (key && std::ranges::binary_search(replay.dead, *key)) {
            record[pokemonHPOffset] = 0;
            record[pokemonHPOffset + 1] = 0;
        }
    }
    // A run that goes on fails here if the dead list leaves a non-empty party with nobody able to
    // fight. An empty party is let through.
    return partySound(party.data(), count) && (replay.terminal || count == 0 || anyAlive(party.data(), count))
        && writeTo(scratch, run.party, party.data(), party.size());
}

// The game's own save: its preparation, the save counter and sector of the image, then the full save.
bool saveThroughGame(VeskCore& scratch, const std::uint8_t* image, RunRulesGame game)
{
    const RebuildRoutines& routines = rebuildRoutines(game);
    const CheckpointAddresses& at = checkpointAddresses(game);
    // This routine must return exactly 0. For the other calls it is enough that they return.
    return nr_call_values(scratch, routines.prepare, { 0, 0, 0 }, routineBudget)
        == std::optional<std::uint32_t>(0)
        && callReturns(scratch, routines.prepareAfter, 0, routineBudget)
        && writeValue<std::uint32_t>(scratch, routines.saveFlag, 1)
        && writeTo(scratch, at.saveCounter, image + checkpointSaveCounter, 4)
        && writeTo(scratch, at.lastSector, image + checkpointLastSector, 2)
        && callReturns(scratch, routines.beforeSave, 0, routineBudget)
        && callReturns(scratch, routines.fullSave, 0, fullSaveBudget);
}

VeskResult replayOnScratch(
    VeskCore& handle, const std::uint8_t* image, Replay& replay, std::vector<std::uint8_t>& save)
{
    // The owning pointer destroys the scratch core on every way out, including an exception.
    ScratchHandle scratch(vesk_core_create());
    if (!scratch) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    scratch->randomizer = {};
    // The image's seed is set before loading, so the ROM is loaded with it in place.
    std::memcpy(scratch->randomizer.seed.data(), image + checkpointSeed, scratch->randomizer.seed.size());
    const VeskResult loaded = vesk_core_load(
        scratch.get(), handle.rom, handle.rom_size, image + checkpointSaveImage, checkpointSaveImageSize);
    // Running out of memory keeps its own result; any other load failure means the image could not
    // be replayed.
    if (loaded != VESK_RESULT_OK) {
        return loaded == VESK_RESULT_OUT_OF_MEMORY ? VESK_RESULT_OUT_OF_MEMORY : VESK_RESULT_INVALID_STATE;
    }
    VeskCore& game = *scratch;
    const std::uint8_t sourceKind = image[checkpointSourceKind];
    // The order matters: memory comes first, then the capture, then the battle's leftovers, so
    // that markDead sees the final party and the save includes every change. Enemy write-back goes
    // with source kind 2 and the script resume with kind 1, so a replay does at most one of them.
    if (!restoreGame(game, image, replay.game)
        || (replay.eventKind == VESK_NUZLOCKE_CAPTURE_DELIVERED && !checkDelivered(game, image, replay))
        || (replay.eventKind == VESK_NUZLOCKE_CAUGHT && !deliverCatch(game, image, replay))
        || (replay.recovery && !replay.terminal && replay.writeEnemyBack
            && !writeEnemyBack(game, image, replay))
        || (replay.recovery && !replay.terminal && sourceKind == 1 && !nr_static_resume(game, image))
        || !markDead(game, replay) || !saveThroughGame(game, image, replay.game)) {
        return VESK_RESULT_INVALID_STATE;
    }
    std::uint64_t length = 0;
    const VeskResult copied = vesk_core_copy_save_candidate(&game, save.data(), save.size(), &length);
    if (copied == VESK_RESULT_OUT_OF_MEMORY) {
        return copied;
    }
    // An image counter of 41 must give a save with counter 42; the 32-bit sum wraps to 0 after the
    // highest value.
    const std::uint32_t counter = rebuildField<std::uint32_t>(image, checkpointSaveCounter) + 1;
    // The copied save is accepted only at full size and when it agrees with the scratch game and
    // the expected counter.
    if (copied != VESK_RESULT_OK || length != checkpointSaveImageSize
        || !nuz_save_matches_game(game, replay.game, save, counter)) {
        return VESK_RESULT_INVALID_STATE;
    }
    return VESK_RESULT_OK;
}

// Relies on nuz_rebuild_save having zeroed the record, so the bytes from 132 on stay 0 when
// nothing was delivered.
void fillRecord(std::uint8_t* record, const std::uint8_t* image, const Replay& replay)
{
    std::memcpy(record, image + checkpointGeneration, 24); // generation, sequence, battle serial
    putRebuildField<std::uint32_t>(record, 24, rebuildField<std::uint32_t>(image, checkpointSaveCounter) + 1);
    putRebuildField<std::uint16_t>(record, 28, replay.deliveredSlot);
    record[30] = replay.terminal ? 1 : 0;
    record[31] = replay.deliveredSlot <= lastDeliverySlot ? 1 : 0;
    // The caught Pokémon takes bytes 32 to 131 and the delivered one bytes 132 to 231. They can
    // differ where the game re-encodes a catch.
    std::memcpy(record + 32, image + checkpointCaughtPokemon, pokemonRecordSize);
    if (replay.deliveredSlot <= lastDeliverySlot) {
        std::memcpy(record + 132, replay.delivered.data(), pokemonRecordSize);
    }
}

} // namespace

VeskResult nuz_rebuild_save(VeskCore* handle, RebuildKind kind, const std::uint8_t* image,
    std::uint64_t length, const std::uint8_t* deadIdentities, std::uint64_t deadLength, std::uint8_t* buffer,
    std::uint64_t capacity, std::uint64_t* resultLength, std::uint8_t* record)
{
    // Both outputs get defined values before any check, so even a refused call leaves length 0 and
    // a record that names no slot.
    if (resultLength) {
        *resultLength = 0;
    }
    if (record) {
        std::memset(record, 0, VESK_NUZLOCKE_RECOVERED_RECORD_SIZE);
        putRebuildField<std::uint16_t>(record, 28, noDeliveredSlot);
    }
    // The image is validated before its fields are compared. ROM and seed must match the handle
    // because the scratch core runs the handle's ROM with the image's seed.
    if (!resultLength || !record || !handle || !handle->loaded || handle->crashed || !handle->rom_sha1_valid
        || !nuz_checkpoint_valid(image, length)
        || std::memcmp(image + checkpointRomSHA1, handle->rom_sha1.data(), handle->rom_sha1.size()) != 0
        || std::memcmp(image + checkpointSeed, handle->randomizer.seed.data(), handle->randomizer.seed.size())
            != 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    Replay replay;
    try {
        std::optional<std::vector<IdentityKey>> dead = deadKeys(deadIdentities, deadLength);
        if (!dead) {
            return VESK_RESULT_INVALID_ARGUMENT;
        }
        replay.dead = std::move(*dead);
    } catch (const std::bad_alloc&) {
        // Allocation failures become a result here, since C callers cannot catch an exception.
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    replay.game = static_cast<RunRulesGame>(rebuildField<std::uint32_t>(image, checkpointGameKind));
    replay.recovery = kind == RebuildKind::recovery;
    replay.terminal = image[checkpointWipeRaised] != 0;
    replay.eventKind = rebuildField<std::uint32_t>(image, checkpointEventKind);
    if (kind == RebuildKind::projection && !heldWildStart(*handle, image)) {
        return VESK_RESULT_INVALID_STATE;
    }
    *resultLength = checkpointSaveImageSize;
    // A caller can pass a null buffer to learn the size first, as the length is already set. It
    // also stays set when a later step fails, so the result code decides whether the buffer holds
    // a save.
    if (!buffer || capacity < checkpointSaveImageSize) {
        return VESK_RESULT_BUFFER_TOO_SMALL;
    }
    const VeskResult replayable = checkReplay(image, replay);
    if (replayable != VESK_RESULT_OK) {
        return replayable;
    }
    std::vector<std::uint8_t> save;
    try {
        // The replay works on this private copy, which leaves the caller's buffer untouched if it
        // fails.
        save.resize(checkpointSaveImageSize);
        const VeskResult rebuilt = replayOnScratch(*handle, image, replay, save);
        if (rebuilt != VESK_RESULT_OK) {
            return rebuilt;
        }
    } catch (const std::bad_alloc&) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(buffer, save.data(), save.size());
    fillRecord(record, image, replay);
    return VESK_RESULT_OK;
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// Recovery needs a loaded game with the same ROM and seed, but no attached layer and no held
// event.
VeskResult vesk_core_nuzlocke_recover_save(VeskCore* handle, const uint8_t* image, uint64_t length,
    const uint8_t* dead_identities, uint64_t dead_length, uint8_t* buffer, uint64_t capacity,
    uint64_t* result_length, uint8_t* record)
{
    return nuz_rebuild_save(handle, RebuildKind::recovery, image, length, dead_identities, dead_length,
        buffer, capacity, result_length, record);
}

// Projection demands that the layer still holds the image's wild start. It skips the enemy
// write-back and the script resume, which belong to recovery.
VeskResult vesk_core_nuzlocke_project_held_save(VeskCore* handle, const uint8_t* image, uint64_t length,
    const uint8_t* dead_identities, uint64_t dead_length, uint8_t* buffer, uint64_t capacity,
    uint64_t* result_length, uint8_t* record)
{
    return nuz_rebuild_save(handle, RebuildKind::projection, image, length, dead_identities, dead_length,
        buffer, capacity, result_length, record);
}

} // extern "C"
