/*
 * Saves the game on a key press by running the game's own save routines in a background copy of
 * the core and carrying the result into the running game. directSaveBeforeFrame arms a request and
 * installs a hook; when the game reaches it, foregroundStep takes a snapshot and starts a worker
 * thread, and directSaveAfterFrame then looks after each frame whether the copy is done. The
 * result is installed only if the running game's save and watched cells still equal the snapshot.
 * The record on the handle carries the phase, hook and job between these calls, so they must
 * bracket each emulated frame.
 */
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/internal/SaveFile.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veskcore {

namespace {

// Counted from the arming frame, whose own hook hits are ignored: armed at frame 10, a hit counts
// in frames 11 to 14, and after frame 14 the request is refused.
constexpr std::uint64_t hookReachFrames = 4;
// runCopy goes on while the elapsed frames are at most this, so it gives up once the copy has run
// 3000.
constexpr std::uint32_t copyFrameBudget = 2999;
constexpr std::uint64_t jobOverdueFrames = 3600;
// Counted from the frame in which the finished copy was first seen; until it runs out, a closed
// gate only delays the install.
constexpr std::uint64_t installWindowFrames = 7200;
constexpr std::uint32_t thumbBranchToR3 = 0x4718;
constexpr std::size_t hookListLimit = 64;
constexpr std::uint32_t lastCellAddress = 0x03FFFFFF;
constexpr std::uint16_t successfulSave = 1;

// Apart from workerFinished, the values are refusal reasons, so examineJob can hand a worker's
// status to fail() without translating it.
enum : std::uint8_t {
    workerFinished = 0,
    workerStackMismatch = reasonStackMismatch,
    workerSetupFailed = reasonNoJob,
    workerTripwire = reasonTripwire,
    workerNoSave = reasonNoSave,
};

// The hook sites and save routines of these cartridges are identified by digests of their code. A
// profile whose digests do not match the running ROM is refused before anything is hooked.
std::deque<VeskDirectSaveProfile> builtInProfiles()
{
    // The base carries no ROM digest and is not returned. It holds the addresses that the next two
    // profiles share, which differ in their digest alone.
    VeskDirectSaveProfile fireRedBase;
    fireRedBase.hook_address = 0x080565B6;
    fireRedBase.hook_site = 0x080565B4;
    fireRedBase.hook_site_length = 44;
    fireRedBase.callback_address = 0x030030F4;
    fireRedBase.overworld_callback = 0x080565B5;
    fireRedBase.gate = { 0x03003529, 0x03000F9C, 0x03000EA8, 0x02037ABF, 0x0203709C };
    fireRedBase.flag_address = 0x02031DB0;
    fireRedBase.counter_address = 0x03005390;
    fireRedBase.result_address = 0x03005420;
    fireRedBase.error_address = 0x0300538C;
    fireRedBase.busy_address = 0x03007428;
    fireRedBase.preserved_address = 0x03000FA4;
    fireRedBase.call_count = 3;
    fireRedBase.calls[0] = { 0x080590D9, 0, 0, 128, {} };
    fireRedBase.calls[1] = { 0x08112451, 0, 0, 26, {} };
    fireRedBase.calls[2] = { 0x0806F941, 0, 0, 60, {} };
    fireRedBase.cell_count = 9;
    // A cell is an address, a byte count and an optional pointer address. For the last one, the
    // word at 0x03005008 is read when the job starts and 0x1200 is added to it, so a word of
    // 0x02025000 gives 0x02026200.
    fireRedBase.cells = { { { 0x03005390, 4, 0 }, { 0x03005380, 2, 0 }, { 0x03005384, 4, 0 },
        { 0x03005388, 2, 0 }, { 0x0300538C, 4, 0 }, { 0x03005420, 2, 0 }, { 0x03005398, 2, 0 },
        { 0x02031DB0, 1, 0 }, { 0x1200, 4, 0x03005008 } } };

    VeskDirectSaveProfile redux = fireRedBase;
    redux.rom_sha1 = romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce");
    VeskDirectSaveProfile radicalRed = fireRedBase;
    radicalRed.rom_sha1 = romDigest("964f951a0fdaf209e4ea1344883ef0d557bb3a80");

    VeskDirectSaveProfile inclementEmerald;
    inclementEmerald.rom_sha1 = romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1");
    inclementEmerald.hook_address = 0x0809F856;
    inclementEmerald.hook_site = 0x0809F854;
    inclementEmerald.hook_site_length = 44;
    inclementEmerald.callback_address = 0x03002C04;
    inclementEmerald.overworld_callback = 0x0809F855;
    inclementEmerald.gate = { 0x03003039, 0x03000F2C, 0x03000E38, 0x02038EE3, 0x020384C4 };
    inclementEmerald.flag_address = 0x020331DC;
    inclementEmerald.counter_address = 0x03004FF0;
    inclementEmerald.result_address = 0x03005084;
    inclementEmerald.error_address = 0x03004FEC;
    inclementEmerald.busy_address = 0x030066E8;
    inclementEmerald.argument_flag_clear = 0;
    inclementEmerald.argument_flag_set = 4;
    // With this set, a flag that was 1 is cleared in the copy after the save. The flag is also one
    // of the cells below, which is how the clearing reaches the running game.
    inclementEmerald.clear_flag = 1;
    inclementEmerald.call_count = 4;
    inclementEmerald.calls[0] = { 0x080A1DDD, 0, 0, 116, {} };
    inclementEmerald.calls[1] = { 0x0809E1C5, 0, 0, 52, {} };
    inclementEmerald.calls[2] = { 0x081DD2C1, 0, 0, 56, {} };
    inclementEmerald.calls[3] = { 0x081858B9, 0, 1, 72, {} };
    inclementEmerald.cell_count = 8;
    inclementEmerald.cells
        = { { { 0x03004FF0, 4, 0 }, { 0x03004FE0, 4, 0 }, { 0x03004FE4, 4, 0 }, { 0x03004FE8, 4, 0 },
            { 0x03004FEC, 4, 0 }, { 0x03005084, 4, 0 }, { 0x020331DC, 1, 0 }, { 0x1C24, 4, 0x03004B6C } } };

    return { redux, radicalRed, inclementEmerald };
}

std::mutex profilesMutex;

// Callers hold profilesMutex while they use the table. A deque keeps its elements in place when
// one is appended, so the profile pointers that records and jobs keep stay valid while profiles
// are added.
std::deque<VeskDirectSaveProfile>& profileTable()
{
    static std::deque<VeskDirectSaveProfile> table = builtInProfiles();
    return table;
}

} // namespace

void addDirectSaveProfile(const VeskDirectSaveProfile& profile)
{
    std::scoped_lock lock(profilesMutex);
    profileTable().push_back(profile);
}

// The first match wins, so a profile added later for a digest already in the table is not found.
// The pointer may outlive the lock because entries are only appended.
const VeskDirectSaveProfile* findDirectSaveProfile(const VeskCore& handle)
{
    if (!handle.loaded || !handle.rom_sha1_valid) {
        return nullptr;
    }
    std::scoped_lock lock(profilesMutex);
    for (const VeskDirectSaveProfile& profile : profileTable()) {
        if (profile.rom_sha1 == handle.rom_sha1) {
            return &profile;
        }
    }
    return nullptr;
}

// A hook of the running core as noted for the copy: where it sits, the instruction it stands in
// for, and the step to run if it is forwarded.
struct RecordedHook {
    std::uint32_t address = 0;
    std::uint32_t replaced = 0;
    bool arm = false;
    HookForwarding forwarding;
    CheatHook::Step step = nullptr;
};

// Holds what one background save needs, gathered on the caller's thread before the worker starts,
// so that the worker emulates its own core and not the running one. Destroying the job cancels the
// worker and waits for it, because the thread uses these members until it ends.
struct DirectSaveJob {
    const VeskDirectSaveProfile* profile = nullptr;
    std::vector<std::uint8_t> rom; // padded as the handle's copy is
    std::size_t romSize = 0;
    std::vector<std::uint8_t> state;
    std::vector<std::uint8_t> saveSnapshot;
    int saveType = SAVEDATA_AUTODETECT;
    bool clockPresent = false;
    std::int64_t clockOffset = 0;
    std::uint8_t clockControl = 0;
    std::uint8_t flagValue = 0;
    std::uint32_t preservedValue = 0;
    std::uint32_t hookOriginal = 0;
    std::vector<RecordedHook> hooks;
    std::unique_ptr<VeskCore> shadow;
    std::array<std::uint32_t, 16> cellAddresses {};
    std::array<std::array<std::uint8_t, 4>, 16> cellsBefore {};

    // Written by the worker only, read by the caller after `done`.
    mCore* core = nullptr;
    std::uint32_t callCounter = 0;
    // The stack pointer at the hook when the copy was set up. A save routine that returns properly
    // brings it back to this value, so a different one ends the copy.
    std::uint32_t expectedStack = 0;
    std::uint32_t returnLink = 0;
    bool finished = false;
    bool stackMismatch = false;
    bool crashed = false;
    bool tripped = false;
    std::uint32_t tripwireAddress = 0;
    bool resultValid = false;
    std::uint8_t workerStatus = workerSetupFailed;
    std::uint32_t counter = 0;
    std::uint32_t errorWord = 0;
    std::uint32_t framesUsed = 0;
    std::uint16_t result = 0;
    std::vector<std::uint8_t> resultSave;
    std::array<std::array<std::uint8_t, 4>, 16> cellsAfter {};

    std::atomic<bool> cancel { false };
    std::atomic<bool> done { false };
    std::thread thread;

    bool cancelled() const { return cancel.load(std::memory_order_acquire); }

    ~DirectSaveJob()
    {
        cancel.store(true, std::memory_order_release);
        if (thread.joinable()) {
            thread.join();
        }
    }
};

// Defined here, where DirectSaveJob is a complete type, because the record owns a job.
DirectSaveRecord::DirectSaveRecord() = default;
DirectSaveRecord::~DirectSaveRecord() = default;

namespace {

template <typename T> bool readGame(VeskCore& handle, std::uint32_t address, T& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

void setPhase(VeskCore& handle, std::uint8_t phase, std::uint8_t reason)
{
    VeskDirectSaveStatus& status = handle.direct_save->status;
    status.phase = phase;
    status.refusal = reason;
    status.changed_frame = status.frame;
}

// Puts the recorded instruction back before dropping the hook. With no hook it does nothing, so it
// may be called after any frame.
void removeHook(DirectSaveRecord& record)
{
    if (record.hook) {
        record.hook->setInstructionToExecute(record.hook_original);
        record.hook.reset();
    }
}

// Checks the code around the hook and in each save routine against the profile's digests. It also
// requires call_count to lie between 1 and the array's size, which prepareCall relies on for its
// index. The hook must sit 2 bytes into its site, as 0x080565B6 does for 0x080565B4.
bool codeMatches(const VeskCore& handle, const VeskDirectSaveProfile& profile)
{
    if (!regional_hash(handle, profile.hook_site, profile.hook_site_length, profile.hook_site_digest)
        || profile.hook_address != profile.hook_site + 2 || profile.call_count == 0
        || profile.call_count > profile.calls.size()) {
        return false;
    }
    return std::all_of(profile.calls.begin(), profile.calls.begin() + profile.call_count,
        [&](const VeskDirectSaveProfile::Call& call) {
            // A routine's address carries the Thumb bit, but its code starts at the even address,
            // so 0x080590D9 is hashed from 0x080590D8.
            return regional_hash(handle, call.routine & ~1U, call.codeLength, call.codeDigest);
        });
}

// The game is in its overworld loop and not in a state where saving could corrupt anything.
bool gatePasses(VeskCore& handle, const VeskDirectSaveProfile& profile, bool checkFlagAndBusy)
{
    std::uint32_t callback = 0;
    std::array<std::uint8_t, 5> gate {};
    for (std::size_t i = 0; i < gate.size(); ++i) {
        if (!readGame(handle, profile.gate[i], gate[i])) {
            return false;
        }
    }
    if (!readGame(handle, profile.callback_address, callback) || callback != profile.overworld_callback
        || (gate[0] & 0x02) || gate[1] != 0 || gate[2] != 2 || gate[4] != 0 || (gate[3] & 0x80)) {
        return false;
    }
    // Asked only when a save starts. At install time runningGameUnchanged has already checked the
    // busy word, and the built-in profiles watch the flag as a cell.
    if (checkFlagAndBusy) {
        std::uint8_t flag = 0;
        std::uint16_t busy = 0;
        if (!readGame(handle, profile.flag_address, flag) || flag > 1
            || !readGame(handle, profile.busy_address, busy) || busy != 0) {
            return false;
        }
    }
    return !flashBusy(handle);
}

// The core allocates the buffer, which is freed here once copied. If it hands back no data the
// result is an empty vector, which startJob treats as a failure.
std::vector<std::uint8_t> cloneSave(mCore* core)
{
    void* data = nullptr;
    const std::size_t size = core->savedataClone(core, &data);
    std::vector<std::uint8_t> bytes;
    if (data) {
        bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        std::free(data);
    }
    return bytes;
}

// A call marked flagArgument takes its argument from the game's save flag: with argument_flag_set
// 4 and argument_flag_clear 0, a flag of 1 passes 4 and a flag of 0 passes 0.
std::uint32_t argumentFor(const DirectSaveJob& job, const VeskDirectSaveProfile::Call& call)
{
    if (!call.flagArgument) {
        return call.argument;
    }
    return job.flagValue == 1 ? job.profile->argument_flag_set : job.profile->argument_flag_clear;
}

// Sets up the registers for the next save routine; the link register leads back to the hook.
void prepareCall(DirectSaveJob& job, ARMCore& cpu, std::uint32_t index)
{
    const VeskDirectSaveProfile::Call& call = job.profile->calls[index];
    // r0 is the routine's argument and r3 the target of the BX r3 that enters it. Bit 0 is set in
    // both addresses so that the CPU stays in Thumb state on entry and on return.
    cpu.gprs[0] = static_cast<std::int32_t>(argumentFor(job, call));
    cpu.gprs[3] = static_cast<std::int32_t>(call.routine | 1);
    cpu.gprs[ARM_LR] = static_cast<std::int32_t>(job.profile->hook_address | 1);
}

// Runs when the copy comes back to the hook after a save routine. With three calls, setUpCopy
// enters routine 0, the first two hits enter routines 1 and 2, and the third restores the link
// register and marks the job finished.
void backgroundStep(CheatHook& hook, void* context)
{
    auto& job = *static_cast<DirectSaveJob*>(context);
    // The original instruction is the default, so the early returns and the finish let the game's
    // own code go on; only a further call swaps in BX r3.
    hook.setInstructionToExecute(job.hookOriginal);
    if (job.finished || job.stackMismatch) {
        return;
    }
    auto& cpu = *static_cast<ARMCore*>(job.core->cpu);
    if (static_cast<std::uint32_t>(cpu.gprs[ARM_SP]) != job.expectedStack) {
        job.stackMismatch = true;
        return;
    }
    if (++job.callCounter < job.profile->call_count) {
        prepareCall(job, cpu, job.callCounter);
        hook.setInstructionToExecute(thumbBranchToR3);
        return;
    }
    cpu.gprs[ARM_LR] = static_cast<std::int32_t>(job.returnLink);
    job.finished = true;
}

// Stands in for a hook that has no forwarding. The copy does not repeat what that hook does, so
// reaching it before the routines finish makes runCopy give up. Only the first address is kept.
void tripwireStep(CheatHook& hook, void* context)
{
    auto& job = *static_cast<DirectSaveJob*>(context);
    if (!job.finished && !job.tripped) {
        job.tripped = true;
        job.tripwireAddress = hook.address();
    }
}

void copyCrashed(void* context)
{
    static_cast<DirectSaveJob*>(context)->crashed = true;
}

// The core keeps this event scheduled while flash is still settling after a write, so a pending
// one means that the save may not be complete yet.
bool copyFlashBusy(mCore* core)
{
    const auto& gba = *static_cast<GBA*>(core->board);
    return mTimingIsScheduled(&gba.timing, &gba.memory.savedata.dust);
}

// Brings the copy to the snapshot, hooked as the running core was. False when anything is missing.
bool setUpCopy(DirectSaveJob& job, std::vector<std::unique_ptr<CheatHook>>& hooks)
{
    mCore* core = job.core;
    mCoreInitConfig(core, nullptr);
    mCoreConfigSetDefaultIntValue(&core->config, "useBios", 0);
    mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
    mCoreLoadForeignConfig(core, &core->config);
    mCoreCallbacks callbacks {};
    callbacks.context = &job;
    callbacks.coreCrashed = copyCrashed;
    core->addCoreCallbacks(core, &callbacks);

    // Each step below can take a while on a busy machine; a cancelled job skips the rest.
    if (job.cancelled()) {
        return false;
    }
    // The file reads job.rom in place, so work() empties that buffer only after the core is torn
    // down. A file the core did not take is closed here.
    VFile* romFile = VFileFromConstMemory(job.rom.data(), job.romSize);
    if (!romFile || !core->loadROM(core, romFile)) {
        if (romFile) {
            romFile->close(romFile);
        }
        return false;
    }
    VFile* saveFile = openSaveFile(job.saveSnapshot);
    if (!saveFile || !core->loadSave(core, saveFile)) {
        if (saveFile) {
            saveFile->close(saveFile);
        }
        return false;
    }
    core->reset(core);
    GBA& gba = *static_cast<GBA*>(core->board);
    // The copy may not have settled on the same save type as the running core, so the recorded
    // type is forced before the state is loaded.
    if (gba.memory.savedata.type != job.saveType) {
        GBASavedataForceType(&gba.memory.savedata, static_cast<SavedataType>(job.saveType));
    }
    if (job.cancelled() || !core->cheatDevice(core) || !core->loadState(core, job.state.data())) {
        return false;
    }
    if (job.clockPresent && (gba.memory.hw.devices & HW_RTC)) {
        // Set after loadState so that the recorded clock values are the ones that stand.
        gba.memory.hw.rtc.offset = static_cast<time_t>(job.clockOffset);
        gba.memory.hw.rtc.control = job.clockControl;
    }

    auto& cpu = *static_cast<ARMCore*>(core->cpu);
    const std::uint32_t hookAddress = job.profile->hook_address;
    // In Thumb state the program counter is 4 bytes ahead, so a copy stopped at 0x080565B6 shows
    // 0x080565BA. Anything else means that the copy does not stand at the hook, and the first
    // routine could not be entered from there.
    if (job.cancelled() || !cpu.cpsr.t || static_cast<std::uint32_t>(cpu.gprs[ARM_PC]) - 4 != hookAddress
        || !holdsBreakpoint(core, hookAddress, true)) {
        return false;
    }
    auto saveHook = CheatHook::adopt(
        core, "Quor direct save (background)", hookAddress, true, job.hookOriginal, backgroundStep, &job);
    if (!saveHook) {
        return false;
    }
    hooks.push_back(std::move(saveHook));
    for (const RecordedHook& recorded : job.hooks) {
        // A recorded hook whose breakpoint is not in the copy's memory has nothing to take over,
        // so it is left out instead of failing the setup.
        if (!holdsBreakpoint(core, recorded.address, !recorded.arm)) {
            continue;
        }
        // Forwarded hooks run their own step, but with the shadow handle as context, so that they
        // reach the copy; the others become tripwires.
        const bool forwarded = recorded.forwarding.kind != 0;
        auto hook = forwarded
            ? CheatHook::adopt(core, "Quor policy (background save)", recorded.address, !recorded.arm,
                recorded.replaced, recorded.step, job.shadow.get(), recorded.forwarding)
            : CheatHook::adopt(core, "Quor policy tripwire", recorded.address, !recorded.arm,
                recorded.replaced, tripwireStep, &job);
        if (!hook) {
            return false;
        }
        hooks.push_back(std::move(hook));
    }

    job.expectedStack = static_cast<std::uint32_t>(cpu.gprs[ARM_SP]);
    job.returnLink = static_cast<std::uint32_t>(cpu.gprs[ARM_LR]);
    job.callCounter = 0;
    // The copy stands at the hook's breakpoint: entering the first routine is a BX r3 run in its place.
    prepareCall(job, cpu, 0);
    ARMRunFake(&cpu, thumbBranchToR3);
    return true;
}

void runCopy(DirectSaveJob& job)
{
    mCore* core = job.core;
    // The elapsed frames are an unsigned difference, which stays right if the counter wraps: from
    // 0xFFFFFFFE to 1 is 3 frames. A finished job still runs on while its flash is busy, so that
    // the last write is in the save cloned below.
    const std::uint32_t startFrame = core->frameCounter(core);
    // One run loop is a short slice of emulated cycles (up to the next scheduled event), so the
    // cancel flag is seen promptly.
    while (!job.cancelled() && !job.stackMismatch && !job.tripped && !job.crashed
        && core->frameCounter(core) - startFrame <= copyFrameBudget
        && !(job.finished && !copyFlashBusy(core))) {
        core->runLoop(core);
    }
    job.framesUsed = core->frameCounter(core) - startFrame;
    if (job.tripped) {
        job.workerStatus = workerTripwire;
        return;
    }
    if (job.stackMismatch) {
        job.workerStatus = workerStackMismatch;
        return;
    }
    // workerStatus still holds the workerNoSave that work() set, and that is the reason the caller
    // will see for these cases.
    if (!job.finished || job.crashed || job.cancelled() || copyFlashBusy(core)) {
        return;
    }
    const VeskDirectSaveProfile& profile = *job.profile;
    // This write and the next come before the cells are read, so that cellsAfter includes their
    // effect. In the third built-in profile a flag that was 1 becomes 0 here, and install() then
    // writes that 0 to the running game.
    if (profile.preserved_address) {
        core->busWrite32(core, profile.preserved_address, job.preservedValue);
    }
    if (profile.clear_flag == 1 && job.flagValue == 1) {
        core->busWrite8(core, profile.flag_address, 0);
    }
    job.counter = core->busRead32(core, profile.counter_address);
    job.result = static_cast<std::uint16_t>(core->busRead16(core, profile.result_address));
    job.errorWord = core->busRead32(core, profile.error_address);
    for (std::uint32_t i = 0; i < profile.cell_count; ++i) {
        for (std::uint8_t b = 0; b < profile.cells[i].size; ++b) {
            job.cellsAfter[i][b] = static_cast<std::uint8_t>(core->busRead8(core, job.cellAddresses[i] + b));
        }
    }
    job.resultSave = cloneSave(core);
    // install() replaces the whole save, so a clone whose size differs from the snapshot is not
    // accepted.
    job.resultValid = job.resultSave.size() == job.saveSnapshot.size();
    if (job.resultValid) {
        job.workerStatus = workerFinished;
    }
}

// The background thread: runs the game's save routines in a copy of the core.
void work(DirectSaveJob& job)
{
    job.workerStatus = workerSetupFailed;
    job.core = GBACoreCreate();
    // A core whose init failed is only freed, since there is nothing for deinit to undo.
    if (job.core && !job.core->init(job.core)) {
        std::free(job.core);
        job.core = nullptr;
    }
    if (job.core) {
        // Forwarded policy hooks run against the shadow handle, so it must reach the copy's memory.
        job.shadow->core = job.core;
        std::vector<std::unique_ptr<CheatHook>> hooks;
        if (setUpCopy(job, hooks)) {
            job.workerStatus = workerNoSave;
            runCopy(job);
        }
        // The hooks were adopted on this core, so they must go before it does; the shadow's
        // pointer is cleared too, so that it does not outlive the core.
        hooks.clear();
        job.shadow->core = nullptr;
        mCoreConfigDeinit(&job.core->config);
        job.core->deinit(job.core);
        job.core = nullptr;
    }
    job.rom = {};
    job.state = {};
    // Stored last and with release order, so a caller that sees it set can read the results
    // written before it.
    job.done.store(true, std::memory_order_release);
}

// Lists the running core's other hooks so that setUpCopy can take over their breakpoints. One
// entry is kept per address, and a 65th distinct address fails the job instead of leaving a hook
// out unnoticed. The direct save's own hook is skipped because the copy handles it separately.
bool recordHooks(VeskCore& handle, DirectSaveJob& job)
{
    mCheatDevice* device = handle.core->cheatDevice(handle.core);
    if (!device) {
        return true;
    }
    for (std::size_t i = 0; i < mCheatSetsSize(&device->cheats); ++i) {
        mCheatSet* set = *mCheatSetsGetPointer(&device->cheats, i);
        CheatHook* hook = CheatHook::of(set);
        if (!hook || hook == handle.direct_save->hook.get()) {
            continue;
        }
        const bool known = std::ranges::any_of(
            job.hooks, [&](const RecordedHook& recorded) { return recorded.address == hook->address(); });
        if (known) {
            continue;
        }
        if (job.hooks.size() == hookListLimit) {
            return false;
        }
        job.hooks.push_back({ hook->address(), hook->instructionToExecute(), !hook->thumb(),
            hook->forwarding(), hook->step() });
    }
    return true;
}

// Resolves each cell's address once, in the running game, and keeps its bytes. The same addresses
// serve later to read the copy, to compare the running game and to install, so a pointer that
// changes in between does not move the cell.
bool recordCells(VeskCore& handle, DirectSaveJob& job)
{
    const VeskDirectSaveProfile& profile = *job.profile;
    if (profile.cell_count > profile.cells.size()) {
        return false;
    }
    for (std::uint32_t i = 0; i < profile.cell_count; ++i) {
        const VeskDirectSaveProfile::Cell& cell = profile.cells[i];
        std::uint32_t address = cell.base;
        if (cell.pointer) {
            std::uint32_t offset = 0;
            if (!readGame(handle, cell.pointer, offset)) {
                return false;
            }
            address += offset;
        }
        // A cell has at most 4 bytes, the width of the before and after arrays. The address check
        // keeps a stray pointer value from becoming a place that install() writes to.
        if (cell.size > 4 || address < ewramBase || address > lastCellAddress) {
            return false;
        }
        if (cell.size
            && vesk_core_read_memory(&handle, address, job.cellsBefore[i].data(), cell.size)
                != VESK_RESULT_OK) {
            return false;
        }
        job.cellAddresses[i] = address;
    }
    return true;
}

// Called from foregroundStep while the game stands at the hook, so the ROM, state, save and cells
// all describe one instant. Returns null when one of them cannot be taken. The thread starts last,
// once the fields it reads are filled.
std::unique_ptr<DirectSaveJob> startJob(VeskCore& handle, DirectSaveRecord& record)
{
    auto job = std::make_unique<DirectSaveJob>();
    const VeskDirectSaveProfile& profile = *record.profile;
    mCore* core = handle.core;
    job->profile = &profile;
    job->hookOriginal = record.hook_original;
    job->flagValue = record.status.flag_value;
    if (profile.preserved_address && !readGame(handle, profile.preserved_address, job->preservedValue)) {
        return nullptr;
    }
    std::size_t mappedSize = 0;
    const auto* mapped = static_cast<const std::uint8_t*>(mCoreGetMemoryBlock(core, romBase, &mappedSize));
    if (!mapped || mappedSize < handle.rom_size) {
        return nullptr;
    }
    // The live mapping is copied because setUpCopy expects to find the hooks' breakpoints in the
    // copy. Bytes past the ROM's size stay zero.
    job->romSize = handle.rom_size;
    job->rom.assign(romAllocationSize(handle.rom_size), 0);
    std::copy_n(mapped, handle.rom_size, job->rom.begin());
    job->state.resize(core->stateSize(core));
    if (job->state.empty() || !core->saveState(core, job->state.data())) {
        return nullptr;
    }
    job->saveSnapshot = cloneSave(core);
    if (job->saveSnapshot.empty()) {
        return nullptr;
    }
    const GBA& gba = board(handle);
    job->saveType = gba.memory.savedata.type;
    job->clockPresent = hasClock(handle);
    if (job->clockPresent) {
        job->clockOffset = static_cast<std::int64_t>(gba.memory.hw.rtc.offset);
        job->clockControl = static_cast<std::uint8_t>(gba.memory.hw.rtc.control);
    }
    if (!recordHooks(handle, *job)) {
        return nullptr;
    }
    // A bare handle for forwarded steps. It carries the ROM's identity and the packet generation,
    // and work() points its core at the copy.
    job->shadow = std::make_unique<VeskCore>();
    VeskCore& shadow = *job->shadow;
    shadow.loaded = 1;
    shadow.packet.generation = handle.packet.generation;
    shadow.rom = handle.rom;
    shadow.rom_size = handle.rom_size;
    shadow.rom_sha1 = handle.rom_sha1;
    shadow.rom_sha1_valid = handle.rom_sha1_valid;
    if (!recordCells(handle, *job)) {
        return nullptr;
    }
    try {
        job->thread = std::thread(work, std::ref(*job));
    } catch (const std::system_error&) {
        return nullptr;
    }
    return job;
}

// Runs when the running game reaches the hook. It acts once, in a frame after the arming one, and
// leaves the phase refused, running or failed, so later hits do nothing until directSaveAfterFrame
// removes the hook.
void foregroundStep(CheatHook&, void* context)
{
    auto& handle = *static_cast<VeskCore*>(context);
    DirectSaveRecord& record = *handle.direct_save;
    VeskDirectSaveStatus& status = record.status;
    if (status.phase != phaseArmed || status.frame <= status.armed_frame) {
        return;
    }
    const VeskDirectSaveProfile& profile = *record.profile;
    if (!gatePasses(handle, profile, true)) {
        setPhase(handle, phaseRefused, reasonNotSavable);
        return;
    }
    readGame(handle, profile.flag_address, status.flag_value);
    // The copy's counter, and later the running game's, must be exactly one above this for the
    // save to count.
    readGame(handle, profile.counter_address, status.baseline_counter);
    status.started_frame = status.frame;
    status.background = 1;
    try {
        record.job = startJob(handle, record);
    } catch (const std::bad_alloc&) {
        record.job.reset();
    }
    if (record.job) {
        setPhase(handle, phaseRunning, reasonNone);
    } else {
        setPhase(handle, phaseFailed, reasonNoJob);
    }
}

void freeJob(DirectSaveRecord& record)
{
    record.job.reset();
}

// Freeing the job cancels a worker that is still running and waits for it to end, so this can
// block the caller.
void fail(VeskCore& handle, std::uint8_t reason)
{
    freeJob(*handle.direct_save);
    setPhase(handle, phaseFailed, reason);
}

// A result replaces the whole save, so if the game has saved or changed a watched cell since the
// snapshot, installing would undo that newer work. A failed read counts as a change.
bool runningGameUnchanged(VeskCore& handle, const DirectSaveJob& job)
{
    const DirectSaveRecord& record = *handle.direct_save;
    const VeskDirectSaveProfile& profile = *record.profile;
    std::uint32_t counter = 0;
    std::uint16_t busy = 0;
    if (!readGame(handle, profile.counter_address, counter) || counter != record.status.baseline_counter
        || flashBusy(handle) || !readGame(handle, profile.busy_address, busy) || busy != 0
        || cloneSave(handle.core) != job.saveSnapshot) {
        return false;
    }
    for (std::uint32_t i = 0; i < profile.cell_count; ++i) {
        std::array<std::uint8_t, 4> now {};
        const std::uint8_t size = profile.cells[i].size;
        if (size
            && (vesk_core_read_memory(&handle, job.cellAddresses[i], now.data(), size) != VESK_RESULT_OK
                || !std::equal(now.begin(), now.begin() + size, job.cellsBefore[i].begin()))) {
            return false;
        }
    }
    return true;
}

void install(VeskCore& handle, const DirectSaveJob& job)
{
    DirectSaveRecord& record = *handle.direct_save;
    const VeskDirectSaveProfile& profile = *record.profile;
    mCore* core = handle.core;
    // Written as the game writes its save: the library sees a new write and syncs it as usual.
    core->savedataRestore(core, job.resultSave.data(), job.resultSave.size(), true);
    board(handle).memory.savedata.dirty |= mSAVEDATA_DIRT_NEW;
    handle.save_written = 1;
    ++handle.save_activity;
    std::uint32_t restored = 0;
    for (std::uint32_t i = 0; i < profile.cell_count; ++i) {
        for (std::uint8_t b = 0; b < profile.cells[i].size; ++b) {
            // Only bytes that differ are written: a counter going from 7 to 8 changes one of its
            // four bytes and adds one to the count.
            if (job.cellsAfter[i][b] != job.cellsBefore[i][b]) {
                vesk_core_write_memory(&handle, job.cellAddresses[i] + b, &job.cellsAfter[i][b], 1);
                ++restored;
            }
        }
    }
    VeskDirectSaveStatus& status = record.status;
    status.cells_restored = restored;
    // Read back from the running game, so phaseDone depends on the counter and the result being
    // among the cells just written, as they are in the built-in profiles.
    readGame(handle, profile.counter_address, status.counter);
    readGame(handle, profile.result_address, status.attempt_status);
    // The `job` parameter refers to the object destroyed here, so nothing below may use it.
    freeJob(record);
    const bool saved
        = status.counter == status.baseline_counter + 1 && status.attempt_status == successfulSave;
    setPhase(handle, saved ? phaseDone : phaseFailed, reasonNone);
}

// Moves a running request on to done or failed. Unforced, it returns while the copy is still
// working and is called again after the next frame. Forced, it waits for the worker and settles
// the request in this one call.
void examineJob(VeskCore& handle, bool forced)
{
    DirectSaveRecord& record = *handle.direct_save;
    VeskDirectSaveStatus& status = record.status;
    if (!record.job) {
        setPhase(handle, phaseFailed, reasonNoSave);
        return;
    }
    DirectSaveJob& job = *record.job;
    if (!forced && !job.done.load(std::memory_order_acquire)) {
        // Failing an overdue job also cancels its worker.
        if (status.frame - status.started_frame >= jobOverdueFrames) {
            fail(handle, reasonNoSave);
        }
        return;
    }
    // Once the thread is joined, its plain result fields can be read without further locking.
    if (job.thread.joinable()) {
        job.thread.join();
    }
    // Frames are counted from 1, so 0 means that completion has not been noted yet. The install
    // window starts at the frame stored here.
    if (record.completion_frame == 0) {
        record.completion_frame = status.frame;
        status.job_frames = job.framesUsed;
    }
    if (!job.resultValid && job.workerStatus != workerFinished) {
        fail(handle, job.workerStatus);
        return;
    }
    const VeskDirectSaveProfile& profile = *record.profile;
    const bool usable = job.result == successfulSave && job.errorWord == 0
        && job.counter == status.baseline_counter + 1
        && cloneSave(handle.core).size() == job.resultSave.size();
    if (!usable) {
        fail(handle, reasonNoSave);
        return;
    }
    // Checked before the gate, and again in each frame spent waiting for it, so a game that has
    // moved on fails at once instead of using up the install window.
    if (!runningGameUnchanged(handle, job)) {
        fail(handle, reasonGameChanged);
        return;
    }
    // An unforced call tries a closed gate again after the next frame. If completion was noted at
    // frame 500, the request fails at frame 7700 with the gate still closed.
    if (!gatePasses(handle, profile, false)) {
        if (forced || status.frame - record.completion_frame >= installWindowFrames) {
            fail(handle, reasonNotInstallable);
        }
        return;
    }
    install(handle, job);
}

// Starts a request with a cleared status, keeping the frame count and raising the request number
// so that a caller can tell one request from the next. The ROM's code is checked before the hook
// goes in, and an address that is already hooked refuses the request.
void arm(VeskCore& handle, const VeskDirectSaveProfile& profile)
{
    DirectSaveRecord& record = *handle.direct_save;
    VeskDirectSaveStatus& status = record.status;
    record.profile = &profile;
    record.completion_frame = 0;
    const std::uint64_t request = status.request + 1;
    const std::uint64_t frame = status.frame;
    status = {};
    status.request = request;
    status.frame = frame;
    status.armed_frame = frame;
    status.phase = phaseArmed;
    if (!codeMatches(handle, profile)) {
        setPhase(handle, phaseRefused, reasonCodeMismatch);
        return;
    }
    if (record.hook) {
        return;
    }
    if (!isHooked(handle.core, profile.hook_address)) {
        record.hook = CheatHook::install(
            handle.core, "Quor direct save", profile.hook_address, true, foregroundStep, &handle);
    }
    if (!record.hook) {
        setPhase(handle, phaseRefused, reasonHookUnavailable);
        return;
    }
    record.hook_original = record.hook->instructionToExecute();
}

} // namespace

// Runs before a frame. A request starts only when the key goes from up to down: holding it does
// nothing more, and a press while a request is armed or running is used up without starting
// another. Until the first press with a matching profile there is no record and no frames are
// counted.
void directSaveBeforeFrame(VeskCore& handle, bool pseudoKeyDown)
{
    std::unique_ptr<DirectSaveRecord>& record = handle.direct_save;
    const VeskDirectSaveProfile* profile = findDirectSaveProfile(handle);
    if (record) {
        ++record->status.frame;
        if (!pseudoKeyDown) {
            record->key_down = 0;
            return;
        }
        if (record->key_down) {
            return;
        }
    } else {
        if (!pseudoKeyDown || !profile) {
            return;
        }
        record = std::make_unique<DirectSaveRecord>();
        record->status.frame = 1;
    }
    record->key_down = 1;
    if (!profile || record->status.phase == phaseArmed || record->status.phase == phaseRunning) {
        return;
    }
    arm(handle, *profile);
}

// Runs after a frame. Only an armed request keeps its hook. Once foregroundStep has changed the
// phase, the hook is taken out here, after the frame and not from inside its own step.
void directSaveAfterFrame(VeskCore& handle)
{
    if (!handle.direct_save) {
        return;
    }
    DirectSaveRecord& record = *handle.direct_save;
    const VeskDirectSaveStatus& status = record.status;
    if (status.phase == phaseArmed) {
        if (status.frame - status.armed_frame >= hookReachFrames) {
            setPhase(handle, phaseRefused, reasonHookNotReached);
            removeHook(record);
        }
        return;
    }
    removeHook(record);
    if (status.phase == phaseRunning && status.background) {
        examineJob(handle, false);
    }
}

// The hook is removed first, then the record goes, and with it the job, so this waits for a worker
// that is still running.
void clear_direct_save(VeskCore& handle)
{
    if (handle.direct_save) {
        removeHook(*handle.direct_save);
        handle.direct_save.reset();
    }
}

// Also true when there is no job. It neither waits nor joins, so it can be polled while the worker
// runs.
bool directSaveCopyStopped(const VeskCore& handle)
{
    const DirectSaveRecord* record = handle.direct_save.get();
    return !record || !record->job || record->job->done.load(std::memory_order_acquire);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// Looks only at the ROM's digest; arm() can still refuse a request when the code does not match
// the profile.
bool vesk_core_supports_direct_save(const VeskCore* handle)
{
    return handle && findDirectSaveProfile(*handle) != nullptr;
}

VeskResult vesk_core_direct_save_status(const VeskCore* handle, VeskDirectSaveStatus* destination)
{
    if (!handle || !destination) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *destination = handle->direct_save ? handle->direct_save->status : VeskDirectSaveStatus {};
    return VESK_RESULT_OK;
}

// Brings a running save to its end now, waiting for the worker and installing or failing at once.
// VESK_RESULT_OK means that no background save is left running, not that the save succeeded; the
// status tells that. If the handle is no longer loaded, the record is dropped with its result.
VeskResult vesk_core_direct_save_settle(VeskCore* handle)
{
    if (!handle) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    DirectSaveRecord* record = handle->direct_save.get();
    if (!record || record->status.phase != phaseRunning || !record->status.background) {
        return VESK_RESULT_OK;
    }
    if (!handle->loaded) {
        clear_direct_save(*handle);
        return VESK_RESULT_INVALID_STATE;
    }
    removeHook(*record);
    examineJob(*handle, true);
    return VESK_RESULT_OK;
}

} // extern "C"
