/*
 * Checks the bridge's key and memory calls against the test cartridge, which keeps the keys it
 * read and its sprite position in RAM. Keys are set or scripted, frames are run, and those RAM
 * words show what the game received. The table-driven cases probe the limits of scripts and
 * address ranges, with a fresh handle for each row.
 */
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veskcore::testing {
namespace {

// The test cartridge under another digest, known to the bridge as a cartridge with a direct save.
const std::vector<std::uint8_t>& profiledImage()
{
    // The image is built and its profile registered once, on the first call. The four added bytes
    // change the digest, which must therefore be taken after them.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = cartridgeImage();
        rom.insert(rom.end(), { 'P', 'R', 'O', 'F' });
        VeskDirectSaveProfile profile;
        profile.rom_sha1 = platform::sha1(rom);
        addDirectSaveProfile(profile);
        return rom;
    }();
    return image;
}

TEST(BridgeKeys, AKeyScriptStepHoldsItsKeysForItsFramesThenTheHeldKeysReturn)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 1); // the cartridge starts reading keys from its second frame
    ASSERT_EQ(vesk_core_set_keys(handle.get(), cartridge::keyLeft), VESK_RESULT_OK);
    const VeskKeyStep script[] = { { static_cast<std::uint16_t>(cartridge::keyRight), 3 } };
    ASSERT_EQ(vesk_core_key_script(handle.get(), script, 1), VESK_RESULT_OK);
    for (int frame = 1; frame <= 3; ++frame) {
        runFrames(handle.get(), 1);
        // Left is still the held key, so reading right alone shows that the script replaces the
        // held keys and does not add to them.
        EXPECT_EQ(readWord(handle.get(), cartridge::keysAddress), cartridge::keyRight) << frame;
    }
    // The held keys are back as soon as the third frame ends, but the game reads them only in the
    // next frame. The sprite has moved by one for each scripted frame, 3 in all.
    EXPECT_EQ(handle->core->getKeys(handle->core), cartridge::keyLeft);
    EXPECT_EQ(readWord(handle.get(), cartridge::spriteXAddress), cartridge::spriteStartX + 3u);
    runFrames(handle.get(), 1);
    EXPECT_EQ(readWord(handle.get(), cartridge::keysAddress), cartridge::keyLeft);
}

TEST(BridgeKeys, OnlyTheTenButtonsOrThePseudoKeyOfAProfiledCartridgeMayBeHeld)
{
    Handle plain = loadedHandle();
    // 0x3FF sets the ten low bits, one for each button, and 0x400 is the first bit beyond them.
    EXPECT_EQ(vesk_core_set_keys(plain.get(), 0x3FF), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_set_keys(plain.get(), 0x400), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_set_keys(plain.get(), VESK_DIRECT_SAVE_KEY), VESK_RESULT_INVALID_ARGUMENT);
    // The two refused calls must leave the keys from the accepted one in place.
    EXPECT_EQ(plain->held_keys, 0x3FF);
    EXPECT_EQ(vesk_core_set_keys(nullptr, 0), VESK_RESULT_INVALID_STATE);

    Handle profiled = loadedHandle(profiledImage());
    EXPECT_EQ(vesk_core_set_keys(profiled.get(), VESK_DIRECT_SAVE_KEY), VESK_RESULT_OK);
    runFrames(profiled.get(), 1);
    EXPECT_EQ(readWord(profiled.get(), cartridge::keysAddress), 0u); // the pseudo-key presses no button
}

struct ScriptCase {
    const char* name;
    std::vector<VeskKeyStep> steps;
    bool profiled;
    VeskResult expected;
};

class BridgeKeyScripts : public ::testing::TestWithParam<ScriptCase> { };

TEST_P(BridgeKeyScripts, AreCheckedWholeBeforeTheyStart)
{
    const ScriptCase& c = GetParam();
    Handle handle = loadedHandle(c.profiled ? profiledImage() : cartridgeImage());
    EXPECT_EQ(vesk_core_key_script(handle.get(), c.steps.data(), c.steps.size()), c.expected);
    // A refused script must leave no steps behind, even when its first step was valid, as in
    // StepOfNoFrames.
    EXPECT_EQ(handle->script_count, c.expected == VESK_RESULT_OK ? c.steps.size() : 0u);
}

// Rows sit on both sides of each limit: 64 steps pass and 65 do not, and a step may last 600
// frames but not 0 or 601. The pseudo-key needs a profiled cartridge and exactly one frame. An
// expected 0 means accepted.
INSTANTIATE_TEST_SUITE_P(Table, BridgeKeyScripts,
    ::testing::Values(ScriptCase { "SixtyFourLongSteps", std::vector<VeskKeyStep>(64, { 1, 600 }), false, 0 },
        ScriptCase { "SixtyFiveSteps", std::vector<VeskKeyStep>(65, { 1, 1 }), false, 1 },
        ScriptCase { "NoSteps", {}, false, 1 },
        ScriptCase { "StepOfNoFrames", { { 1, 1 }, { 1, 0 } }, false, 1 },
        ScriptCase { "StepOf601Frames", { { 1, 601 } }, false, 1 },
        ScriptCase { "UnknownKey", { { 0x400, 1 } }, false, 1 },
        ScriptCase { "PseudoKeyForTwoFrames", { { VESK_DIRECT_SAVE_KEY, 2 } }, true, 1 },
        ScriptCase { "PseudoKeyForOneFrame", { { VESK_DIRECT_SAVE_KEY, 1 } }, true, 0 },
        ScriptCase { "PseudoKeyWithoutProfile", { { VESK_DIRECT_SAVE_KEY, 1 } }, false, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeKeys, ASecondScriptWaitsUntilTheFirstIsReleased)
{
    Handle handle = loadedHandle();
    const VeskKeyStep script[] = { { 1, 10 } };
    ASSERT_EQ(vesk_core_key_script(handle.get(), script, 1), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_key_script(handle.get(), script, 1), VESK_RESULT_INVALID_STATE);
    // The null script gets the same answer as a valid one, so a running script is reported before
    // the arguments are judged.
    EXPECT_EQ(vesk_core_key_script(handle.get(), nullptr, 1), VESK_RESULT_INVALID_STATE);
    vesk_core_release_keys(handle.get());
    vesk_core_release_keys(nullptr);
    // Releasing the keys ends the script at once, with no frame needed before the next is
    // accepted.
    EXPECT_EQ(vesk_core_key_script(handle.get(), script, 1), VESK_RESULT_OK);
}

struct MemoryCase {
    const char* name;
    std::uint32_t address;
    std::uint64_t count;
    VeskResult read;
    VeskResult write;
};

class BridgeMemory : public ::testing::TestWithParam<MemoryCase> { };

TEST_P(BridgeMemory, ReachesOnlyWorkRamAndTheRomAsLoaded)
{
    const MemoryCase& c = GetParam();
    Handle handle = loadedHandle();
    runFrames(handle.get(), 1);
    // The extra byte keeps the buffer from being empty, so a count of 0 is refused for the count
    // and not for a null pointer. After a successful read, the write puts the same bytes back.
    std::vector<std::uint8_t> bytes(c.count + 1, 0xA5);
    EXPECT_EQ(vesk_core_read_memory(handle.get(), c.address, bytes.data(), c.count), c.read);
    EXPECT_EQ(vesk_core_write_memory(handle.get(), c.address, bytes.data(), c.count), c.write);
}

// Four bytes from 0x0203FFFC end exactly with EWRAM, while from 0x0203FFFD the last one falls
// outside and the whole call is refused. ROM can be read but not written.
INSTANTIATE_TEST_SUITE_P(Table, BridgeMemory,
    ::testing::Values(MemoryCase { "EndOfEwram", 0x0203FFFC, 4, 0, 0 },
        MemoryCase { "PastEndOfEwram", 0x0203FFFD, 4, 1, 1 },
        MemoryCase { "WholeIwram", 0x03000000, 32768, 0, 0 }, MemoryCase { "PastIwram", 0x03008000, 1, 1, 1 },
        MemoryCase { "BelowEwram", 0x01FFFFFF, 1, 1, 1 }, MemoryCase { "RomStart", 0x08000000, 4, 0, 1 },
        MemoryCase { "EndOfRom", 0x0807FFFC, 4, 0, 1 }, MemoryCase { "PastEndOfRom", 0x0807FFFE, 4, 1, 1 },
        MemoryCase { "NothingAtAll", 0x02000000, 0, 1, 1 },
        MemoryCase { "IoRegisters", 0x04000000, 2, 1, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeMemory, WritesReachTheRunningGameAndRomReadsGiveTheLoadedBytes)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 1);
    const std::uint32_t x = 100;
    ASSERT_EQ(vesk_core_write_memory(handle.get(), cartridge::spriteXAddress, &x, sizeof x), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_set_keys(handle.get(), cartridge::keyRight), VESK_RESULT_OK);
    runFrames(handle.get(), 1);
    EXPECT_EQ(readWord(handle.get(), cartridge::spriteXAddress), 101u);

    const std::vector<std::uint8_t>& rom = cartridgeImage();
    std::vector<std::uint8_t> tail(16);
    // The last 16 bytes start here, so a read of 16 from one byte further on would pass the end.
    const auto last = static_cast<std::uint32_t>(rom.size() - tail.size());
    ASSERT_EQ(vesk_core_read_memory(handle.get(), romBase + last, tail.data(), tail.size()), VESK_RESULT_OK);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), rom.end() - 16));
    EXPECT_EQ(vesk_core_read_memory(handle.get(), romBase + last + 1, tail.data(), tail.size()),
        VESK_RESULT_INVALID_ARGUMENT);
    // A patch in the running cartridge stays invisible to reads, which come from the loaded bytes.
    handle->core->rawWrite8(handle->core, romBase, -1, static_cast<std::uint8_t>(rom[0] ^ 0xFF));
    // Flipping all eight bits guarantees a different value, and this confirms that the patch is
    // live before the read is compared.
    ASSERT_NE(handle->core->rawRead8(handle->core, romBase, -1), rom[0]);
    std::uint8_t first = 0;
    ASSERT_EQ(vesk_core_read_memory(handle.get(), romBase, &first, 1), VESK_RESULT_OK);
    EXPECT_EQ(first, rom[0]);
}

TEST(BridgeMemory, NeedsALoadedHandleAndABuffer)
{
    std::uint32_t word = 0;
    // This handle has no cartridge loaded, which is reported as a wrong state, like a null handle.
    // A null buffer on a loaded handle is a wrong argument instead.
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_read_memory(nullptr, ewramBase, &word, 4), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_read_memory(handle.get(), ewramBase, &word, 4), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_write_memory(handle.get(), ewramBase, &word, 4), VESK_RESULT_INVALID_STATE);
    Handle loaded = loadedHandle();
    EXPECT_EQ(vesk_core_read_memory(loaded.get(), ewramBase, nullptr, 4), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_write_memory(loaded.get(), ewramBase, nullptr, 4), VESK_RESULT_INVALID_ARGUMENT);
}

} // namespace
} // namespace veskcore::testing
