/*
 * Builds a fixed-size checkpoint image for the oldest queued event and hands it to the caller. The
 * exported call checks the request, lets fillCheckpoint assemble the image in a private buffer,
 * seals it and only then writes to the caller's buffer. The contents come from three places: the
 * event record for what held when the event arose, the layer for values kept at a catch, and live
 * game memory for the rest. One failed check drops the whole image. Fields that do not apply are
 * left at zero, and the validity check insists on zeros in several of those gaps.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/VeskSaveCandidate.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/DeadList.hpp"

#include <cstring>
#include <new>
#include <vector>

namespace veskcore {

namespace {

constexpr std::size_t partyBytes = 600;
constexpr std::size_t objectEventBytes = 16 * 36;
constexpr std::size_t storageBytes = 33744;
constexpr std::size_t scriptContextBytes = 116;
constexpr std::size_t liquidCrystalAreaBytes = 3780;
constexpr std::uint32_t liquidCrystalArea = 0x0203D000;
constexpr std::uint32_t liquidCrystalWord = 0x02022000;
constexpr std::uint32_t wideBattleFlag = 0x400;
constexpr std::uint32_t maximumScriptDepth = 20;
// Limits each side and also the product: 128 × 80 = 10240 just fits. At two bytes a cell the grid
// copy stays within 20480 bytes.
constexpr std::int32_t largestMapGrid = 10240;
constexpr std::array<std::uint8_t, 4> windowTag { 'V', 'E', 'W', '1' };

// Offsets into a checkpoint image beyond those the readers share.
enum CheckpointTakeField : std::size_t {
    takeBattleFlags = 48,
    takeSourceScript = 52,
    takeSourceObject = 56,
    takeSourceKind = 58,
    takeSourceMapGroup = 59,
    takeSourceMapNumber = 60,
    takeArea = 61,
    takeOutcome = 63,
    takeLastSector = 160,
    takeCaughtAddress = 172,
    takeClockPresent = 180,
    takeClockOffset = 184,
    takeClockControl = 192,
    // The record ends at 508, where the enemy word follows; bytes 510 and 511 stay zero because
    // paddingIsZero tests them.
    takeEnemyPokemon = 408,
    takeEnemyWord = 508,
    takeObjectEvents = 59116,
    takeScriptContext = 190764,
    // Up to the window cells there is room for 56 bytes, the larger of the two scriptVariablesSize
    // values. Emerald fills 52 and leaves four at zero.
    takeScriptVariables = 190880,
    // 16 × 17 cells of two bytes take 544 bytes, which ends exactly at takeWindowX.
    takeWindowCells = 190936,
    takeWindowX = 191480,
    takeWindowY = 191482,
    takeWindowTag = 191484,
};

// Offsets of the native event record that a checkpoint copies.
enum CheckpointEventField : std::size_t {
    // Generation, sequence and battle serial are three 64-bit values in a row, so a single 24-byte
    // copy from here reaches up to the battle flags.
    fromGeneration = 0,
    fromBattleFlags = 24,
    fromKind = 28,
    fromArea = 32,
    fromPartyCount = 34,
    fromOutcome = 35,
    fromSourceScript = 36,
    fromSourceObject = 40,
    fromSourceKind = 42,
    fromPokemon = 46,
    fromParty = 146,
};

template <typename Value> void putImageField(std::uint8_t* image, std::size_t offset, Value value)
{
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        // Low byte first on any host: 0x12345678 is stored as 78 56 34 12. Widening to 64 bits
        // first keeps the shift defined for every width and preserves the bit pattern of a
        // negative clock offset.
        image[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
}

template <typename Value> Value bytesField(const std::uint8_t* bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        // Each byte is widened before the shift, since shifting a plain int by 32 or more is
        // undefined. The final cast restores the sign: FF FF read as int16 gives -1.
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    }
    return static_cast<Value>(value);
}

bool readInto(VeskCore& handle, std::uint32_t address, std::uint8_t* destination, std::size_t size)
{
    return vesk_core_read_memory(&handle, address, destination, size) == VESK_RESULT_OK;
}

template <typename Value> bool readGameMemory(VeskCore& handle, std::uint32_t address, Value& value)
{
    std::array<std::uint8_t, sizeof(Value)> bytes {};
    if (!readInto(handle, address, bytes.data(), bytes.size())) {
        return false;
    }
    // On a failed read the caller's value is left as it was.
    value = bytesField<Value>(bytes.data(), 0);
    return true;
}

// The save blocks at their base plus one shared random offset (a multiple of 4, at most 124).
bool saveBlocksSound(VeskCore& handle, const CheckpointAddresses& addresses, std::uint32_t& saveBlock1,
    std::uint32_t& saveBlock2, std::uint32_t& storage)
{
    // The lower bound is checked here so that the subtraction below cannot wrap.
    if (!readGameMemory(handle, addresses.saveBlock1Pointer, saveBlock1)
        || !readGameMemory(handle, addresses.saveBlock2Pointer, saveBlock2)
        || saveBlock1 < addresses.saveBlock1Base) {
        return false;
    }
    const std::uint32_t offset = saveBlock1 - addresses.saveBlock1Base;
    // Both blocks must have moved by the same amount. In FireRed a save block 1 at 0x02025550 is
    // 0x24 = 36 past its base, so save block 2 has to be at 0x02024588 + 36 = 0x020245AC. A pair
    // that disagrees is turned down.
    return offset <= 124 && offset % 4 == 0 && saveBlock2 == addresses.saveBlock2Base + offset
        && nuz_storage_pointer(handle, storage);
}

// Copies the map window around the player (16 × 17 cells from one left of and above the player) and fills
// the saved map view of the save-block copy from it. False when the grid or the position is not sound.
bool copyMapWindow(VeskCore& handle, const CheckpointAddresses& addresses, std::uint8_t* image)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t cells = 0;
    // Each side is capped before the two are multiplied, so the product cannot overflow 32 bits.
    // The cell pointer must also be the expected buffer, or the sizes would describe some other
    // memory.
    if (!readGameMemory(handle, addresses.mapGrid, width)
        || !readGameMemory(handle, addresses.mapGrid + 4, height)
        || !readGameMemory(handle, addresses.mapGrid + 8, cells) || width < 1 || height < 1
        || width > largestMapGrid || height > largestMapGrid || width * height > largestMapGrid
        || cells != addresses.mapCells) {
        return false;
    }
    // The position comes from the save block 1 copy in the image, not from the game, so that copy
    // has to be made before this function is called.
    const auto x = static_cast<std::int32_t>(bytesField<std::int16_t>(image, checkpointSaveBlock1));
    const auto y = static_cast<std::int32_t>(bytesField<std::int16_t>(image, checkpointSaveBlock1 + 2));
    // The saved view must fit in the grid completely; the larger window may reach past its edge.
    if (x < 0 || y < 0 || x + static_cast<std::int32_t>(viewColumns) > width
        || y + static_cast<std::int32_t>(viewRows) > height) {
        return false;
    }
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(width * height) * 2);
    if (!readInto(handle, cells, grid.data(), grid.size())) {
        return false;
    }
    // The window starts one cell before the position but never below 0: x = 5 gives 4, x = 0 gives
    // 0.
    const std::int32_t x0 = x > 0 ? x - 1 : 0;
    const std::int32_t y0 = y > 0 ? y - 1 : 0;
    putImageField<std::uint16_t>(image, takeWindowX, static_cast<std::uint16_t>(x0));
    putImageField<std::uint16_t>(image, takeWindowY, static_cast<std::uint16_t>(y0));
    std::memcpy(image + takeWindowTag, windowTag.data(), windowTag.size());
    for (std::size_t row = 0; row < windowRows; ++row) {
        for (std::size_t column = 0; column < windowColumns; ++column) {
            const std::int32_t gridX = x0 + static_cast<std::int32_t>(column);
            const std::int32_t gridY = y0 + static_cast<std::int32_t>(row);
            // Cells beyond the grid's right or lower edge keep the zeros of the fresh image.
            if (gridX < width && gridY < height) {
                std::memcpy(image + takeWindowCells + (row * windowColumns + column) * 2,
                    grid.data() + static_cast<std::size_t>(gridY * width + gridX) * 2, 2);
            }
        }
    }
    // The games keep the saved view in different blocks: Emerald in save block 1, the others in
    // save block 2.
    std::uint8_t* view = image + (addresses.viewInBlock1 ? checkpointSaveBlock1 : checkpointSaveBlock2)
        + addresses.viewInBlock;
    const auto viewX = static_cast<std::size_t>(x - x0);
    const auto viewY = static_cast<std::size_t>(y - y0);
    for (std::size_t row = 0; row < viewRows; ++row) {
        // The view begins 0 or 1 cells into the window. With viewX and viewY both 1, view row 2 is
        // taken from window cell 3 × 16 + 1 = 49.
        std::memcpy(view + row * viewColumns * 2,
            image + takeWindowCells + ((viewY + row) * windowColumns + viewX) * 2, viewColumns * 2);
    }
    return true;
}

// Steps 1 to 9 of taking a checkpoint into a zeroed image; false when the game state does not pass.
bool fillCheckpoint(VeskCore& handle, const NuzlockeLayer& layer, std::uint8_t* image)
{
    const CheckpointAddresses& addresses = checkpointAddresses(layer.game);
    const RunRulesAddresses& game = runRulesAddresses(layer.game);
    std::uint32_t saveBlock1 = 0;
    std::uint32_t saveBlock2 = 0;
    std::uint32_t storage = 0;
    std::uint32_t saveCounter = 0;
    std::uint32_t randomState = 0;
    std::uint16_t idle = 1;
    std::uint16_t lastSector = 0;
    // These reads all happen before the image is touched. An idle value other than 0 means the
    // game is busy and refuses the checkpoint, as does a last sector outside 0 to 13.
    if (!saveBlocksSound(handle, addresses, saveBlock1, saveBlock2, storage)
        || !readGameMemory(handle, addresses.saveCounter, saveCounter)
        || !readGameMemory(handle, game.randomState, randomState)
        || !readGameMemory(handle, addresses.idleCheck, idle)
        || !readGameMemory(handle, addresses.lastSector, lastSector) || idle != 0 || lastSector > 13) {
        return false;
    }
    const NativeEventRecord& event = layer.oldestEvent();
    const auto kind = bytesField<std::uint32_t>(event.data(), fromKind);
    const auto battleFlags = bytesField<std::uint32_t>(event.data(), fromBattleFlags);
    const bool caught = kind == VESK_NUZLOCKE_CAUGHT;
    const bool liquidCrystal = layer.game == RunRulesGame::liquidCrystal;
    std::uint32_t word = 0;
    // A catch already has its own copy of this word in the layer, so the live one is read only for
    // other events.
    if (liquidCrystal && !caught && !readGameMemory(handle, liquidCrystalWord, word)) {
        return false;
    }
    std::memcpy(image, "VNUZCP01", 8);
    putImageField<std::uint32_t>(image, checkpointVersion, 1);
    putImageField<std::uint32_t>(image, checkpointSizeField, checkpointImageSize);
    putImageField<std::uint32_t>(image, checkpointGameKind, static_cast<std::uint32_t>(layer.game));
    putImageField<std::uint32_t>(image, checkpointEventKind, kind);
    std::memcpy(image + checkpointGeneration, event.data() + fromGeneration, 24); // and sequence, serial
    putImageField<std::uint32_t>(image, takeBattleFlags, battleFlags);
    std::memcpy(image + takeSourceScript, event.data() + fromSourceScript, 4);
    std::memcpy(image + takeSourceObject, event.data() + fromSourceObject, 2);
    std::memcpy(image + takeSourceKind, event.data() + fromSourceKind, 3); // kind, map group, map number
    image[takeArea] = event[fromArea];
    image[checkpointPartyCount] = event[fromPartyCount];
    image[takeOutcome] = event[fromOutcome];
    std::memcpy(image + checkpointRomSHA1, handle.rom_sha1.data(), handle.rom_sha1.size());
    std::memcpy(image + checkpointSeed, handle.randomizer.seed.data(), handle.randomizer.seed.size());
    putImageField<std::uint32_t>(image, checkpointSaveCounter, saveCounter);
    putImageField<std::uint16_t>(image, takeLastSector, lastSector);
    image[checkpointWipeRaised] = layer.wipeRaised;
    image[checkpointDelivered] = layer.delivered;
    // By the time a catch event is collected the game may have drawn more random numbers; the
    // value kept by caught belongs to the moment of the catch.
    putImageField<std::uint32_t>(
        image, checkpointRandomState, caught ? layer.randomStateAtCatch : randomState);
    if (liquidCrystal) {
        putImageField<std::uint32_t>(
            image, checkpointLiquidCrystalWord, caught ? layer.liquidCrystalWordAtCatch : word);
    }
    putImageField<std::uint32_t>(image, takeCaughtAddress, layer.caughtAddress);
    putImageField<std::uint32_t>(image, checkpointSaveImageSizeField, checkpointSaveImageSize);
    putImageField<std::uint16_t>(image, checkpointDeliveredSlot, layer.deliveredSlot);
    std::memcpy(image + checkpointCaughtPokemon, layer.caughtPokemon.data(), pokemonRecordSize);
    std::memcpy(image + checkpointEventPokemon, event.data() + fromPokemon, pokemonRecordSize);

    // Only source kind 1 has a script to go on with. The pointer at offset 8 of the script context
    // must still be the source script noted at battleStart, otherwise the context belongs to
    // another script. The first byte is the stack depth, at most 20.
    if (image[takeSourceKind] == 1) {
        if (!readInto(handle, addresses.scriptContext, image + takeScriptContext, scriptContextBytes)
            || !readInto(
                handle, addresses.scriptVariables, image + takeScriptVariables, addresses.scriptVariablesSize)
            || bytesField<std::uint32_t>(image, takeScriptContext + 8)
                != bytesField<std::uint32_t>(image, takeSourceScript)
            || image[takeScriptContext] > maximumScriptDepth) {
            return false;
        }
    }
    // The same flag makes battleStart choose source kind 2 for an ordinary callback. In battles
    // without it, both enemy fields stay zero.
    if ((battleFlags & wideBattleFlag) != 0
        && (!readInto(handle, game.enemyParty, image + takeEnemyPokemon, pokemonRecordSize)
            || !readInto(handle, addresses.enemyWord, image + takeEnemyWord, 2))) {
        return false;
    }
    // copyMapWindow must stay last in this chain: it reads the position from the copied save block
    // 1 and writes the view into a copied block, which a later block copy would overwrite.
    if (!readInto(handle, saveBlock2, image + checkpointSaveBlock2, addresses.saveBlock2Size)
        || !readInto(handle, saveBlock1, image + checkpointSaveBlock1, addresses.saveBlock1Size)
        || !readInto(handle, storage, image + checkpointStorage, storageBytes)
        || !readInto(handle, addresses.objectEvents, image + takeObjectEvents, objectEventBytes)
        || (liquidCrystal
            && !readInto(
                handle, liquidCrystalArea, image + checkpointLiquidCrystalArea, liquidCrystalAreaBytes))
        || !copyMapWindow(handle, addresses, image)) {
        return false;
    }
    // The save-block copy as the game's save routine would leave it.
    std::memcpy(image + checkpointParty, event.data() + fromParty, partyBytes);
    // The party is the event's, not the live one, so it agrees with what the event reports. In a
    // wipe event, for instance, hpStore has already cleared the HP of the last Pokémon to faint.
    std::uint8_t* block1 = image + checkpointSaveBlock1;
    block1[addresses.partyCountInBlock] = event[fromPartyCount];
    std::memcpy(block1 + addresses.partyInBlock, event.data() + fromParty, partyBytes);
    std::memcpy(block1 + addresses.objectEventsInBlock, image + takeObjectEvents, objectEventBytes);

    std::uint64_t saveLength = 0;
    // A save of another length is refused even when the copy succeeds, because the image has one
    // fixed slot for it.
    if (vesk_core_copy_save_candidate(
            &handle, image + checkpointSaveImage, checkpointSaveImageSize, &saveLength)
            != VESK_RESULT_OK
        || saveLength != checkpointSaveImageSize) {
        return false;
    }
    VeskRTCState clock {};
    // The clock is optional: without one the presence byte stays 0 and the checkpoint still
    // succeeds.
    if (vesk_core_copy_rtc(&handle, &clock) == VESK_RESULT_OK) {
        image[takeClockPresent] = 1;
        putImageField<std::int64_t>(image, takeClockOffset, clock.offset_seconds);
        image[takeClockControl] = clock.control;
    }
    return true;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_nuzlocke_copy_checkpoint(VeskCore* handle, uint64_t generation,
    uint64_t sequence, uint8_t* buffer, uint64_t capacity, uint64_t* length)
{
    if (!length) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *length = 0;
    NuzlockeLayer* layer = handle ? handle->nuzlocke.get() : nullptr;
    // The order matters: the pointers are tested before use, and oldestEvent is read only when an
    // event is queued. A game kind above 2 is refused because checkpointAddresses would answer it
    // with FireRed's addresses. Generation and sequence must name the oldest event, so a request
    // for one already gone is refused.
    if (!layer || !handle->loaded || layer->failed || static_cast<std::uint32_t>(layer->game) > 2
        || layer->queuedEvents == 0 || layer->generation != generation
        || bytesField<std::uint64_t>(layer->oldestEvent().data(), fromGeneration) != generation
        || bytesField<std::uint64_t>(layer->oldestEvent().data(), 8) != sequence || flashBusy(*handle)) {
        return VESK_RESULT_INVALID_STATE;
    }
    *length = checkpointImageSize;
    // The needed size is already in *length, so a call with a null buffer asks for the size,
    // provided the state checks above pass.
    if (!buffer || capacity < checkpointImageSize) {
        return VESK_RESULT_BUFFER_TOO_SMALL;
    }
    std::vector<std::uint8_t> image;
    try {
        // resize fills the buffer with zeros, which fillCheckpoint relies on for each field it
        // skips.
        image.resize(checkpointImageSize);
    } catch (const std::bad_alloc&) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    if (!fillCheckpoint(*handle, *layer, image.data())) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Sealing has to follow the last change to the image, since a digest covers all of it.
    nuz_checkpoint_seal(std::span<std::uint8_t, checkpointImageSize>(image.data(), checkpointImageSize));
    std::memcpy(buffer, image.data(), checkpointImageSize);
    // Set only once the caller holds the finished image, so a failed attempt leaves the earlier
    // value in place.
    layer->checkpointSequence = sequence;
    return VESK_RESULT_OK;
}
