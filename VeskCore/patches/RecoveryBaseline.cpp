/*
 * Puts a save and the matching game state into a running game that is held at the start of a wild
 * battle, so that it goes on as if it had just saved. The caller offers a checkpoint image and a
 * save for the oldest queued event, and both are first reproduced from the live game and compared.
 * Only then are the cartridge's save memory and the game's RAM overwritten. The digests of what
 * was installed are kept in the nuzlocke layer, so a repeated call is answered without installing
 * again.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/patches/SaveRebuild.hpp"
#include "VeskCore/patches/SaveSections.hpp"

#include "Platform/Digest.hpp"

#include <cstring>
#include <new>
#include <vector>

namespace veskcore {

namespace {

constexpr std::size_t baselineIwramSize = 32768;
// Two bytes for each cell of a 14 by 15 view, 420 bytes in all.
constexpr std::size_t baselineViewBytes = 14 * 15 * 2;
constexpr std::size_t baselinePartyBytes = 600;
constexpr std::size_t baselineObjectEventBytes = 16 * 36;

// Where the game keeps its save-progress state beside the counter and last sector: FireRed and Liquid
// Crystal, then Emerald.
struct BaselineAddresses {
    std::uint32_t previousCounter, previousSector, saveStarted, pendingByte;
    std::uint32_t block1Word; // offset in save block 1 of the word restored from section 2
    std::uint32_t sectionStride;
};
// The first two games share all addresses and differ only in the section stride, 3968 against
// 4080, which moves the place of the restored word within section 2.
constexpr BaselineAddresses fireRedBaseline { 0x03005384, 0x03005388, 0x030053A0, 0x02031DB0, 4608, 3968 };
constexpr BaselineAddresses liquidCrystalBaseline { 0x03005384, 0x03005388, 0x030053A0, 0x02031DB0, 4608,
    4080 };
constexpr BaselineAddresses emeraldBaseline { 0x030061F4, 0x030061F8, 0x03006210, 0x020322D4, 5532, 3968 };

const BaselineAddresses& baselineAddresses(RunRulesGame game)
{
    switch (game) {
    case RunRulesGame::emerald:
        return emeraldBaseline;
    case RunRulesGame::liquidCrystal:
        return liquidCrystalBaseline;
    // Every kind other than the two named ones gets the FireRed addresses, so a new game with
    // other addresses needs its own case.
    default:
        return fireRedBaseline;
    }
}

// Copies the bytes out, so the offset need not be aligned for the type. There is no bounds check:
// the caller must know that the buffer reaches past offset + sizeof(Value).
template <typename Value> Value baselineField(const std::uint8_t* bytes, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Reports success as a bool so that install can chain its writes with && and stop at the first one
// that fails.
template <typename Value> bool putLive(VeskCore& handle, std::uint32_t address, Value value)
{
    return vesk_core_write_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

bool putLiveBytes(VeskCore& handle, std::uint32_t address, const std::uint8_t* bytes, std::size_t size)
{
    return vesk_core_write_memory(&handle, address, bytes, size) == VESK_RESULT_OK;
}

// The layer holds the game at a wild battle's start, and the image is that event's checkpoint.
bool holdsImagesEvent(
    const VeskCore& handle, std::uint64_t generation, std::uint64_t sequence, const std::uint8_t* image)
{
    const NuzlockeLayer* layer = handle.nuzlocke.get();
    // The order matters: the layer must exist before its fields are read, and the queue must hold
    // an event before oldestEvent is asked for. A busy flash chip or a raised wipe mark in the
    // image also rules the call out.
    if (!layer || layer->failed || layer->queuedEvents == 0 || flashBusy(handle)
        || image[checkpointWipeRaised] != 0
        || baselineField<std::uint32_t>(image, checkpointEventKind) != VESK_NUZLOCKE_WILD_START
        || baselineField<std::uint64_t>(image, checkpointGeneration) != generation
        || baselineField<std::uint64_t>(image, checkpointSequence) != sequence) {
        return false;
    }
    // The image naming the right event is not enough; the event at the head of the queue must
    // agree in kind, generation and sequence, or the game has moved on.
    const NativeEventRecord& event = layer->oldestEvent();
    return baselineField<std::uint32_t>(event.data(), 28) == VESK_NUZLOCKE_WILD_START
        && baselineField<std::uint64_t>(event.data(), 0) == generation
        && baselineField<std::uint64_t>(event.data(), 8) == sequence;
}

// A fresh checkpoint and projection of the pending event must give exactly the image and save offered.
VeskResult sameAsFresh(VeskCore& handle, std::uint64_t generation, std::uint64_t sequence,
    const std::uint8_t* image, const std::uint8_t* save)
{
    std::vector<std::uint8_t> fresh(checkpointImageSize);
    std::vector<std::uint8_t> projected(checkpointSaveImageSize);
    std::array<std::uint8_t, VESK_NUZLOCKE_RECOVERED_RECORD_SIZE> record {};
    std::uint64_t length = 0;
    VeskResult result = vesk_core_nuzlocke_copy_checkpoint(
        &handle, generation, sequence, fresh.data(), fresh.size(), &length);
    // Compares every byte, so one differing value in the live game since the image was taken is
    // enough to refuse it.
    if (result == VESK_RESULT_OK && std::memcmp(fresh.data(), image, checkpointImageSize) != 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    // The projection starts from the offered image, which at this point is known to equal the
    // fresh one. The save is therefore tied to the live game as well.
    if (result == VESK_RESULT_OK) {
        result = nuz_rebuild_save(&handle, RebuildKind::projection, image, checkpointImageSize, nullptr, 0,
            projected.data(), projected.size(), &length, record.data());
    }
    if (result == VESK_RESULT_OK && std::memcmp(projected.data(), save, checkpointSaveImageSize) != 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Running out of memory is passed on as it is, since it says nothing about the data. Every
    // other failure becomes an invalid state.
    return result == VESK_RESULT_OUT_OF_MEMORY || result == VESK_RESULT_OK ? result
                                                                           : VESK_RESULT_INVALID_STATE;
}

// Whether the live game and cartridge can take the save, and the word of save block 1 it restores.
bool liveCanTake(VeskCore& handle, RunRulesGame game, const std::uint8_t* save, std::uint32_t counter,
    std::uint32_t& block1Word)
{
    const CheckpointAddresses& at = checkpointAddresses(game);
    const BaselineAddresses& baseline = baselineAddresses(game);
    const auto saveBlock1 = runrules::readGame<std::uint32_t>(handle, at.saveBlock1Pointer);
    const auto saveBlock2 = runrules::readGame<std::uint32_t>(handle, at.saveBlock2Pointer);
    GBASavedata& savedata = board(handle).memory.savedata;
    // The counter is the one the new save carries, so section 2 is found in the newly written set
    // of sectors and not in an older one.
    const std::optional<std::size_t> section2
        = nuz_section_sector({ save, checkpointSaveImageSize }, counter, 2);
    // Gathers everything install depends on, because it writes without checking again: both save
    // blocks lie wholly in EWRAM, IWRAM is present, and the cartridge's save memory has exactly
    // the size of the offered save.
    if (!saveBlock1 || !saveBlock2 || !runrules::inEwram(*saveBlock1, at.saveBlock1Size)
        || !runrules::inEwram(*saveBlock2, at.saveBlock2Size)
        || !memoryBlock(handle, iwramBase, baselineIwramSize) || !savedata.data
        || GBASavedataSize(&savedata) != checkpointSaveImageSize || !section2) {
        return false;
    }
    // Section 2 continues save block 1 where section 1 ends, one stride into the block. The word
    // is thus at 4608 - 3968 = 640 in the section for FireRed, 4608 - 4080 = 528 for Liquid
    // Crystal and 5532 - 3968 = 1564 for Emerald.
    std::memcpy(&block1Word, save + *section2 + (baseline.block1Word - baseline.sectionStride), 4);
    return true;
}

// The running game as if it had just written the save itself.
bool install(VeskCore& handle, RunRulesGame game, const std::uint8_t* image, const std::uint8_t* save,
    std::uint32_t block1Word)
{
    const CheckpointAddresses& at = checkpointAddresses(game);
    const RunRulesAddresses& run = runRulesAddresses(game);
    const BaselineAddresses& baseline = baselineAddresses(game);
    const auto saveBlock1 = runrules::readGame<std::uint32_t>(handle, at.saveBlock1Pointer);
    const auto saveBlock2 = runrules::readGame<std::uint32_t>(handle, at.saveBlock2Pointer);
    const auto counter = baselineField<std::uint32_t>(image, checkpointSaveCounter);
    const auto lastSector = baselineField<std::uint16_t>(image, checkpointLastSector);
    // The map view belongs to save block 1 in some games and to block 2 in others. The same flag
    // chooses the source in the image here and the live target below, so the two must stay in
    // step.
    const std::uint8_t* view
        = image + (at.viewInBlock1 ? checkpointSaveBlock1 : checkpointSaveBlock2) + at.viewInBlock;
    GBASavedata& savedata = board(handle).memory.savedata;
    // Replaces the whole save memory in one copy. This needs liveCanTake to have passed, since
    // neither the pointer nor the size is tested here.
    std::memcpy(savedata.data, save, checkpointSaveImageSize);
    // The image holds the counters from before the save, so the live ones move one step on and the
    // old ones become the previous values. With counter 7 and last sector 13 the game gets 8 and
    // 0, as the sector wraps at 14, with 7 and 13 as previous.
    return saveBlock1 && saveBlock2 && putLiveBytes(handle, run.partyCount, image + checkpointPartyCount, 1)
        && putLiveBytes(handle, run.party, image + checkpointParty, baselinePartyBytes)
        && putLiveBytes(handle, at.objectEvents, image + checkpointObjectEvents, baselineObjectEventBytes)
        && putLive(handle, *saveBlock1 + baseline.block1Word, block1Word)
        && putLiveBytes(
            handle, (at.viewInBlock1 ? *saveBlock1 : *saveBlock2) + at.viewInBlock, view, baselineViewBytes)
        && putLive<std::uint32_t>(handle, at.saveCounter, counter + 1)
        && putLive<std::uint16_t>(handle, at.lastSector, static_cast<std::uint16_t>((lastSector + 1) % 14))
        && putLive<std::uint32_t>(handle, baseline.previousCounter, counter)
        && putLive<std::uint16_t>(handle, baseline.previousSector, lastSector)
        && putLive<std::uint16_t>(handle, baseline.saveStarted, 1)
        && putLive<std::uint8_t>(handle, baseline.pendingByte, 0);
}

// The session runtime sees the installed save as one the game wrote.
void recordInstalledSave(VeskCore& handle)
{
    const GBASavedata& savedata = board(handle).memory.savedata;
    // The save was copied straight into memory and not written through the emulated flash chip, so
    // the handle's bookkeeping is set by hand. The last seen dirty state is taken from the save
    // data as it is now, and both counters advance by one for each install.
    handle.save_written = 1;
    handle.last_dirty = static_cast<std::uint32_t>(savedata.dirty);
    handle.last_dirt_age = savedata.dirtAge;
    ++handle.save_notifications;
    ++handle.save_activity;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_nuzlocke_apply_recovery_baseline(VeskCore* handle, uint64_t generation,
    uint64_t sequence, const uint8_t* image, uint64_t length, const uint8_t* save, uint64_t save_length)
{
    // The image must be validated before holdsImagesEvent, which reads it at fixed offsets. That
    // call also establishes that the nuzlocke layer exists, which the code below takes for
    // granted.
    if (!handle || !handle->loaded || !save || save_length != checkpointSaveImageSize
        || !nuz_checkpoint_valid(image, length) || !holdsImagesEvent(*handle, generation, sequence, image)) {
        return VESK_RESULT_INVALID_STATE;
    }
    NuzlockeLayer& layer = *handle->nuzlocke;
    try {
        const platform::Sha1Digest imageDigest = platform::sha1({ image, checkpointImageSize });
        const platform::Sha1Digest saveDigest = platform::sha1({ save, checkpointSaveImageSize });
        // A repeat for the same event succeeds only with the same image and save, and changes
        // nothing. Different data under the same sequence is refused.
        if (layer.baselineSequence == sequence) {
            return layer.baselineCheckpointDigest == imageDigest && layer.baselineSaveDigest == saveDigest
                ? VESK_RESULT_OK
                : VESK_RESULT_INVALID_STATE;
        }
        // Must stay ahead of install, because the comparison needs the live game as it was when
        // the event was raised.
        const VeskResult proven = sameAsFresh(*handle, generation, sequence, image, save);
        if (proven != VESK_RESULT_OK) {
            return proven;
        }
        const auto game = static_cast<RunRulesGame>(baselineField<std::uint32_t>(image, checkpointGameKind));
        // The image has the counter from before the save and the offered save is the next one, so
        // a counter of 7 in the image means sections numbered 8.
        const std::uint32_t counter = baselineField<std::uint32_t>(image, checkpointSaveCounter) + 1;
        std::uint32_t block1Word = 0;
        // liveCanTake fills block1Word, which install then writes. The left-to-right order of ||
        // guarantees that nothing is installed before the checks have passed.
        if (!liveCanTake(*handle, game, save, counter, block1Word)
            || !install(*handle, game, image, save, block1Word)) {
            return VESK_RESULT_INVALID_STATE;
        }
        recordInstalledSave(*handle);
        // Remembered only after a complete install, so a call that failed is not taken for a
        // finished one when it is repeated.
        layer.baselineSequence = sequence;
        layer.baselineCheckpointDigest = imageDigest;
        layer.baselineSaveDigest = saveDigest;
        return VESK_RESULT_OK;
    } catch (const std::bad_alloc&) {
        // C callers get a result code here, because an exception must not leave an extern "C"
        // function.
        return VESK_RESULT_OUT_OF_MEMORY;
    }
}
