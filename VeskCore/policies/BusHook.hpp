#pragma once

#include "VeskCore/internal/Mgba.hpp"

#include <cstdint>
#include <type_traits>

struct VeskCore;

namespace veskcore {

// Slots of the CPU's component table that hold the bus hooks' contexts (0 and 1 are the library's).
enum BusHookSlot : unsigned {
    identitySlot = 2,
    regionalSlot = 3,
    lcWarpSlot = 4,
    reduxWarpSlot = 5,
};

using BusLoad = std::uint32_t (*)(ARMCore* cpu, std::uint32_t address, int* cycleCounter);
using BusStore8 = void (*)(ARMCore* cpu, std::uint32_t address, std::int8_t value, int* cycleCounter);
using BusStore16 = void (*)(ARMCore* cpu, std::uint32_t address, std::int16_t value, int* cycleCounter);

// A component id made of four characters, the first in the most significant byte.
consteval std::uint32_t busHookTag(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// The start of every bus-hook context: the library's component header (its id is the tag, its callbacks
// stay empty) and the handle the hook works for.
struct BusHookHeader {
    mCPUComponent component {};
    VeskCore* handle = nullptr;
};

ARMCore& cpuOf(const VeskCore& handle);

// The Thumb instruction that makes the memory access under way (the program counter runs 4 bytes ahead).
inline std::uint32_t accessingInstruction(const ARMCore& cpu)
{
    return static_cast<std::uint32_t>(cpu.gprs[ARM_PC]) - 4;
}

inline std::uint32_t reg(const ARMCore& cpu, int index)
{
    return static_cast<std::uint32_t>(cpu.gprs[index]);
}

bool busSlotEmpty(const VeskCore& handle, unsigned slot);
void occupyBusSlot(VeskCore& handle, unsigned slot, BusHookHeader& context);
// Empties the slot only while it still holds `context`.
void vacateBusSlot(VeskCore& handle, unsigned slot, const BusHookHeader& context);

// The context in `slot` when it carries `tag` and a handle; null otherwise, and the hook then behaves as
// the library's own function.
template <class Context> Context* busHookContext(const ARMCore* cpu, unsigned slot, std::uint32_t tag)
{
    static_assert(std::is_standard_layout_v<Context>);
    if (!cpu->components || slot >= cpu->numComponents) {
        return nullptr;
    }
    mCPUComponent* component = cpu->components[slot];
    if (!component || component->id != tag) {
        return nullptr;
    }
    auto* context = reinterpret_cast<Context*>(component);
    return context->header.handle ? context : nullptr;
}

} // namespace veskcore
