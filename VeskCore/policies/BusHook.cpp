/*
 * Puts bus-hook contexts into the CPU's component table and takes them out again. occupyBusSlot
 * stores without looking, so busSlotEmpty must have confirmed the slot first.
 */
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/internal/Handle.hpp"

namespace veskcore {

ARMCore& cpuOf(const VeskCore& handle)
{
    return *static_cast<ARMCore*>(handle.core->cpu);
}

bool busSlotEmpty(const VeskCore& handle, unsigned slot)
{
    const ARMCore& cpu = cpuOf(handle);
    return cpu.components && slot < cpu.numComponents && !cpu.components[slot];
}

void occupyBusSlot(VeskCore& handle, unsigned slot, BusHookHeader& context)
{
    cpuOf(handle).components[slot] = &context.component;
}

void vacateBusSlot(VeskCore& handle, unsigned slot, const BusHookHeader& context)
{
    ARMCore& cpu = cpuOf(handle);
    // Comparing addresses keeps one hook from emptying a slot that another context holds.
    if (cpu.components && slot < cpu.numComponents && cpu.components[slot] == &context.component) {
        cpu.components[slot] = nullptr;
    }
}

} // namespace veskcore
