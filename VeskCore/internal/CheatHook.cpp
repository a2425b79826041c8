/*
 * Places breakpoints in a running cartridge through the library's cheat device and calls a step
 * function when the CPU reaches one. Installing and adopting share one path: the set the library
 * makes is moved into a larger block with room for an owner pointer, given a hook record and a
 * refresh function, and added to the device. That refresh function later finds the owner and runs
 * its step. A hook must be destroyed while its core still exists, because the destructor asks the
 * core for its device.
 */
#include "VeskCore/internal/CheatHook.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace veskcore {

// The library allocates a set with createSet and frees it with free(); ours carries its owner behind
// the library's record so that the refresh can find it.
struct CheatHook::Set {
    GBACheatSet set;
    CheatHook* owner;
};

namespace {

// While an instruction executes, the program counter is two instructions ahead of it. A counter of
// 0x08000104 means 0x08000100 in Thumb state and 0x080000FC in ARM state.
std::uint32_t currentInstructionAddress(const ARMCore& cpu)
{
    const std::uint32_t width = cpu.cpsr.t ? 2 : 4;
    return static_cast<std::uint32_t>(cpu.gprs[ARM_PC]) - width * 2;
}

} // namespace

CheatHook::CheatHook(mCore* core, Set* set, Step step, void* context, HookForwarding forwarding)
    : core_(core)
    , set_(set)
    , step_(step)
    , context_(context)
    , forwarding_(forwarding)
{
}

std::unique_ptr<CheatHook> CheatHook::install(mCore* core, const char* name, std::uint32_t address,
    bool thumb, Step step, void* context, HookForwarding forwarding)
{
    return create(core, name, address, thumb, step, context, forwarding, nullptr);
}

std::unique_ptr<CheatHook> CheatHook::adopt(mCore* core, const char* name, std::uint32_t address, bool thumb,
    std::uint32_t replaced, Step step, void* context, HookForwarding forwarding)
{
    return create(core, name, address, thumb, step, context, forwarding, &replaced);
}

std::unique_ptr<CheatHook> CheatHook::create(mCore* core, const char* name, std::uint32_t address, bool thumb,
    Step step, void* context, HookForwarding forwarding, const std::uint32_t* replaced)
{
    mCheatDevice* device = core->cheatDevice(core);
    if (!device) {
        return nullptr;
    }
    mCheatSet* made = device->createSet(device, name);
    if (!made) {
        return nullptr;
    }
    auto* set = static_cast<Set*>(std::malloc(sizeof(Set)));
    if (!set) {
        mCheatSetDeinit(made);
        return nullptr;
    }
    // This moves the set: the strings and lists the old record pointed to now belong to the new
    // block. The old one is therefore given up with plain free, as mCheatSetDeinit would release
    // them while still in use.
    std::memcpy(&set->set, made, sizeof(GBACheatSet));
    std::free(made);
    set->owner = nullptr;
    auto* hook = static_cast<GBACheatHook*>(std::calloc(1, sizeof(GBACheatHook)));
    std::unique_ptr<CheatHook> owner(
        hook ? new (std::nothrow) CheatHook(core, set, step, context, forwarding) : nullptr);
    if (!owner) {
        std::free(hook);
        mCheatSetDeinit(&set->set.d);
        return nullptr;
    }
    hook->address = address;
    hook->mode = thumb ? MODE_THUMB : MODE_ARM;
    hook->refs = 1;
    set->set.hook = hook;
    set->set.d.refresh = &CheatHook::refresh;
    set->owner = owner.get();
    if (replaced) {
        // The breakpoint is already in the code: counted as placed, the library does not write it
        // again, which would first copy the whole cartridge into a new 32 MiB block.
        hook->patchedOpcode = *replaced;
        // Adding the set raises this count to 2 and removing it lowers it to 1, not 0, which is
        // why the breakpoint outlives an adopted hook.
        hook->reentries = 1;
    }
    mCheatAddSet(device, &set->set.d);
    // Adding the set reports no result, so the code is read back to learn whether the breakpoint
    // is there.
    if (!holdsBreakpoint(core, address, thumb)) {
        return nullptr; // the destructor removes the set again
    }
    return owner;
}

CheatHook::~CheatHook()
{
    if (mCheatDevice* device = core_->cheatDevice(core_)) {
        // Removal needs the hook record to put the instruction back, so it comes before the deinit
        // that frees the set.
        mCheatRemoveSet(device, &set_->set.d);
    }
    mCheatSetDeinit(&set_->set.d);
}

std::uint32_t CheatHook::address() const
{
    return set_->set.hook->address;
}

bool CheatHook::thumb() const
{
    return set_->set.hook->mode == MODE_THUMB;
}

std::uint32_t CheatHook::instructionToExecute() const
{
    return set_->set.hook->patchedOpcode;
}

void CheatHook::setInstructionToExecute(std::uint32_t instruction)
{
    set_->set.hook->patchedOpcode = instruction;
}

void CheatHook::runFirst()
{
    mCheatDevice* device = core_->cheatDevice(core_);
    if (!device) {
        return;
    }
    mCheatSets& sets = device->cheats;
    // Each swap moves the set one place forward, where the next pass finds it again: A, B, H
    // becomes A, H, B and then H, A, B. The others keep their order.
    for (size_t i = mCheatSetsSize(&sets); i-- > 1;) {
        mCheatSet** slot = mCheatSetsGetPointer(&sets, i);
        if (*slot == &set_->set.d) {
            std::swap(*slot, *mCheatSetsGetPointer(&sets, i - 1));
        }
    }
}

CheatHook* CheatHook::of(mCheatSet* set)
{
    // The refresh pointer serves as the type tag: a set without it may end where the library's
    // record ends, with no owner behind it to read.
    return set->refresh == &CheatHook::refresh ? reinterpret_cast<Set*>(set)->owner : nullptr;
}

void CheatHook::refresh(mCheatSet* cheatSet, mCheatDevice* device)
{
    auto* set = reinterpret_cast<Set*>(cheatSet);
    const GBACheatHook& hook = *set->set.hook;
    const auto& cpu = *static_cast<ARMCore*>(device->p->cpu);
    // The library may also refresh every set at frame end; only the breakpoint itself runs the step.
    const bool atHook
        = currentInstructionAddress(cpu) == hook.address && (cpu.cpsr.t ? MODE_THUMB : MODE_ARM) == hook.mode;
    if (atHook && set->owner) {
        set->owner->step_(*set->owner, set->owner->context_);
    }
}

bool isHooked(mCore* core, std::uint32_t address)
{
    mCheatDevice* device = core->cheatDevice(core);
    if (!device) {
        return false;
    }
    for (size_t i = 0; i < mCheatSetsSize(&device->cheats); ++i) {
        auto* set = reinterpret_cast<GBACheatSet*>(*mCheatSetsGetPointer(&device->cheats, i));
        if (set->hook && set->hook->address == address) {
            return true;
        }
    }
    return false;
}

bool holdsBreakpoint(mCore* core, std::uint32_t address, bool thumb)
{
    if (thumb) {
        // The low byte is the breakpoint's immediate value, so anything from 0xBE00 to 0xBEFF
        // matches.
        return (core->rawRead16(core, address, -1) & 0xFF00) == 0xBE00;
    }
    return (core->rawRead32(core, address, -1) & 0xFFF000F0) == 0xE1200070;
}

} // namespace veskcore
