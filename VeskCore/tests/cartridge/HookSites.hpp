#pragma once

// The test cartridge's hook sites (in TrainerStrategySites.inc): small Thumb routines whose first
// instruction policies hook, run one a frame on request. Only test executables include this.

#include "VeskCore/VeskCore.h"

#include <array>
#include <cstdint>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t policySiteRequest = 0x03000210; // u8: the site to run, 1 to 8
inline constexpr std::uint32_t policySiteRegisters = 0x03000214; // r0 to r7 given to the site
inline constexpr std::uint32_t policySiteRegistersAfter = 0x03000234; // r0 to r7 after it
inline constexpr std::uint32_t policySitePriceAnswer = 5; // what site 7 returns unhooked

// Site n; site 8 hooks its second instruction, after pushing its return address.
inline constexpr std::uint32_t policySite(unsigned number)
{
    return number == 8 ? 0x0805F272 : 0x0805F200 + 0x10 * (number - 1);
}

using PolicyRegisters = std::array<std::uint32_t, 8>;

// Runs site `number` with the registers r0 to r7 in one frame; gives them as the site left them (all
// 0xDEADBEEF when the frame failed).
inline PolicyRegisters runPolicySite(VeskCore* handle, unsigned number, const PolicyRegisters& registers)
{
    const auto request = static_cast<std::uint8_t>(number);
    vesk_core_write_memory(handle, policySiteRegisters, registers.data(), sizeof registers);
    vesk_core_write_memory(handle, policySiteRequest, &request, 1);
    PolicyRegisters after;
    after.fill(0xDEADBEEF);
    if (vesk_core_run_frame(handle) == VESK_RESULT_OK) {
        vesk_core_read_memory(handle, policySiteRegistersAfter, after.data(), sizeof after);
    }
    return after;
}

// Runs the site with r0 alone set; gives r0 after it.
inline std::uint32_t runPolicySite(VeskCore* handle, unsigned number, std::uint32_t r0)
{
    return runPolicySite(handle, number, PolicyRegisters { r0 })[0];
}

} // namespace veskcore::testcartridge
