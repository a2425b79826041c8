#pragma once

// The test cartridge's policy sites (TrainerStrategySites.inc): small Thumb routines whose first
// instruction policies hook, run one a frame on request. Only test executables include this.

#include "VeskCore/VeskCore.h"

#include <cstdint>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t policySiteRequest = 0x03000210; // u8: the site to run, 1 to 8
inline constexpr std::uint32_t policySiteR0 = 0x03000214; // r0 given to the site
inline constexpr std::uint32_t policySiteR2 = 0x03000218;
inline constexpr std::uint32_t policySiteR0After = 0x0300021C;
inline constexpr std::uint32_t policySiteR2After = 0x03000220;
inline constexpr std::uint32_t policySitePriceAnswer = 5; // what site 7 returns unhooked

// Site n; site 8 hooks its second instruction, after pushing its return address.
inline constexpr std::uint32_t policySite(unsigned number)
{
    return number == 8 ? 0x0805F272 : 0x0805F200 + 0x10 * (number - 1);
}

// Runs site `number` with r0 and r2 in one frame; gives r0 and r2 as the site left them.
struct PolicySiteRun {
    std::uint32_t r0 = 0;
    std::uint32_t r2 = 0;
};

inline PolicySiteRun runPolicySite(VeskCore* handle, unsigned number, std::uint32_t r0, std::uint32_t r2 = 0)
{
    const auto request = static_cast<std::uint8_t>(number);
    vesk_core_write_memory(handle, policySiteR0, &r0, 4);
    vesk_core_write_memory(handle, policySiteR2, &r2, 4);
    vesk_core_write_memory(handle, policySiteRequest, &request, 1);
    PolicySiteRun run { 0xDEADBEEF, 0xDEADBEEF };
    if (vesk_core_run_frame(handle) == VESK_RESULT_OK) {
        vesk_core_read_memory(handle, policySiteR0After, &run.r0, 4);
        vesk_core_read_memory(handle, policySiteR2After, &run.r2, 4);
    }
    return run;
}

} // namespace veskcore::testcartridge
