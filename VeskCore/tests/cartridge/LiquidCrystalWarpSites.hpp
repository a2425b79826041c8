#pragma once

// The test cartridge's Liquid Crystal warp sites (LiquidCrystalWarpSites.inc) as the warp policy's row.
// Only test executables include this.

#include "VeskCore/policies/LiquidCrystalWarp.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include "Platform/Digest.hpp"

#include <cstdint>
#include <vector>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t lcRequests = 0x03001800; // u32, one bit per site

enum LcRequest : std::uint32_t {
    requestMtSilverFlagRead = 1u << 0,
    requestReturnWarpReads = 1u << 1,
    requestContinueStep = 1u << 2,
    requestBorderRead = 1u << 3,
    requestFlyChoice = 1u << 4,
};

inline constexpr std::uint32_t lcFlagLoaded = 0x03001804;
inline constexpr std::uint32_t lcWarpBufferRegister = 0x03001808; // r2 and r4 of the return-warp reads
inline constexpr std::uint32_t lcBorderAddress = 0x03001810; // r0
inline constexpr std::uint32_t lcBorderR7 = 0x03001814;
inline constexpr std::uint32_t lcBorderR8 = 0x03001818;
inline constexpr std::uint32_t lcBorderLoaded = 0x0300181C;
inline constexpr std::uint32_t lcFlagHook = 0x08078046;
inline constexpr std::uint32_t lcBorderHook = 0x08078130;
inline constexpr std::uint32_t lcBorderReturn = 0x08078107;
inline constexpr std::uint32_t lcContinueHook = 0x080780E2;
inline constexpr std::uint32_t lcContinueReturn = 0x080780C7;
inline constexpr std::uint32_t lcMapTable = 0x08078400;
inline constexpr std::uint32_t lcSafeLayout = 0x08078670;
inline constexpr std::uint32_t lcGateLayout = 0x08078698;
inline constexpr std::uint32_t lcGateEvents = 0x080786A0;
inline constexpr std::uint32_t lcGateWarps = 0x080786C0;
inline constexpr std::uint16_t lcSafeLayoutId = 7;
inline constexpr std::uint32_t lcSafeHealRecord = 0x08078740;
inline constexpr std::uint32_t lcEventsNone = 0x08078630;
inline constexpr std::uint32_t lcBorderLayout = 0x08078A20;
inline constexpr std::uint32_t lcHarbourEvents = 0x08078A54;
inline constexpr std::uint32_t lcFlyLoaded = 0x03001900; // the fly screen's jump-table entry as loaded
inline constexpr std::uint32_t lcFlyLoadedElsewhere = 0x03001904; // and by the instruction before
inline constexpr std::uint32_t lcFlyHook = 0x08078166;
inline constexpr std::uint32_t lcFlyTable = 0x08078180;
inline constexpr std::uint32_t lcFlySections = 0x080781B0;
inline constexpr std::uint32_t lcFlyDestinations = 0x08078184 - 3 * 87; // from section 87 on

// The warp policy's row of this image: its warp lookup and script run are the geography sites, the
// five return-warp reads (save block offsets 20, 28, 28 with r4, 36, 12) come one after another, each
// region's map sections start one row after the previous region's, and its 35 checked spans cover the
// sites.
inline LcWarpRow lcWarpRowOf(const std::vector<std::uint8_t>& rom)
{
    LcWarpRow row;
    row.romSHA1 = platform::sha1(rom);
    for (std::size_t span = 0; span < row.spans.size(); ++span) {
        row.spans[span] = imageSpan(rom, 0x08078000 + 16 * static_cast<std::uint32_t>(span), 16);
    }
    row.saveBlock2Pointer = 0x0300500C;
    row.lowestSaveBlock2 = 0x02024588;
    row.flagLoad = lcFlagHook;
    row.warpLoad = warpLoadHook;
    row.warpReturn = warpLookupReturn;
    row.borderLoad = lcBorderHook;
    row.borderReturns = { lcBorderReturn, lcBorderReturn, lcBorderReturn }; // one caller stands for three
    row.scriptLoad = scriptLoadHook;
    row.scriptReturn = scriptRunReturn;
    row.returnWarps = { ReturnWarpRead { 0x0807808A, 20, 2 }, ReturnWarpRead { 0x0807808C, 28, 2 },
        ReturnWarpRead { 0x0807808E, 28, 4 }, ReturnWarpRead { 0x08078090, 36, 2 },
        ReturnWarpRead { 0x08078092, 12, 2 } };
    row.continueLoad = lcContinueHook;
    row.continueReturn = lcContinueReturn;
    row.mapTable = lcMapTable;
    row.safeHealRecord = lcSafeHealRecord;
    row.flight = { lcFlyHook, lcFlyTable,
        { lcFlySections, lcFlySections + 22, lcFlySections + 44, lcFlySections + 66 }, lcFlyDestinations,
        0x080781A0 };
    return row;
}

} // namespace veskcore::testcartridge
