#pragma once

#include "VeskCore/internal/Mgba.hpp"

#include <cstdint>
#include <memory>

namespace veskcore {

// Which refresh a hook runs, so that a background copy of the core can rebuild it.
struct HookForwarding {
    std::uint8_t kind = 0; // 0: not forwarded; 1 to 3: a policy refresh that also runs in a copy
    std::uint8_t argument = 0;
};

// A named cheat set of a core's cheat device whose hook replaces one instruction of the running
// cartridge with a breakpoint. When the CPU reaches it, the library calls `step` and then executes
// `instructionToExecute()` in place of the breakpoint. Destroying the hook removes the set, which
// writes the replaced instruction back.
class CheatHook {
public:
    using Step = void (*)(CheatHook& hook, void* context);

    // Null when the core has no cheat device, memory runs out or no breakpoint could be placed.
    static std::unique_ptr<CheatHook> install(mCore* core, const char* name, std::uint32_t address,
        bool thumb, Step step, void* context, HookForwarding forwarding = {});

    // Installs a hook over a breakpoint that is already in the code (a copy of a hooked core):
    // `replaced` is the instruction the original hook replaced. The cartridge is not written, so the
    // breakpoint also stays when the hook is destroyed.
    static std::unique_ptr<CheatHook> adopt(mCore* core, const char* name, std::uint32_t address, bool thumb,
        std::uint32_t replaced, Step step, void* context, HookForwarding forwarding = {});

    ~CheatHook();
    CheatHook(const CheatHook&) = delete;
    CheatHook& operator=(const CheatHook&) = delete;

    std::uint32_t address() const;
    bool thumb() const;
    HookForwarding forwarding() const { return forwarding_; }
    Step step() const { return step_; }
    std::uint32_t instructionToExecute() const;
    void setInstructionToExecute(std::uint32_t instruction);

    // Moves this hook's set in front of the core's other sets, so that it runs first at a shared breakpoint.
    void runFirst();

    // The hook of one of the bridge's own sets, or null for a set that someone else installed.
    static CheatHook* of(mCheatSet* set);

private:
    struct Set;
    CheatHook(mCore* core, Set* set, Step step, void* context, HookForwarding forwarding);
    static std::unique_ptr<CheatHook> create(mCore* core, const char* name, std::uint32_t address, bool thumb,
        Step step, void* context, HookForwarding forwarding, const std::uint32_t* replaced);
    static void refresh(mCheatSet* set, mCheatDevice* device);

    mCore* core_;
    Set* set_;
    Step step_;
    void* context_;
    HookForwarding forwarding_;
};

// Whether an instruction at `address` already carries a hook of any cheat set of the core.
bool isHooked(mCore* core, std::uint32_t address);

// Whether the code at `address` is a breakpoint the cheat device placed.
bool holdsBreakpoint(mCore* core, std::uint32_t address, bool thumb);

} // namespace veskcore
