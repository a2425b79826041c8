#pragma once

#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/LiquidCrystalWarp.hpp"
#include "VeskCore/policies/MapReads.hpp"
#include "VeskCore/policies/Regional.hpp"

#include <array>
#include <cstdint>

// What the Liquid Crystal warp policy's hooks share: their context and the ways they record and fail.
namespace veskcore {

inline constexpr std::uint32_t lcWarpTag = busHookTag("VLCW");
inline constexpr std::uint32_t lcSaveBlock1Pointer = 0x03005008;

// Beside the blocked lookups, which every geography policy counts first.
enum LcWarpCounter : std::size_t { lcSilverWingRewards = 1, lcSilverWingBagFull = 2 };

// Continue phases: none in static mode; armed until the game's continue step ran, then its outcome.
enum : std::uint32_t { continueNone = 0, continueArmed = 1, continueUnchanged = 2, continueRepaired = 3 };

// The transitions the status reports beside warp indexes.
enum : std::uint8_t {
    continueRepairTransition = 250,
    returnWarpTransition = 251,
    flightTransition = 252,
    shipDeclinedTransition = 253,
    entranceTransition = 254,
    borderTransition = 255,
};

inline constexpr MapKey lcSafeMap { 1, 31 };
inline constexpr std::int16_t lcSafeX = 20;
inline constexpr std::int16_t lcSafeY = 27;

struct LcWarpContext {
    BusHookHeader header;
    const LcWarpRow* row = nullptr;
    const RegionalRow* identityRow = nullptr;
    BusLoad savedLoad8 = nullptr;
    BusLoad savedLoad16 = nullptr;
    BusLoad savedLoad32 = nullptr;
    std::uint64_t generation = 0;
    std::array<std::uint8_t, 8> name {};
    std::array<std::uint8_t, 4> trainerId {};
    std::uint8_t gender = 0;
    bool silverWingPending = false;
};

std::uint32_t lc_flag_load8(ARMCore* cpu, std::uint32_t address, int* cycleCounter);
std::uint32_t lc_warp_load16(ARMCore* cpu, std::uint32_t address, int* cycleCounter);
std::uint32_t lc_script_load32(ARMCore* cpu, std::uint32_t address, int* cycleCounter);

// Detaches the hooks and marks the policy failed; the context is gone afterwards.
void failLcWarp(VeskCore& handle);
// The second save block when the game carries the installed identity in the installed generation.
std::optional<std::uint32_t> lcIdentity(VeskCore& handle, const LcWarpContext& context);
void lcRecordBlocked(VeskCore& handle, MapKey source, std::uint8_t transition, MapKey destination);
bool lcActiveAndIdentified(VeskCore& handle, const LcWarpContext& context);
bool lcContinueArmed(const VeskCore& handle);

// The map's header in the ROM's map table: layout (offset 0), events (4), connections (12), layout id (18).
struct LcMapHeader {
    std::uint32_t layout = 0;
    std::uint32_t events = 0;
    std::uint32_t connections = 0;
    std::uint16_t layoutId = 0;
};
std::optional<LcMapHeader> lcMapHeader(VeskCore& handle, const LcWarpRow& row, MapKey map);
// The map's events when the game has that map loaded (its layout and events as the ROM's header names them).
std::optional<MapEvents> lcLoadedMapEvents(VeskCore& handle, const LcWarpRow& row, MapKey map);
// Whether the player on `map` talks to its object 1: the selected object is active and of that map.
bool lcTalkingToObjectOne(VeskCore& handle, MapKey location, MapKey map);

// What the script run loads as the script pointer once the policy looked at it (the entrance script,
// the Silver Wing gift and the ship offers); none when the game is not what it expects.
std::optional<std::uint32_t> lcScriptPointer(
    VeskCore& handle, LcWarpContext& context, const ARMCore& cpu, std::uint32_t value);

// The branch the fly screen takes for the place the player chose once the policy looked at the choice (a
// place in a blocked map is not flown to); none when the game is not what it expects.
std::optional<std::uint32_t> lc_fly_cancel(VeskCore& handle, const LcWarpContext& context, const ARMCore& cpu,
    std::uint32_t address, std::uint32_t value);

} // namespace veskcore
