/*
 * Checks that cartridge patches and execution hooks go into the running core through a
 * PolicyRecord and come out again when it is released. A test loads a handle, applies rows or a
 * hook into a record, compares the live bytes from the core's raw reads, then releases the record
 * and compares again. The raw reads are needed because vesk_core_read_memory answers for ROM
 * addresses from a separate copy that patches do not touch.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <gtest/gtest.h>

#include <array>

namespace veskcore::testing {
namespace {

namespace directsave = veskcore::directsavecartridge;

constexpr std::uint32_t patchedSite = romBase + testcartridge::starterTableOffset; // holds 01 00 04 00 07 00
constexpr std::array<std::uint8_t, 4> siteBytes { 0x01, 0x00, 0x04, 0x00 };
constexpr std::array<std::uint8_t, 4> siteReplacement { 0xAA, 0xBB, 0xCC, 0xDD };

std::array<std::uint8_t, 4> liveBytes(VeskCore* handle, std::uint32_t address)
{
    std::array<std::uint8_t, 4> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(handle->core->rawRead8(handle->core, address + i, -1));
    }
    return bytes;
}

TEST(PatchFramework, CartridgePatchesAreWrittenAndReleasingRestoresTheOriginalBytes)
{
    Handle handle = loadedHandle();
    PolicyRecord record;
    const CartridgePatchRow rows[] = { { patchedSite, siteBytes, siteReplacement } };
    ASSERT_EQ(applyCartridgePatches(*handle, rows, record), VESK_RESULT_OK);
    EXPECT_EQ(liveBytes(handle.get(), patchedSite), siteReplacement);
    std::array<std::uint8_t, 4> copy {};
    ASSERT_EQ(vesk_core_read_memory(handle.get(), patchedSite, copy.data(), copy.size()), VESK_RESULT_OK);
    EXPECT_EQ(copy, siteBytes) << "the bridge's ROM copy is never written";
    // Applying again over its own replacement is accepted.
    EXPECT_EQ(applyCartridgePatches(*handle, rows, record), VESK_RESULT_OK);
    // The second apply found AA BB CC DD already in place. The release must still bring back 01 00
    // 04 00, so the replacement may not be recorded as the original.
    record.release(*handle);
    EXPECT_EQ(liveBytes(handle.get(), patchedSite), siteBytes);
    // A second release of the same record has nothing left to undo and must leave the restored
    // bytes alone.
    record.release(*handle);
    EXPECT_EQ(liveBytes(handle.get(), patchedSite), siteBytes);
}

TEST(PatchFramework, ARowThatDoesNotMatchRefusesEveryRowWithNothingWritten)
{
    Handle handle = loadedHandle();
    constexpr std::array<std::uint8_t, 4> wrong { 0x02, 0x00, 0x04, 0x00 };
    const std::pair<const char*, CartridgePatchRow> bad[] = {
        { "ROM bytes differ", { patchedSite + 8, wrong, siteReplacement } },
        { "outside the ROM", { romBase + 0x7FFFFE, siteBytes, siteReplacement } },
        { "below the cartridge", { 0x03000000, siteBytes, siteReplacement } },
    };
    for (const auto& [name, row] : bad) {
        SCOPED_TRACE(name);
        PolicyRecord record;
        // The matching row comes first on purpose: if rows were written as they were checked,
        // patchedSite would already hold the replacement when the second row is refused.
        const CartridgePatchRow rows[] = { { patchedSite, siteBytes, siteReplacement }, row };
        EXPECT_EQ(applyCartridgePatches(*handle, rows, record), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(liveBytes(handle.get(), patchedSite), siteBytes);
        EXPECT_TRUE(record.cartridgeBytes.empty());
    }
    // Live bytes that someone else changed are neither the original nor the replacement.
    handle->core->rawWrite8(handle->core, patchedSite, -1, 0x55);
    PolicyRecord record;
    const CartridgePatchRow rows[] = { { patchedSite, siteBytes, siteReplacement } };
    // The site now reads 55 00 04 00, so a single changed byte is enough to refuse the row.
    EXPECT_EQ(applyCartridgePatches(*handle, rows, record), VESK_RESULT_INVALID_STATE);
}

struct HookCalls {
    int count = 0;
};

void countHookCall(CheatHook&, void* context)
{
    ++static_cast<HookCalls*>(context)->count;
}

TEST(PatchFramework, AnExecutionHookRunsAtItsInstructionAndItsRemovalPutsTheInstructionBack)
{
    const std::vector<std::uint8_t> rom = testcartridge::readImage(directsave::imagePath);
    Handle handle = loadedHandle(rom);
    const std::uint32_t address = directsave::hookSite + 2;
    const auto original = static_cast<std::uint16_t>(handle->core->rawRead16(handle->core, address, -1));

    // The hook keeps a bare pointer to this counter, so it has to live until the record is
    // released.
    HookCalls calls;
    PolicyRecord record;
    ASSERT_EQ(installHook(*handle, record, "Quor test hook", address, countHookCall, &calls), VESK_RESULT_OK);
    EXPECT_TRUE(holdsBreakpoint(handle->core, address, true));
    // Name, callback and context are the same as before, yet this is refused, unlike a cartridge
    // patch applied twice.
    EXPECT_EQ(installHook(*handle, record, "Quor test hook", address, countHookCall, &calls),
        VESK_RESULT_INVALID_STATE)
        << "an instruction carries one hook";
    runFrames(handle.get(), 5);
    // The bound is four for five frames, so one frame may pass without reaching the hooked
    // instruction.
    EXPECT_GE(calls.count, 4);
    // The game counts its own runs in this word. Equal counts show that the callback neither
    // swallows the instruction nor makes it run twice.
    EXPECT_EQ(
        readWord(handle.get(), directsave::overworldRunsAddress), static_cast<std::uint32_t>(calls.count))
        << "the hooked instruction still runs after the callback";

    record.release(*handle);
    EXPECT_EQ(handle->core->rawRead16(handle->core, address, -1), original);
    const int before = calls.count;
    runFrames(handle.get(), 2);
    EXPECT_EQ(calls.count, before);
}

} // namespace
} // namespace veskcore::testing
