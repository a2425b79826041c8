/*
 * Checks that a checkpoint image can be taken of a queued event, read back, and refused when its
 * bytes or the game state are wrong. The fixture loads the test cartridge, hangs a run-rules layer
 * on it, lays out the overworld and queues one death; `copy` then asks for the image under the
 * layer's generation and the event's sequence number. An event can be acknowledged only after its
 * checkpoint has been copied, so the order of those calls matters. The tests that alter an image
 * work on copies of a good one and hand them to `infoAccepts`.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/VeskSaveCandidate.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/CheckpointTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace veskcore::testing {
namespace {

using CheckpointBytes = std::vector<std::uint8_t>;

// Offset of the saved map view in the image: 16-bit cells, 15 to a row, stored row by row from the
// player's cell.
constexpr std::size_t savedMapView = checkpointSaveBlock2 + 0x898;
// The window's cells start here. Its origin follows 544 bytes on, x at 191480 and y at 191482, and
// then the four-letter mark at 191484.
constexpr std::size_t windowCells = 190936;
const PokemonSpec fallenSpec { .personality = 0x51, .hp = 0 };

template <typename Value> Value imageValue(const CheckpointBytes& image, std::size_t offset)
{
    // Copied with memcpy because an offset need not suit the type's alignment. The caller must
    // leave sizeof(Value) bytes after the offset.
    Value value {};
    std::memcpy(&value, image.data() + offset, sizeof value);
    return value;
}

// The test cartridge known by its run-rules row, in a FireRed-shaped overworld with one death queued.
class NuzlockeCheckpoint : public ::testing::Test {
protected:
    // Runs before each test and again for each fault in the refusal test, so it builds the handle,
    // the layer and the sequence number afresh.
    void SetUp() override
    {
        // The static initializer runs once per process, so the row is added a single time however
        // often SetUp runs.
        static const bool registered = [] {
            addRunRulesRow(testcartridge::runRulesRowOf(cartridgeImage()));
            return true;
        }();
        (void)registered;
        handle = loadedHandle();
        layer = &hangRunRulesLayer(handle.get());
        VeskCore* core = handle.get();
        shapeFireRedOverworld(core);
        const PokemonRecord fallen = pokemonRecord(fallenSpec);
        // This record and the count at 0x02024029 are what the image's save-block copy must show
        // later, at +0x38 and +0x34.
        ASSERT_EQ(vesk_core_write_memory(core, 0x02024284, fallen.data(), fallen.size()), VESK_RESULT_OK);
        pokeGame<std::uint8_t>(core, 0x02024029, 1);
        ASSERT_NE(nuz_event(*core, VESK_NUZLOCKE_DEATH, 0, 0, &fallen), nullptr);
        // The number of the event just queued; copying and acknowledging both have to name it.
        sequence = layer->eventSequence;
    }

    void standAt(std::uint16_t x, std::uint16_t y) { standInOverworld(handle.get(), x, y); }

    VeskResult copy(CheckpointBytes& image, std::uint64_t forSequence)
    {
        // Filling the full size with 0xEE lets a test see that a refused copy left the buffer as
        // it was.
        image.assign(VESK_NUZLOCKE_CHECKPOINT_SIZE, 0xEE);
        std::uint64_t length = 0;
        return vesk_core_nuzlocke_copy_checkpoint(
            handle.get(), layer->generation, forSequence, image.data(), image.size(), &length);
    }

    CheckpointBytes taken()
    {
        CheckpointBytes image;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The image has
        // its full size even after a failure, so later reads stay inside it.
        EXPECT_EQ(copy(image, sequence), VESK_RESULT_OK);
        return image;
    }

    Handle handle;
    // Not owned here, and to be taken again when a test hangs another layer.
    NuzlockeLayer* layer = nullptr;
    std::uint64_t sequence = 0;
};

// Tells whether the info call takes the image, and checks on the way that a refusal clears the
// record. The record starts as 0xAA bytes, so zeros can only come from the call.
bool infoAccepts(const CheckpointBytes& image)
{
    std::array<std::uint8_t, VESK_NUZLOCKE_CHECKPOINT_INFO_SIZE> record {};
    record.fill(0xAA);
    const VeskResult result = vesk_core_nuzlocke_checkpoint_info(image.data(), image.size(), record.data());
    const bool zeroed
        = std::all_of(record.begin(), record.end(), [](std::uint8_t byte) { return byte == 0; });
    EXPECT_TRUE(result == VESK_RESULT_OK || zeroed) << "a refused image leaves a zeroed record";
    return result == VESK_RESULT_OK;
}

TEST_F(NuzlockeCheckpoint, ACopiedCheckpointHoldsTheEventTheSaveAndTheGameAsItsSaveRoutineWouldLeaveIt)
{
    // Too early, as no checkpoint has been copied for this event yet. The same call succeeds after
    // `taken`.
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), layer->generation, sequence), VESK_RESULT_INVALID_STATE);
    const CheckpointBytes image = taken();
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), layer->generation, sequence), VESK_RESULT_OK);

    std::array<std::uint8_t, VESK_NUZLOCKE_CHECKPOINT_INFO_SIZE> info {};
    ASSERT_EQ(vesk_core_nuzlocke_checkpoint_info(image.data(), image.size(), info.data()), VESK_RESULT_OK);
    std::uint32_t version = 0;
    std::memcpy(&version, info.data(), 4);
    EXPECT_EQ(version, 1U);
    // `imageValue` reads vectors, so the info record is turned into one first. Its offsets are not
    // those of the image: the event kind is at 40 here and at 20 there.
    EXPECT_EQ(imageValue<std::uint32_t>(CheckpointBytes(info.begin(), info.end()), 12), 41U); // save counter
    EXPECT_EQ(imageValue<std::uint64_t>(CheckpointBytes(info.begin(), info.end()), 24), sequence);
    EXPECT_EQ(imageValue<std::uint32_t>(CheckpointBytes(info.begin(), info.end()), 40),
        static_cast<std::uint32_t>(VESK_NUZLOCKE_DEATH));
    EXPECT_EQ(std::memcmp(info.data() + 116, image.data() + checkpointImageDigest, 20), 0);
    EXPECT_EQ(std::memcmp(info.data() + 260, image.data() + checkpointEventPokemon, 100), 0);

    std::vector<std::uint8_t> live(VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    std::vector<std::uint8_t> battery(VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    std::uint64_t length = 0;
    ASSERT_EQ(vesk_core_copy_save_candidate(handle.get(), live.data(), live.size(), &length), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_nuzlocke_checkpoint_battery(
                  image.data(), image.size(), battery.data(), battery.size(), &length),
        VESK_RESULT_OK);
    // The battery save unpacked from the image must match, byte for byte, the save candidate of
    // the running core.
    EXPECT_EQ(battery, live);

    // The party goes into the save-block copy with its count; the saved map view starts at the player.
    EXPECT_EQ(image[checkpointSaveBlock1 + 0x34], 1);
    EXPECT_EQ(
        std::memcmp(image.data() + checkpointSaveBlock1 + 0x38, pokemonRecord(fallenSpec).data(), 100), 0);
    // The window begins one cell to the left of the player and one above, so (10, 7) gives the
    // origin (9, 6).
    EXPECT_EQ(imageValue<std::uint16_t>(image, 191480), 9);
    EXPECT_EQ(imageValue<std::uint16_t>(image, 191482), 6);
    EXPECT_EQ(std::memcmp(image.data() + 191484, "VEW1", 4), 0);
    EXPECT_EQ(imageValue<std::uint16_t>(image, windowCells), cellAt(9, 6));
    EXPECT_EQ(imageValue<std::uint16_t>(image, savedMapView), cellAt(10, 7));
    // Row 13, column 14 of the view is its cell 13 * 15 + 14 = 209. Counted from the player at
    // (10, 7), that is map cell (24, 20).
    EXPECT_EQ(imageValue<std::uint16_t>(image, savedMapView + 2 * (13 * 15 + 14)), cellAt(24, 20));
}

TEST_F(NuzlockeCheckpoint, APlayerAtTheMapsEdgeGivesWindowOriginZeroAndAViewFromWindowColumnZero)
{
    // The origin cannot go to -1 and stays at 0, so the player stands in the window's first column
    // and row instead of the second. The view must still start at the player, which puts map cell
    // (14, 0) in its column 14.
    standAt(0, 0);
    const CheckpointBytes image = taken();
    EXPECT_EQ(imageValue<std::uint16_t>(image, 191480), 0);
    EXPECT_EQ(imageValue<std::uint16_t>(image, 191482), 0);
    EXPECT_EQ(imageValue<std::uint16_t>(image, savedMapView), cellAt(0, 0));
    EXPECT_EQ(imageValue<std::uint16_t>(image, savedMapView + 2 * 14), cellAt(14, 0));
}

TEST_F(NuzlockeCheckpoint, ACaughtEventOnLiquidCrystalKeepsTheStateAtTheCatchAndTheExtraArea)
{
    // Takes the place of the fixture's layer for this test; the overworld laid out by SetUp stays
    // in memory.
    layer = &hangRunRulesLayer(handle.get(), RunRulesGame::liquidCrystal);
    VeskCore* core = handle.get();
    const PokemonRecord wild = pokemonRecord({ .personality = 0xCAFE, .trainer = 0x1234, .species = 16 });
    // The layer's values from the moment of the catch. Game memory gets different ones below,
    // 0x11111111 and 7, so the image shows which of the two it was filled from.
    layer->caughtPokemon = wild;
    layer->randomStateAtCatch = 0x0BADCAFE;
    layer->liquidCrystalWordAtCatch = 1;
    pokeGame<std::uint32_t>(core, 0x03005000, 0x11111111); // the random state now
    pokeGame<std::uint32_t>(core, 0x02022000, 7); // the word now
    std::vector<std::uint8_t> area(3780);
    for (std::size_t i = 0; i < area.size(); ++i) {
        // Neighbouring bytes differ (1, 8, 15 and so on), so a copy shifted by one byte would not
        // match.
        area[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    ASSERT_EQ(vesk_core_write_memory(core, 0x0203D000, area.data(), area.size()), VESK_RESULT_OK);
    ASSERT_NE(nuz_event(*core, VESK_NUZLOCKE_CAUGHT, 0, 0, &wild), nullptr);
    // The caught event has a number of its own, and `taken` must ask for that one instead of the
    // death.
    sequence = layer->eventSequence;
    const CheckpointBytes image = taken();
    EXPECT_EQ(imageValue<std::uint32_t>(image, checkpointGameKind), 1U);
    EXPECT_EQ(imageValue<std::uint32_t>(image, checkpointRandomState), 0x0BADCAFEU);
    EXPECT_EQ(imageValue<std::uint32_t>(image, checkpointLiquidCrystalWord), 1U);
    EXPECT_EQ(std::memcmp(image.data() + checkpointCaughtPokemon, wild.data(), wild.size()), 0);
    EXPECT_EQ(std::memcmp(image.data() + checkpointLiquidCrystalArea, area.data(), area.size()), 0);
}

TEST_F(NuzlockeCheckpoint, AGameStateThatDoesNotPassIsRefusedAndTheEventStaysUnacknowledgeable)
{
    struct Fault {
        const char* name;
        std::function<void(VeskCore*)> apply;
    };
    // Each entry spoils one condition of a state that otherwise passes. Two of them sit just past
    // a limit: the last sector is 14 where 13 is allowed, and x is 26 where a view 15 cells wide
    // fits a grid of 40 up to x = 25 (25 + 14 = 39).
    const std::vector<Fault> faults {
        { "save block 2 at another offset",
            [](VeskCore* c) { pokeGame<std::uint32_t>(c, 0x0300500C, checkpointSaveBlock2At + 4); } },
        { "offset not a multiple of 4",
            [](VeskCore* c) {
                // Both blocks move to 10 bytes past their bases. They still agree with each other,
                // so just the multiple-of-4 rule is broken.
                pokeGame<std::uint32_t>(c, 0x03005008, checkpointSaveBlock1At + 2);
                pokeGame<std::uint32_t>(c, 0x0300500C, checkpointSaveBlock2At + 2);
            } },
        { "save in progress", [](VeskCore* c) { pokeGame<std::uint16_t>(c, 0x03007428, 1); } },
        { "last sector past 13", [](VeskCore* c) { pokeGame<std::uint16_t>(c, 0x03005380, 14); } },
        { "grid too large", [](VeskCore* c) { pokeGame<std::int32_t>(c, checkpointMapGrid + 4, 300); } },
        { "cells elsewhere",
            [](VeskCore* c) { pokeGame<std::uint32_t>(c, checkpointMapGrid + 8, 0x02000000); } },
        { "view past the grid", [](VeskCore* c) { pokeGame<std::uint16_t>(c, checkpointSaveBlock1At, 26); } },
        { "negative position",
            [](VeskCore* c) { pokeGame<std::int16_t>(c, checkpointSaveBlock1At + 2, -1); } },
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A fresh handle for each fault, so that one does not carry over into the next.
        SetUp();
        fault.apply(handle.get());
        CheckpointBytes image;
        // A refusal must leave the 0xEE bytes alone, and since nothing was copied the event still
        // cannot be acknowledged.
        EXPECT_EQ(copy(image, sequence), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(image, CheckpointBytes(VESK_NUZLOCKE_CHECKPOINT_SIZE, 0xEE));
        EXPECT_EQ(
            vesk_core_nuzlocke_ack(handle.get(), layer->generation, sequence), VESK_RESULT_INVALID_STATE);
    }
}

TEST_F(NuzlockeCheckpoint, ItsEntryChecksGiveTheirResultCodes)
{
    CheckpointBytes image;
    // No event has this number yet. The helper also gives `image` its full size, which the direct
    // calls below rely on.
    EXPECT_EQ(copy(image, sequence + 1), VESK_RESULT_INVALID_STATE);
    std::uint64_t length = 0;
    EXPECT_EQ(
        vesk_core_nuzlocke_copy_checkpoint(handle.get(), layer->generation, sequence, nullptr, 0, nullptr),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_nuzlocke_copy_checkpoint(
                  handle.get(), layer->generation + 1, sequence, image.data(), image.size(), &length),
        VESK_RESULT_INVALID_STATE);
    // A buffer one byte short is refused, and `length` then reports the size that is needed.
    EXPECT_EQ(vesk_core_nuzlocke_copy_checkpoint(
                  handle.get(), layer->generation, sequence, image.data(), image.size() - 1, &length),
        VESK_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, VESK_NUZLOCKE_CHECKPOINT_SIZE);
    // A save still being written to the cartridge cannot be proven.
    GBA& gba = board(*handle);
    // A pending `dust` event marks the cartridge write as unsettled. No frame runs in this test,
    // so it stays pending until it is descheduled, and the last copy can pass only after that.
    mTimingSchedule(&gba.timing, &gba.memory.savedata.dust, 100000);
    EXPECT_EQ(copy(image, sequence), VESK_RESULT_INVALID_STATE);
    mTimingDeschedule(&gba.timing, &gba.memory.savedata.dust);
    // None of the refusals above may have recorded a checkpoint for the event.
    EXPECT_EQ(layer->checkpointSequence, 0U);
    EXPECT_EQ(copy(image, sequence), VESK_RESULT_OK);
}

TEST_F(NuzlockeCheckpoint, AnImageChangedInAnyByteFailsValidation)
{
    const CheckpointBytes image = taken();
    ASSERT_TRUE(infoAccepts(image));
    // A single flipped bit at each of these offsets has to be noticed, whichever part of the image
    // it falls in.
    for (std::size_t offset : { 0UL, 20UL, 40UL, 62UL, 116UL, 140UL, 162UL, 300UL, 511UL, 4500UL, 30000UL,
             56000UL, 59700UL, 150000UL, 191000UL, 196607UL }) {
        CheckpointBytes changed = image;
        changed[offset] ^= 0x01;
        EXPECT_FALSE(infoAccepts(changed)) << "byte " << offset;
    }
    // A changed save image fails its own digest even when the whole image's is taken again.
    CheckpointBytes save = image;
    save[checkpointSaveImage + 7] ^= 0x40;
    CheckpointBytes resealedWhole = save;
    // The digest cannot include itself, so it is taken with its own 20 bytes set to zero and
    // written into them afterwards.
    std::fill_n(resealedWhole.begin() + checkpointImageDigest, 20, 0);
    const platform::Sha1Digest whole = platform::sha1(resealedWhole);
    std::copy(whole.begin(), whole.end(), resealedWhole.begin() + checkpointImageDigest);
    EXPECT_FALSE(infoAccepts(resealedWhole));
    // Starts at 1, so the 0 expected below must have been written by the refused call.
    std::uint64_t length = 1;
    EXPECT_EQ(vesk_core_nuzlocke_checkpoint_battery(save.data(), save.size(), nullptr, 0, &length),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(length, 0U);
}

TEST_F(NuzlockeCheckpoint, AResealedImageWhoseFieldsBreakTheLayoutStillFailsValidation)
{
    const CheckpointBytes image = taken();
    // Each changed image is sealed again, which makes its digests right, so just the checks on the
    // fields themselves are left to refuse it.
    struct Breach {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    };
    for (const Breach& breach :
        std::vector<Breach> { { "event kind 7", 20, 7 }, { "game kind 3", 16, 3 }, { "generation 0", 24, 0 },
            { "party count 7", 62, 7 }, { "wipe raised 2", 162, 2 }, { "delivered 2", 163, 2 },
            { "padding at 510", 510, 1 }, { "after save block 2", checkpointSaveBlock2 + 3876, 1 },
            { "after save block 1", checkpointSaveBlock1 + 15720, 1 },
            { "Liquid Crystal area on FireRed", checkpointLiquidCrystalArea, 1 },
            { "trailing zeros", checkpointTrailingZeros + 9, 1 },
            { "another cartridge", checkpointRomSHA1, 0x5A } }) {
        SCOPED_TRACE(breach.name);
        CheckpointBytes changed = image;
        // The generation is 8 bytes wide and is zero only when all of them are; the other breaches
        // need a single byte.
        std::fill_n(changed.begin() + static_cast<std::ptrdiff_t>(breach.offset),
            breach.offset == checkpointGeneration ? 8 : 1, breach.value);
        nuz_checkpoint_seal(
            std::span<std::uint8_t, checkpointImageSize>(changed.data(), checkpointImageSize));
        EXPECT_FALSE(infoAccepts(changed));
    }
    // Without this check, a seal that spoiled images would let the whole loop above pass.
    CheckpointBytes resealed = image;
    nuz_checkpoint_seal(std::span<std::uint8_t, checkpointImageSize>(resealed.data(), checkpointImageSize));
    EXPECT_TRUE(infoAccepts(resealed)) << "sealing an unchanged image keeps it valid";
    EXPECT_FALSE(infoAccepts(CheckpointBytes(image.begin(), image.end() - 1)));
}

} // namespace
} // namespace veskcore::testing
