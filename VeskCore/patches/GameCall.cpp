#include "VeskCore/patches/GameCall.hpp"

#include <mgba/internal/arm/arm.h>

namespace veskcore {

namespace {

constexpr std::uint32_t callStack = 0x03007D00;
// The routine returns to this Thumb address in IWRAM, which is never executed.
constexpr std::uint32_t callReturn = 0x03007F00;
constexpr std::uint32_t thumbWord = 2;

// What the CPU does on a Thumb branch: the state, then the pipeline refilled from the target.
void enterThumb(ARMCore& cpu, std::uint32_t target)
{
    if (cpu.executionMode != MODE_THUMB) {
        cpu.executionMode = MODE_THUMB;
        cpu.cpsr.t = 1;
        cpu.memory.activeMask |= 2;
        cpu.nextEvent = cpu.cycles;
    }
    const std::uint32_t pc = target & ~1U;
    cpu.memory.setActiveRegion(&cpu, pc);
    cpu.prefetch[0] = cpu.memory.load16(&cpu, pc, nullptr);
    cpu.prefetch[1] = cpu.memory.load16(&cpu, pc + thumbWord, nullptr);
    cpu.gprs[ARM_PC] = static_cast<std::int32_t>(pc + thumbWord);
}

} // namespace

std::optional<std::uint32_t> nr_call_values(VeskCore& handle, std::uint32_t routine,
    const std::array<std::uint32_t, 3>& arguments, std::uint32_t budget)
{
    auto& cpu = *static_cast<ARMCore*>(handle.core->cpu);
    cpu.gprs[ARM_SP] = static_cast<std::int32_t>(callStack);
    cpu.gprs[ARM_LR] = static_cast<std::int32_t>(callReturn | 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        cpu.gprs[i] = static_cast<std::int32_t>(arguments[i]);
    }
    cpu.gprs[3] = 0;
    cpu.cpsr.i = 1;
    enterThumb(cpu, routine);
    for (std::uint32_t step = 0; step < budget && !handle.crashed; ++step) {
        ARMRun(&cpu);
        if (cpu.executionMode == MODE_THUMB
            && static_cast<std::uint32_t>(cpu.gprs[ARM_PC]) == callReturn + thumbWord) {
            return static_cast<std::uint32_t>(cpu.gprs[0]);
        }
    }
    return std::nullopt;
}

} // namespace veskcore
