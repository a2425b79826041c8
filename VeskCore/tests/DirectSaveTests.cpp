/*
 * Drives direct save on a test cartridge: a key press arms an attempt, the game's save routines
 * run in a background copy of the core, and the result is installed in the running game or dropped
 * with a reason. profiledImage registers the profile the feature needs, readyHandle loads that
 * image, pressDirectSave starts an attempt and finish steps frames until it ends. The copy runs on
 * a worker thread, so finish waits for it before each frame, and CopyGate holds it still where a
 * test has to act during the run. Hooks and gates must go before the handle whose core they are
 * installed on.
 */
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include "Platform/Digest.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace veskcore::testing {
namespace {

namespace game = veskcore::directsavecartridge;

std::vector<std::uint8_t> directSaveImage()
{
    return testcartridge::readImage(game::imagePath);
}

// The lowest address bit marks Thumb code and is no part of the location, so it is cleared first:
// with an even romBase, romBase + 0x101 gives offset 0x100. The range must lie inside the image,
// since subspan checks nothing.
platform::Sha1Digest codeDigest(
    const std::vector<std::uint8_t>& rom, std::uint32_t address, std::uint32_t length)
{
    const std::size_t offset = (address & ~1U) - romBase;
    return platform::sha1(std::span(rom).subspan(offset, length));
}

// The numeric value matters: it is written into the image's last byte, 0 for exact and 1 for
// wrongRoutineDigest.
enum class Variant { exact, wrongRoutineDigest };

// The cartridge under a digest of its own per variant, with a profile that describes it.
const std::vector<std::uint8_t>& profiledImage(Variant variant)
{
    // Each variant is built and registered once per process. Map entries do not move when others
    // are added, so the returned references stay valid for later tests.
    static std::map<Variant, std::vector<std::uint8_t>> images;
    auto [entry, added] = images.try_emplace(variant);
    if (!added) {
        return entry->second;
    }
    std::vector<std::uint8_t> rom = directSaveImage();
    // Must come before any digest is taken, because rom_sha1 covers this byte too.
    rom.back() = static_cast<std::uint8_t>(variant);
    VeskDirectSaveProfile profile;
    profile.rom_sha1 = platform::sha1(rom);
    profile.hook_site = game::hookSite;
    profile.hook_address = game::hookSite + 2;
    profile.hook_site_length = game::hookSiteLength;
    profile.hook_site_digest = codeDigest(rom, game::hookSite, game::hookSiteLength);
    profile.callback_address = game::callbackAddress;
    // Stored with the Thumb bit set, the form in which a pointer to Thumb code is held, while
    // hook_site keeps the plain address.
    profile.overworld_callback = game::hookSite | 1;
    // The gate is five bytes in a row; the NotInTheOverworld case below spoils the third of them.
    for (std::uint32_t i = 0; i < 5; ++i) {
        profile.gate[i] = game::gateAddress + i;
    }
    profile.flag_address = game::flagAddress;
    profile.counter_address = game::counterAddress;
    profile.result_address = game::resultAddress;
    profile.error_address = game::errorAddress;
    profile.busy_address = game::busyAddress;
    profile.preserved_address = game::preservedAddress;
    profile.call_count = 2;
    profile.calls[0] = { game::saveRoutine, 0, 0, game::saveRoutineLength,
        codeDigest(rom, game::saveRoutine, game::saveRoutineLength) };
    profile.calls[1] = { game::finishRoutine, 0, 0, game::finishRoutineLength,
        codeDigest(rom, game::finishRoutine, game::finishRoutineLength) };
    // Only the profile's expectation is altered, not the image. The cartridge digest therefore
    // still matches and the profile is found, but the second routine's code no longer agrees with
    // it, which the CodeDiffers case expects to be refused.
    if (variant == Variant::wrongRoutineDigest) {
        profile.calls[1].codeDigest[0] ^= 1;
    }
    profile.cell_count = 3;
    profile.cells[0] = { game::counterAddress, 4, 0 };
    profile.cells[1] = { game::resultAddress, 2, 0 };
    profile.cells[2] = { game::errorAddress, 4, 0 };
    addDirectSaveProfile(profile);
    // Moved last, since every digest above reads rom.
    entry->second = std::move(rom);
    return entry->second;
}

// Uses EXPECT because ASSERT macros cannot be used in a function that returns a value. The result
// starts zeroed, so a failed call does not hand back stray bytes.
VeskDirectSaveStatus status(VeskCore* handle)
{
    VeskDirectSaveStatus result {};
    EXPECT_EQ(vesk_core_direct_save_status(handle, &result), VESK_RESULT_OK);
    return result;
}

void writeByte(VeskCore* handle, std::uint32_t address, std::uint8_t value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, 1), VESK_RESULT_OK);
}

// Presses the pseudo-key for one frame.
void pressDirectSave(VeskCore* handle)
{
    ASSERT_EQ(vesk_core_set_keys(handle, VESK_DIRECT_SAVE_KEY), VESK_RESULT_OK);
    runFrames(handle, 1);
    // Releasing the key matters as much as pressing it: a key that stays down does not arm another
    // attempt.
    ASSERT_EQ(vesk_core_set_keys(handle, 0), VESK_RESULT_OK);
}

// Waits for a running background copy to stop. A copy that runs out its budget of emulated frames
// takes seconds under the sanitizers, many more on a busy machine.
void waitForTheCopy(VeskCore* handle)
{
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return directSaveCopyStopped(*handle); }, std::chrono::minutes(2)))
        << "the background copy did not stop";
}

// Runs frames until the attempt is neither armed nor running. Before each frame it waits for a running
// copy to stop, so the game never runs ahead of the copy: the outcome does not depend on how fast the
// worker thread is scheduled (3,600 frames ahead, the attempt would be given up as overdue).
VeskDirectSaveStatus finish(VeskCore* handle, int limit = 600)
{
    // Reaching the limit is not reported here; the caller then gets a status still armed or
    // running, and its own phase check fails. A closed CopyGate must be released before this loop,
    // or the wait for the copy runs into its two-minute limit.
    for (int i = 0; i < limit && (status(handle).phase == phaseArmed || status(handle).phase == phaseRunning);
         ++i) {
        waitForTheCopy(handle);
        EXPECT_EQ(vesk_core_run_frame(handle), VESK_RESULT_OK);
    }
    return status(handle);
}

std::vector<std::uint8_t> runningSave(VeskCore* handle)
{
    void* data = nullptr;
    const std::size_t size = handle->core->savedataClone(handle->core, &data);
    std::vector<std::uint8_t> bytes(
        static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    // The clone belongs to the caller and comes from the C allocator, so it is released with free
    // once its bytes are copied.
    std::free(data);
    return bytes;
}

// Holds the background copy at the entry of its second save routine until released, so that a test
// acts while the copy is known to run, however fast the worker thread is. Declared after the handle,
// it releases the copy before the handle joins it.
class CopyGate {
public:
    explicit CopyGate(VeskCore* handle)
    {
        // Closed before the hook exists, so the copy cannot slip past. The HookForwarding argument
        // lets the hook run in the copy: the PolicyHookInTheWay case hooks the same address
        // without it, and the attempt fails with reasonTripwire.
        open = false;
        hook_ = CheatHook::install(
            handle->core, "policy", game::finishRoutine & ~1U, true, hold, nullptr, HookForwarding { 1, 0 });
        EXPECT_NE(hook_, nullptr);
    }
    // The body runs before hook_ is destroyed, so a waiting thread is let go first.
    ~CopyGate() { release(); }
    CopyGate(const CopyGate&) = delete;
    CopyGate& operator=(const CopyGate&) = delete;

    void release() { open = true; }

private:
    // Blocks whichever thread runs the core that reached the address. It takes nothing from its
    // context, so it works the same in the copy as in the core it was installed on.
    static void hold(CheatHook&, void*)
    {
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Shared by all gates because hold has no object to ask; two gates alive at once would open
    // and close each other.
    static inline std::atomic<bool> open { true };
    std::unique_ptr<CheatHook> hook_;
};

Handle readyHandle(Variant variant = Variant::exact)
{
    Handle handle = loadedHandle(profiledImage(variant));
    runFrames(handle.get(), 2);
    return handle;
}

TEST(BridgeDirectSave, TheGamesOwnRoutinesSaveInACopyAndTheResultIsInstalled)
{
    Handle handle = readyHandle();
    EXPECT_TRUE(vesk_core_supports_direct_save(handle.get()));
    const std::uint64_t activity = vesk_core_save_activity(handle.get());
    pressDirectSave(handle.get());
    const VeskDirectSaveStatus done = finish(handle.get());

    EXPECT_EQ(done.phase, phaseDone);
    EXPECT_EQ(done.refusal, reasonNone);
    EXPECT_EQ(done.request, 1u);
    EXPECT_EQ(done.background, 1);
    EXPECT_EQ(done.baseline_counter, 0u);
    EXPECT_EQ(done.counter, 1u);
    EXPECT_EQ(done.attempt_status, 1);
    EXPECT_EQ(done.cells_restored, 2u); // the counter's and the result's low bytes
    EXPECT_GT(done.job_frames, 0u);
    // The game takes over the counter but not the side effects: the preserved word and the second
    // routine's mark stay 0 in its memory.
    EXPECT_EQ(readWord(handle.get(), game::counterAddress), 1u);
    EXPECT_EQ(readWord(handle.get(), game::preservedAddress), 0u);
    EXPECT_EQ(readWord(handle.get(), game::finishedAddress), 0u); // that ran in the copy only
    const std::vector<std::uint8_t> save = runningSave(handle.get());
    ASSERT_GE(save.size(), 4u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(save[1], 0);
    EXPECT_EQ(handle->save_written, 1);
    EXPECT_GT(vesk_core_save_activity(handle.get()), activity);

    const std::uint32_t frame = readWord(handle.get(), game::frameCounterAddress);
    // The notification comes some frames after the install, within 30 here. It must not be there
    // already: the loop would then run no frame, and the frame counter check below, which shows
    // that the game goes on, would fail.
    for (int i = 0; i < 30 && vesk_core_save_notifications(handle.get()) == 0; ++i) {
        runFrames(handle.get(), 1);
    }
    EXPECT_EQ(vesk_core_save_notifications(handle.get()), 1u);
    EXPECT_GT(readWord(handle.get(), game::frameCounterAddress), frame);
}

TEST(BridgeDirectSave, SettlingFinishesARunningAttemptAtOnce)
{
    Handle handle = readyHandle();
    writeByte(handle.get(), game::saveModeAddress, game::savesAfterThirtyFrames);
    CopyGate gate(handle.get());
    pressDirectSave(handle.get());
    // Arming and starting are separate steps: the copy starts only when the game reaches the hook,
    // so a few frames may pass.
    for (int i = 0; i < 5 && status(handle.get()).phase != phaseRunning; ++i) {
        runFrames(handle.get(), 1);
    }
    ASSERT_EQ(status(handle.get()).phase, phaseRunning);
    // Settling waits for the copy, which could not end while the gate holds it.
    gate.release();
    EXPECT_EQ(vesk_core_direct_save_settle(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(status(handle.get()).phase, phaseDone);
    EXPECT_EQ(readWord(handle.get(), game::counterAddress), 1u);
    // With nothing left to finish, settling again is still a success.
    EXPECT_EQ(vesk_core_direct_save_settle(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_direct_save_settle(nullptr), VESK_RESULT_INVALID_ARGUMENT);
}

using Hooks = std::vector<std::unique_ptr<CheatHook>>;

// One row of the table. An empty before or whileRunning is skipped, and phase and reason are the
// expected end of the attempt.
struct OutcomeCase {
    const char* name;
    Variant variant;
    std::function<void(VeskCore*, Hooks&)> before; // between the game's first frames and the press
    std::function<void(VeskCore*)> whileRunning;
    std::uint8_t phase;
    std::uint8_t reason;
};

class BridgeDirectSaveOutcome : public ::testing::TestWithParam<OutcomeCase> { };

TEST_P(BridgeDirectSaveOutcome, IsReportedAndLeavesTheGameAsItWasUnlessInstalled)
{
    const OutcomeCase& c = GetParam();
    Handle handle = readyHandle(c.variant);
    Hooks otherHooks;
    if (c.before) {
        c.before(handle.get(), otherHooks);
    }
    const std::vector<std::uint8_t> saveBefore = runningSave(handle.get());
    std::optional<CopyGate> gate;
    // The gate adds a forwarded hook at the second routine, so it is set up only for rows that
    // need it. PolicyHookInTheWay relies on its own, unforwarded hook at that address.
    if (c.whileRunning) {
        gate.emplace(handle.get());
    }
    pressDirectSave(handle.get());
    if (c.whileRunning) {
        for (int i = 0; i < 5 && status(handle.get()).phase == phaseArmed; ++i) {
            runFrames(handle.get(), 1);
        }
        ASSERT_EQ(status(handle.get()).phase, phaseRunning);
        c.whileRunning(handle.get());
        gate->release();
    }
    // More than the 3,600 frames after which an attempt is given up as overdue, so the loop
    // outlasts that case too.
    const VeskDirectSaveStatus outcome = finish(handle.get(), 4000);
    EXPECT_EQ(outcome.phase, c.phase);
    EXPECT_EQ(outcome.refusal, c.reason);
    EXPECT_EQ(runningSave(handle.get()), saveBefore);
    EXPECT_EQ(handle->save_written, 0);
    // The test's own hooks go first. In the HookTaken case one of them sits at the very address
    // checked next and would be mistaken for a breakpoint left behind by the attempt.
    gate.reset();
    otherHooks.clear();
    EXPECT_FALSE(holdsBreakpoint(handle->core, game::hookSite + 2, true));
}

void hookAt(VeskCore* handle, Hooks& hooks, std::uint32_t address)
{
    hooks.push_back(CheatHook::install(
        handle->core, "policy", address, true, [](CheatHook&, void*) {}, nullptr));
    ASSERT_NE(hooks.back(), nullptr);
}

// Captures by value, because the returned function is kept in the test table long after this call
// has ended.
std::function<void(VeskCore*, Hooks&)> setByte(std::uint32_t address, std::uint8_t value)
{
    return [=](VeskCore* handle, Hooks&) { writeByte(handle, address, value); };
}

// The refused rows spoil a condition for starting: game state, a free hook address, the hook being
// reached, or matching code. The failed rows disturb the routines' run or, in GameSavedMeanwhile,
// change the running game's counter to 7 while the copy is held. Names become part of the test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, BridgeDirectSaveOutcome,
    ::testing::Values(OutcomeCase { "NotInTheOverworld", Variant::exact, setByte(game::gateAddress + 2, 1),
                          nullptr, phaseRefused, reasonNotSavable },
        OutcomeCase { "GameBusy", Variant::exact, setByte(game::busyAddress, 1), nullptr, phaseRefused,
            reasonNotSavable },
        OutcomeCase { "FlagOutOfRange", Variant::exact, setByte(game::flagAddress, 2), nullptr, phaseRefused,
            reasonNotSavable },
        OutcomeCase { "HookTaken", Variant::exact,
            [](VeskCore* h, Hooks& hooks) { hookAt(h, hooks, game::hookSite + 2); }, nullptr, phaseRefused,
            reasonHookUnavailable },
        OutcomeCase { "HookNeverReached", Variant::exact, setByte(game::skipOverworldAddress, 1), nullptr,
            phaseRefused, reasonHookNotReached },
        OutcomeCase {
            "CodeDiffers", Variant::wrongRoutineDigest, nullptr, nullptr, phaseRefused, reasonCodeMismatch },
        OutcomeCase { "StackMoved", Variant::exact, setByte(game::saveModeAddress, game::movesTheStack),
            nullptr, phaseFailed, reasonStackMismatch },
        OutcomeCase { "PolicyHookInTheWay", Variant::exact,
            [](VeskCore* h, Hooks& hooks) { hookAt(h, hooks, game::finishRoutine & ~1U); }, nullptr,
            phaseFailed, reasonTripwire },
        OutcomeCase { "RoutineNeverReturns", Variant::exact,
            setByte(game::saveModeAddress, game::neverReturns), nullptr, phaseFailed, reasonNoSave },
        OutcomeCase { "GameSavedMeanwhile", Variant::exact,
            setByte(game::saveModeAddress, game::savesAfterThirtyFrames),
            [](VeskCore* h) { writeByte(h, game::counterAddress, 7); }, phaseFailed, reasonGameChanged }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeDirectSave, AForwardedPolicyHookRunsInTheCopyAgainstItsMemory)
{
    // Static because the step is a plain function without captures, and atomic because it runs on
    // the worker thread. The value -1 stands until the step has run.
    static std::atomic<VeskResult> readInCopy { -1 };
    static std::atomic<std::uint32_t> counterInCopy { 0 };
    readInCopy = -1;
    Handle handle = readyHandle();
    // Makes the two memories distinguishable: the running game holds 5 while the copy's save
    // routine has already counted up to 6 when the hook at the second routine reads it.
    writeByte(handle.get(), game::counterAddress, 5);
    const auto step = [](CheatHook&, void* context) {
        std::uint32_t counter = 0;
        readInCopy = vesk_core_read_memory(
            static_cast<VeskCore*>(context), game::counterAddress, &counter, sizeof counter);
        counterInCopy = counter;
    };
    auto hook = CheatHook::install(
        handle->core, "policy", game::finishRoutine & ~1U, true, step, nullptr, HookForwarding { 1, 0 });
    ASSERT_NE(hook, nullptr);
    pressDirectSave(handle.get());
    EXPECT_EQ(finish(handle.get()).phase, phaseDone);
    EXPECT_EQ(readInCopy, VESK_RESULT_OK);
    EXPECT_EQ(counterInCopy, 6u); // the copy's counter, after its save routine
}

TEST(BridgeDirectSave, DestroyingTheHandleStopsARunningCopy)
{
    Handle handle = readyHandle();
    writeByte(handle.get(), game::saveModeAddress, game::neverReturns);
    // A slow policy refresh on the routine's endless loop: a copy that were left to run out its budget
    // would take hours, one that is stopped ends within a slice of emulated cycles.
    const auto slowStep
        = [](CheatHook&, void*) { std::this_thread::sleep_for(std::chrono::microseconds(20)); };
    auto hook = CheatHook::install(
        handle->core, "policy", game::neverReturnsLoop, true, slowStep, nullptr, HookForwarding { 1, 0 });
    ASSERT_NE(hook, nullptr);
    pressDirectSave(handle.get());
    for (int i = 0; i < 5 && status(handle.get()).phase != phaseRunning; ++i) {
        runFrames(handle.get(), 1);
    }
    ASSERT_EQ(status(handle.get()).phase, phaseRunning);
    hook.reset(); // the running core's hook; the copy holds its own
    // Times only the handle's destruction, which joins the worker. With at least 20 microseconds
    // per pass of the loop, 250,000 passes alone would use up the 5 seconds allowed.
    const auto started = std::chrono::steady_clock::now();
    handle.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A copy of a hooked core already holds the hooks' breakpoints. Adopting one runs its step and the
// instruction it replaced, and writes nothing into the cartridge: a write would make the library copy
// the whole cartridge into a new 32 MiB block first, which the copy cannot be stopped during.
TEST(CheatHookAdopt, RunsTheStepAndTheReplacedInstructionWithoutCopyingTheCartridge)
{
    static std::atomic<std::uint32_t> steps { 0 };
    steps = 0;
    std::vector<std::uint8_t> rom = directSaveImage();
    const std::uint32_t address = game::hookSite + 2;
    const std::size_t offset = address - romBase;
    // Taken before the bytes are overwritten. Thumb instructions are stored low byte first, so the
    // bytes 0x01 0x48 give 0x4801.
    const std::uint32_t replaced = rom[offset] | rom[offset + 1] << 8;
    rom[offset] = CPU_COMPONENT_CHEAT_DEVICE; // BKPT for the cheat device, as a hooked core holds it
    rom[offset + 1] = 0xBE;
    Handle handle = loadedHandle(rom);
    auto hook = CheatHook::adopt(
        handle->core, "adopted", address, true, replaced, [](CheatHook&, void*) { ++steps; }, nullptr);
    ASSERT_NE(hook, nullptr);
    runFrames(handle.get(), 3);
    EXPECT_GT(steps, 0u);
    // One pass of the routine for each step shows that the game carries on properly after the
    // breakpoint.
    EXPECT_EQ(readWord(handle.get(), game::overworldRunsAddress), steps);
    EXPECT_TRUE(board(*handle).isPristine);
}

TEST(BridgeDirectSave, OnePressArmsOneAttemptAndANewPressArmsTheNext)
{
    Handle handle = readyHandle();
    ASSERT_EQ(vesk_core_set_keys(handle.get(), VESK_DIRECT_SAVE_KEY), VESK_RESULT_OK);
    // The key stays down for two frames, yet only one request is counted.
    runFrames(handle.get(), 2);
    EXPECT_EQ(status(handle.get()).request, 1u);
    ASSERT_EQ(vesk_core_set_keys(handle.get(), 0), VESK_RESULT_OK);
    runFrames(handle.get(), 1); // released for a frame, whether or not the first attempt has ended
    ASSERT_EQ(finish(handle.get()).phase, phaseDone);
    pressDirectSave(handle.get());
    const VeskDirectSaveStatus second = finish(handle.get());
    EXPECT_EQ(second.request, 2u);
    EXPECT_EQ(second.phase, phaseDone);
    // The second attempt starts from a game that already holds the first one's counter, so it goes
    // from 1 to 2.
    EXPECT_EQ(second.counter, 2u);
}

TEST(BridgeDirectSave, ACartridgeWithoutProfileKeepsNoRecord)
{
    Handle handle = loadedHandle();
    EXPECT_FALSE(vesk_core_supports_direct_save(handle.get()));
    // Without a profile the pseudo-key is not accepted in a key script, and a plain frame creates
    // no record. Asking for the status still succeeds and reports an idle phase with no request.
    const VeskKeyStep step { VESK_DIRECT_SAVE_KEY, 1 };
    EXPECT_EQ(vesk_core_key_script(handle.get(), &step, 1), VESK_RESULT_INVALID_ARGUMENT);
    runFrames(handle.get(), 1);
    EXPECT_EQ(handle->direct_save, nullptr);
    const VeskDirectSaveStatus none = status(handle.get());
    EXPECT_EQ(none.request, 0u);
    EXPECT_EQ(none.phase, phaseIdle);
    EXPECT_EQ(vesk_core_direct_save_status(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
}

TEST(BridgeDirectSave, LoadAndResetDropTheRecord)
{
    Handle handle = readyHandle();
    pressDirectSave(handle.get());
    ASSERT_EQ(finish(handle.get()).phase, phaseDone);
    const std::vector<std::uint8_t>& rom = profiledImage(Variant::exact);
    // The load is turned down because the handle already has a cartridge, but the record is
    // dropped all the same.
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(status(handle.get()).request, 0u);
    pressDirectSave(handle.get());
    // Counting starts again at 1. No finish follows, so the reset meets an attempt that may still
    // be armed or running.
    ASSERT_EQ(status(handle.get()).request, 1u);
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(status(handle.get()).request, 0u);
}

} // namespace
} // namespace veskcore::testing
