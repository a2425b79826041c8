/*
 * Drives a handle through create, configure, load, run, reset and destroy, and pins the result
 * code of each misuse along the way. Options come before the load, frames after it, and a reset
 * opens a new generation that later policy calls have to name. Loads are tested in two forms: one
 * takes plain ROM and save bytes, the other a shared image with a release callback, where the
 * tests count who lets go of the memory and when. Several tests read the handle's internal fields
 * directly to show that a refused call left no half-done state behind.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/SaveFile.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace veskcore::testing {
namespace {

// Takes the ROM by value, so the shared cartridge image behind cartridgeImage() is not altered.
// Growing fills the new bytes with zero.
std::vector<std::uint8_t> resized(std::vector<std::uint8_t> rom, std::size_t size)
{
    rom.resize(size);
    return rom;
}

// A cartridge whose first instructions jump to an address where nothing is mapped.
std::vector<std::uint8_t> crashingRom()
{
    // 0x100 bytes are above the 192-byte minimum for a load and leave room for the jump at 0xC0.
    std::vector<std::uint8_t> rom = resized(cartridgeImage(), 0x100);
    // The branch offset is 0x2E words, or 0xB8 bytes, counted from the instruction's address plus
    // 8: 0x08000000 + 8 + 0xB8 = 0x080000C0. The rest of the header keeps the built cartridge's
    // bytes, so the image still loads.
    const std::uint32_t words[] = {
        0xEA00002E, // b 0x080000C0
    };
    std::memcpy(rom.data(), words, sizeof words);
    // The program counter reads 8 ahead, so pc - 4 at 0xC0 is 0xC4, the word right after the
    // instruction.
    const std::uint32_t jump[] = { 0xE51FF004, 0x0F000000 }; // ldr pc, [pc, #-4]; .word 0x0F000000
    std::memcpy(rom.data() + 0xC0, jump, sizeof jump);
    return rom;
}

TEST(BridgeResultText, EveryCodeHasItsFixedText)
{
    const std::pair<VeskResult, std::string> table[] = {
        { 0, "OK" },
        { 1, "Invalid argument" },
        { 2, "Invalid state" },
        { 3, "Out of memory" },
        { 4, "Load failed" },
        { 5, "No frame available" },
        { 6, "Buffer too small" },
        { 7, "Emulator stopped unexpectedly" },
        { 8, "Unknown error" },
        { 9, "Unknown error" },
        { -1, "Unknown error" },
    };
    // The expected text is a std::string, so the contents are compared and not the pointers. Codes
    // outside the known range, such as 9 and -1, fall back to the text of code 8.
    for (const auto& [code, text] : table) {
        EXPECT_EQ(vesk_result_string(code), text) << code;
    }
}

TEST(BridgeLifecycle, DestroyIgnoresNullAndClearsTheCallersPointer)
{
    // Destroy takes the address of the caller's pointer. Both a null address and a null pointer
    // behind it are accepted, and a destroyed handle's pointer is set to null, so a repeated
    // destroy through it does nothing.
    vesk_core_destroy(nullptr);
    VeskCore* none = nullptr;
    vesk_core_destroy(&none);
    VeskCore* handle = vesk_core_create();
    ASSERT_NE(handle, nullptr);
    vesk_core_destroy(&handle);
    EXPECT_EQ(handle, nullptr);
}

// Whether a save pointer is passed is kept apart from the save size, so that a row can describe a
// pointer without a size and a size without a pointer.
struct LoadCase {
    const char* name;
    std::size_t romSize; // 0: the cartridge as built
    std::size_t saveSize;
    bool saveBytes;
    VeskResult expected;
};

class BridgeLoadArguments : public ::testing::TestWithParam<LoadCase> { };

TEST_P(BridgeLoadArguments, AreCheckedBeforeAnythingIsLoaded)
{
    const LoadCase& c = GetParam();
    const std::vector<std::uint8_t> rom = c.romSize ? resized(cartridgeImage(), c.romSize) : cartridgeImage();
    // At least one byte, because data() of an empty vector may be null and the case with a pointer
    // but no size needs a real pointer.
    const std::vector<std::uint8_t> save(std::max<std::size_t>(c.saveSize, 1), 0xFF);
    Handle handle = createHandle();
    const std::uint8_t* saveBytes = c.saveBytes ? save.data() : nullptr;
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), saveBytes, c.saveSize), c.expected);
    // The loaded field has to agree with the result, so a refused argument may not leave the
    // handle marked as loaded.
    EXPECT_EQ(handle->loaded, c.expected == VESK_RESULT_OK);
}

// The ROM rows sit on both sides of each limit: 191 and 192 bytes below, 33554432 and 33554433
// above. A save is either absent, with null pointer and size 0, or has one of the accepted sizes;
// 1024 lies between two of those and is refused. The names become parts of test names, so they
// hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, BridgeLoadArguments,
    ::testing::Values(LoadCase { "RomOf191Bytes", 191, 0, false, VESK_RESULT_INVALID_ARGUMENT },
        LoadCase { "RomOf192Bytes", 192, 0, false, VESK_RESULT_OK },
        LoadCase { "RomOf32MiB", 33554432, 0, false, VESK_RESULT_OK },
        LoadCase { "RomOver32MiB", 33554433, 0, false, VESK_RESULT_INVALID_ARGUMENT },
        LoadCase { "SaveOf1024Bytes", 0, 1024, true, VESK_RESULT_INVALID_ARGUMENT },
        LoadCase { "SavePointerWithoutSize", 0, 0, true, VESK_RESULT_INVALID_ARGUMENT },
        LoadCase { "SaveSizeWithoutPointer", 0, 131072, false, VESK_RESULT_INVALID_ARGUMENT },
        LoadCase { "NoSave", 0, 0, false, VESK_RESULT_OK },
        LoadCase { "SaveOf512Bytes", 0, 512, true, VESK_RESULT_OK },
        LoadCase { "SaveOf8KiB", 0, 8192, true, VESK_RESULT_OK },
        LoadCase { "SaveOf32KiB", 0, 32768, true, VESK_RESULT_OK },
        LoadCase { "SaveOf64KiB", 0, 65536, true, VESK_RESULT_OK },
        LoadCase { "SaveOf128KiB", 0, 131072, true, VESK_RESULT_OK }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeLifecycle, NullPointersAndMissingCartridgeAreRefused)
{
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    EXPECT_EQ(vesk_core_load(nullptr, rom.data(), rom.size(), nullptr, 0), VESK_RESULT_INVALID_ARGUMENT);
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_load(handle.get(), nullptr, rom.size(), nullptr, 0), VESK_RESULT_INVALID_ARGUMENT);
    // Reset and run_frame treat a null handle like an empty one and report an invalid state, while
    // load and the frame calls report an invalid argument.
    EXPECT_EQ(vesk_core_reset(nullptr), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_run_frame(nullptr), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE);
    VeskFramePacket* packet = new VeskFramePacket;
    EXPECT_EQ(vesk_core_copy_frame(nullptr, packet), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_copy_frame(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    // The pointers are valid here, so what is missing is a frame. The argument check comes first,
    // as the null cases above show.
    EXPECT_EQ(vesk_core_copy_frame(handle.get(), packet), VESK_RESULT_NO_FRAME);
    delete packet;
    const VeskFramePacket* borrowed = nullptr;
    EXPECT_EQ(vesk_core_borrow_frame(nullptr, &borrowed), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_borrow_frame(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_borrow_frame(handle.get(), &borrowed), VESK_RESULT_NO_FRAME);
    // A refused borrow leaves the caller's pointer at null.
    EXPECT_EQ(borrowed, nullptr);
}

TEST(BridgeLifecycle, ASaveSmallerThanTheGamesSaveTypeGrowsToIt)
{
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    // 8 KiB is an accepted save size but less than the cartridge's own save type needs.
    const std::vector<std::uint8_t> save(8192, 0xFF);
    Handle handle = createHandle();
    ASSERT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), save.data(), save.size()), VESK_RESULT_OK);
    runFrames(handle.get(), 2);
    ASSERT_EQ(vesk_core_set_keys(handle.get(), cartridge::keyStart), VESK_RESULT_OK);
    // Start is held until the cartridge counts a written save. The limit of 600 frames turns a
    // save that does not happen into a failed check instead of an endless loop.
    for (int i = 0; i < 600 && readWord(handle.get(), cartridge::savesWrittenAddress) == 0; ++i) {
        runFrames(handle.get(), 1);
    }
    EXPECT_EQ(readWord(handle.get(), cartridge::savesWrittenAddress), 1u);
}

// The library maps a save file at the size of the game's save type and writes through that mapping:
// a file must grow in place before it maps more than it holds, or the library writes past its bytes.
TEST(BridgeSaveFile, GrowsInPlaceAndNeverMapsMoreThanItHolds)
{
    const std::vector<std::uint8_t> given(8192, 0xAB);
    VFile* file = openSaveFile(given);
    ASSERT_NE(file, nullptr);
    auto* bytes = static_cast<std::uint8_t*>(file->map(file, given.size(), MAP_WRITE));
    ASSERT_NE(bytes, nullptr);
    // A request for more than the file holds gives null. A mapping of 131072 bytes over 8192 would
    // let the library write past the buffer.
    EXPECT_EQ(file->map(file, 131072, MAP_WRITE), nullptr);
    file->truncate(file, 131072);
    EXPECT_EQ(file->size(file), 131072);
    // The address has to survive the growth, because the library may still hold the earlier
    // mapping. A buffer that moved would leave that pointer dangling.
    EXPECT_EQ(file->map(file, 131072, MAP_WRITE), bytes);
    EXPECT_TRUE(std::all_of(bytes, bytes + given.size(), [](std::uint8_t b) { return b == 0xAB; }));
    // Grown bytes are zero, not the 0xFF the load tests use for an empty save.
    EXPECT_TRUE(std::all_of(bytes + given.size(), bytes + 131072, [](std::uint8_t b) { return b == 0; }));
    const std::uint8_t clockBlock[16] {};
    // Writing 16 bytes at the end pushes the file past the mapped 131072. Even this append must
    // not move the buffer.
    EXPECT_EQ(file->seek(file, 0, SEEK_END), 131072);
    EXPECT_EQ(file->write(file, clockBlock, sizeof clockBlock), 16);
    EXPECT_EQ(file->map(file, 131072, MAP_WRITE), bytes);
    file->close(file);
}

TEST(BridgeLifecycle, BytesThatAreNoCartridgeFailAndLeaveTheHandleLoadable)
{
    Handle handle = createHandle();
    // 4096 bytes pass the size check, so the failure comes from the content and is reported as
    // LOAD_FAILED instead of an invalid argument.
    const std::vector<std::uint8_t> junk(4096, 0x5A);
    EXPECT_EQ(vesk_core_load(handle.get(), junk.data(), junk.size(), nullptr, 0), VESK_RESULT_LOAD_FAILED);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE);
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    // The failed attempt must release whatever it set up, or this load on the same handle would be
    // refused as a second one.
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
}

TEST(BridgeLifecycle, ASecondLoadIsRefusedAfterClearingThePolicies)
{
    Handle handle = loadedHandle();
    // Two pending controls are planted by hand, so that their cancelling can be seen after the
    // refused load.
    handle->policies.battleControls[1].phase = controlPending;
    handle->policies.nextWild.phase = controlPending;
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_INVALID_STATE);
    // The refusal is not free of effects: pending policies are cancelled although the running game
    // stays and can still be stepped.
    EXPECT_EQ(handle->policies.battleControls[1].phase, controlCancelled);
    EXPECT_EQ(handle->policies.nextWild.phase, controlCancelled);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
}

TEST(BridgeLifecycle, LoadOptionsAreRefusedOnceLoaded)
{
    const std::uint8_t seed[32] {};
    Handle handle = createHandle();
    // The difficulty value and the seed length are checked on an empty handle first: 2 and 31
    // bytes are refused, 1 and 32 bytes accepted.
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(handle.get(), 2), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(handle.get(), 1), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_configure_randomizer(handle.get(), seed, 31), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_configure_randomizer(handle.get(), seed, 32), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(nullptr, 1), VESK_RESULT_INVALID_ARGUMENT);
    Handle loaded = loadedHandle();
    // These arguments are in order, so the refusal comes from the loaded state alone.
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(loaded.get(), 0), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_configure_randomizer(loaded.get(), seed, 32), VESK_RESULT_INVALID_STATE);
}

TEST(BridgeLifecycle, ASeedNoRandomizerCanApplyFailsTheLoad)
{
    std::uint8_t seed[32] {};
    // With this seed configured, the load fails for a cartridge that loads without it. The
    // configure call itself succeeds, so the error surfaces at the load.
    seed[5] = 1;
    Handle handle = createHandle();
    ASSERT_EQ(vesk_core_configure_randomizer(handle.get(), seed, sizeof seed), VESK_RESULT_OK);
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_LOAD_FAILED);
    EXPECT_EQ(handle->loaded, 0);
    // The SHA-1 is marked invalid too, so nothing later can look up a row for a cartridge that was
    // not loaded.
    EXPECT_EQ(handle->rom_sha1_valid, 0);
}

TEST(BridgeLifecycle, EachResetStartsANewGenerationThatPolicyTokensMustName)
{
    Handle handle = loadedHandle();
    VeskFramePacket* packet = new VeskFramePacket;
    // A loaded game has no frame to copy until one has run.
    EXPECT_EQ(vesk_core_copy_frame(handle.get(), packet), VESK_RESULT_NO_FRAME);
    runFrames(handle.get(), 1);
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), packet), VESK_RESULT_OK);
    EXPECT_EQ(packet->generation, 1u);
    EXPECT_EQ(packet->sequence, 1u);

    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    // The old frame is gone after the reset. The sequence then counts from the start again, so two
    // frames give sequence 2 in generation 2, not 3.
    EXPECT_EQ(vesk_core_copy_frame(handle.get(), packet), VESK_RESULT_NO_FRAME);
    runFrames(handle.get(), 2);
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), packet), VESK_RESULT_OK);
    EXPECT_EQ(packet->generation, 2u);
    EXPECT_EQ(packet->sequence, 2u);
    // Generation 1 ended with the reset, so the first call is stale. The second names the current
    // generation 2 but is still refused for its other argument, which has to be 0 here.
    EXPECT_EQ(vesk_core_clear_battle_admin(handle.get(), 0, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_clear_battle_admin(handle.get(), 2, 2), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_clear_battle_admin(handle.get(), 0, 2), VESK_RESULT_OK);
    delete packet;
}

TEST(BridgeLifecycle, ResetWhileTheNuzlockeLayerWaitsChangesNothing)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 3);
    // The layer has to hang before the event is raised, so that the event stays queued and the
    // reset finds work that is still waiting.
    hangRunRulesLayer(handle.get());
    nuz_event(*handle, VESK_NUZLOCKE_ENCOUNTER_END, 0, noPartySlot, nullptr);
    ASSERT_EQ(handle->nuzlocke->queuedEvents, 1u);
    EXPECT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_INVALID_STATE);
    // Generation 1 and sequence 3 are the values from before the reset: the refusal comes before
    // any counter or policy is touched.
    EXPECT_EQ(handle->packet.generation, 1u);
    EXPECT_EQ(handle->packet.sequence, 3u);
    EXPECT_NE(handle->nuzlocke, nullptr);
}

TEST(BridgeLifecycle, ACrashedMachineRefusesFramesUntilReset)
{
    const std::vector<std::uint8_t> rom = crashingRom();
    Handle handle = createHandle();
    // The load succeeds because the bad jump is reached when the first frame executes.
    ASSERT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_CRASHED);
    // The crash is remembered, so a second call reports it again. Clearing the flag takes a reset.
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_CRASHED);
    EXPECT_STREQ(vesk_result_string(vesk_core_run_frame(handle.get())), "Emulator stopped unexpectedly");
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(handle->crashed, 0);
}

// Counts how often the core let go of a shared image.
struct SharedImage {
    std::vector<std::uint8_t> bytes;
    int releases = 0;

    // Static, so that it fits the plain callback with one pointer; the image itself travels as
    // that pointer.
    static void release(void* image) { ++static_cast<SharedImage*>(image)->releases; }
};

struct SharedLoadCase {
    const char* name;
    std::size_t romSize; // 0: the cartridge as built (512 KiB)
    std::size_t saveSize;
    VeskResult expected;
    bool readInPlace;
};

class BridgeSharedLoad : public ::testing::TestWithParam<SharedLoadCase> { };

// A shared image is read in place only where the core needs no padding past it, and is released exactly
// once: at once when the core copies it or refuses the load, else when the handle is destroyed.
TEST_P(BridgeSharedLoad, ReadsTheImageInPlaceOrCopiesItAndReleasesItOnce)
{
    const SharedLoadCase& c = GetParam();
    // Declared before the handle and therefore destroyed after it, which matters when the core
    // reads these bytes in place.
    SharedImage image { c.romSize ? resized(cartridgeImage(), c.romSize) : cartridgeImage() };
    const std::vector<std::uint8_t> save(std::max<std::size_t>(c.saveSize, 1), 0xFF);
    Handle handle = createHandle();
    ASSERT_EQ(vesk_core_load_shared(handle.get(), image.bytes.data(), image.bytes.size(), nullptr,
                  c.saveSize ? save.data() : nullptr, c.saveSize, SharedImage::release, &image),
        c.expected);
    // Right after the load, zero releases mean that the core still uses the caller's memory. A
    // copy or a refusal has released it already.
    EXPECT_EQ(image.releases, c.readInPlace ? 0 : 1);
    if (c.expected == VESK_RESULT_OK) {
        // Copied before the image is overwritten below, so that the core's bytes can be compared
        // with what was loaded.
        const std::vector<std::uint8_t> original = image.bytes;
        if (c.readInPlace) {
            // Both the handle and the emulated board have to point at the caller's buffer; if one
            // differed, a copy would be in use somewhere.
            EXPECT_EQ(handle->rom, image.bytes.data());
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(board(*handle).memory.rom), image.bytes.data());
        } else {
            // A copied image is the caller's to change once released; the core keeps its own copy.
            EXPECT_NE(handle->rom, image.bytes.data());
            std::fill(image.bytes.begin(), image.bytes.end(), 0);
        }
        // The comparison covers the original length, so padding behind a copied image is not
        // looked at.
        EXPECT_TRUE(std::equal(original.begin(), original.end(), handle->rom));
    }
    // Destroying the handle brings the count to one in both modes: the image read in place is
    // released now, the others are not released again.
    handle.reset();
    EXPECT_EQ(image.releases, 1);
}

// The rows read in place are powers of two: 512 KiB, 2 MiB and 32 MiB. 32 KiB is a power of two as
// well but too small, and 524288 + 4096 is none, so both are copied and padded.
INSTANTIATE_TEST_SUITE_P(Table, BridgeSharedLoad,
    ::testing::Values(SharedLoadCase { "BuiltCartridge", 0, 0, VESK_RESULT_OK, true },
        SharedLoadCase { "RomOf32MiB", 33554432, 0, VESK_RESULT_OK, true },
        SharedLoadCase { "RomOf2MiB", 2097152, 0, VESK_RESULT_OK, true },
        SharedLoadCase { "RomOf32KiBIsPadded", 32768, 0, VESK_RESULT_OK, false },
        SharedLoadCase { "RomNotAPowerOfTwoIsPadded", 524288 + 4096, 0, VESK_RESULT_OK, false },
        SharedLoadCase { "RomOver32MiB", 33554433, 0, VESK_RESULT_INVALID_ARGUMENT, false },
        SharedLoadCase { "SaveOf1024Bytes", 0, 1024, VESK_RESULT_INVALID_ARGUMENT, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeLifecycle, ASharedLoadIsRefusedWithoutARelease)
{
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    Handle handle = createHandle();
    // The first null after the size belongs to the optional arguments; the last two are the
    // release callback and its context. Without a callback the core could not hand the image back,
    // so it refuses to take it.
    EXPECT_EQ(
        vesk_core_load_shared(handle.get(), rom.data(), rom.size(), nullptr, nullptr, 0, nullptr, nullptr),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_FALSE(handle->loaded);
}

TEST(BridgeLifecycle, ASharedImageIsReleasedWhenTheLoadFailsOrFindsTheHandleLoaded)
{
    // 1 MiB is a size that could be read in place, so this covers a release after the load itself
    // has failed.
    SharedImage notACartridge { std::vector<std::uint8_t>(1 << 20, 0) };
    SharedImage second { cartridgeImage() };
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_load_shared(handle.get(), notACartridge.bytes.data(), notACartridge.bytes.size(),
                  nullptr, nullptr, 0, SharedImage::release, &notACartridge),
        VESK_RESULT_LOAD_FAILED);
    EXPECT_EQ(notACartridge.releases, 1);
    // Even a null handle releases the image. The caller can rely on the callback whatever the
    // result, provided that a callback was given.
    EXPECT_EQ(vesk_core_load_shared(nullptr, second.bytes.data(), second.bytes.size(), nullptr, nullptr, 0,
                  SharedImage::release, &second),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(second.releases, 1);

    handle = loadedHandle();
    EXPECT_EQ(vesk_core_load_shared(handle.get(), second.bytes.data(), second.bytes.size(), nullptr, nullptr,
                  0, SharedImage::release, &second),
        VESK_RESULT_INVALID_STATE);
    // The count runs on from the null-handle call: one release there and one here.
    EXPECT_EQ(second.releases, 2);
}

} // namespace
} // namespace veskcore::testing
