/*
 * Checks the policy that keeps a player out of blocked maps by changing what the game's own load
 * instructions return. putLcGame places the identity and map state in RAM, installLc installs the
 * policy, and small helpers write a request for the test cartridge, run one frame and read back
 * the value it loaded. Hooks stand in front of the 8-, 16- and 32-bit loads; where the game's
 * state is not the expected one, the policy fails, lets the original value through and removes
 * them. State 1 is active, 2 retired and 3 failed, and the status also records the last blocked
 * transition. Scope, generation and revision decide which later calls may change or retire an
 * installed policy.
 */
#include "VeskCore/VeskGeographyCatalog.h"
#include "VeskCore/VeskLiquidCrystalWarp.h"
#include "VeskCore/VeskRegional.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/LiquidCrystalWarp.hpp"
#include "VeskCore/policies/MapReads.hpp"
#include "VeskCore/policies/Regional.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/LiquidCrystalWarpSites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace veskcore::testing {
namespace {

namespace lcSites = veskcore::testcartridge;

// The name ends at its first 0xFF. Eight bytes without one are refused by the install.
constexpr std::array<std::uint8_t, 8> lcName { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xFF, 0xFF, 0xFF };
constexpr std::uint8_t lcGender = 1;
constexpr std::uint32_t lcTrainer = 0x0A0B0C0D;
constexpr std::uint32_t lcSaveBlock1 = 0x02025000;
// Eight bytes past 0x02024588. The policy accepts the block at this shifted place, while the
// install test shows that a shift of 128 is refused.
constexpr std::uint32_t lcSaveBlock2 = 0x02024588 + 8;
constexpr std::uint32_t lcFlagByte = 0x0203D2B0;
constexpr std::uint32_t lcWarpBuffer = 0x02031DBC;
// The permission and retire calls have to repeat the scope of the install, which is why the
// helpers share this one.
constexpr std::array<std::uint8_t, 32> lcScope = [] {
    std::array<std::uint8_t, 32> bytes {};
    bytes.fill(0x3C);
    return bytes;
}();

// Group and number are the bytes at 4 and 5 of save block 1; the policy takes the current map from
// there.
void putLocation(VeskCore* handle, MapKey map)
{
    putGame<std::uint8_t>(handle, lcSaveBlock1 + 4, map.group);
    putGame<std::uint8_t>(handle, lcSaveBlock1 + 5, map.number);
}

// The game carrying the identity, the player on the gate map 4.76 with its layout and events loaded.
void putLcGame(VeskCore* core)
{
    // The pointers to the two save blocks lie at 0x0300500C and 0x03005008. The install compares
    // name, gender and trainer ID with what it finds behind the first, so they must match
    // installLc's arguments.
    putGame<std::uint32_t>(core, 0x0300500C, lcSaveBlock2);
    putGame(core, lcSaveBlock2, lcName);
    putGame<std::uint8_t>(core, lcSaveBlock2 + 8, lcGender);
    putGame<std::uint32_t>(core, lcSaveBlock2 + 10, lcTrainer);
    putGame<std::uint32_t>(core, 0x03005008, lcSaveBlock1);
    putLocation(core, { 4, 76 });
    // Layout and events belong to the map set just above. A location that names the gate map
    // beside other pointers makes the policy fail.
    putGame<std::uint32_t>(core, 0x02036DFC, lcSites::lcGateLayout);
    putGame<std::uint32_t>(core, 0x02036E00, lcSites::lcGateEvents);
}

void registerLcRows()
{
    // A static local is initialized once per process, so the rows are registered a single time
    // however many tests call this.
    static const bool registered = [] {
        addLcWarpRow(lcSites::lcWarpRowOf(cartridgeImage()));
        addRegionalRow(lcSites::regionalRowOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
}

// The test cartridge known by its warp row, one frame run, its game set up by putLcGame.
Handle lcHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    registerLcRows();
    Handle handle = loadedHandle(rom);
    // The frame puts the handle past the point where the continue policy can be armed. Tests of
    // arming therefore start from loadedHandle instead.
    runFrames(handle.get(), 1);
    putLcGame(handle.get());
    return handle;
}

using LcEntry = VeskResult (*)(VeskCore*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t,
    uint64_t, const uint8_t*, uint64_t, uint8_t, const uint8_t*, uint64_t);

// Applying and arming have the same signature, so the entry is a parameter and both are tested
// with the same arguments. The generation is the handle's current one; tests of stale generations
// call the entry directly.
VeskResult installLc(VeskCore* handle, std::uint64_t revision = 1,
    const std::array<std::uint8_t, 32>& scope = lcScope,
    LcEntry entry = vesk_core_apply_lc_static_warp_policy)
{
    std::array<std::uint8_t, 4> trainer {};
    // The trainer ID is passed as four bytes, in the order in which the game holds it in memory.
    std::memcpy(trainer.data(), &lcTrainer, 4);
    return entry(handle, handle->packet.generation, scope.data(), 32, vesk_geography_catalog,
        VESK_GEOGRAPHY_CATALOG_SIZE, revision, lcName.data(), 8, lcGender, trainer.data(), 4);
}

VeskLcWarpPolicyStatus lcStatus(VeskCore* handle)
{
    VeskLcWarpPolicyStatus status {};
    EXPECT_EQ(vesk_core_lc_static_warp_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// Source map, transition and destination in one array, so that a test can compare the whole
// record. It stays all zero while nothing has been blocked.
std::array<std::uint8_t, 5> lastBlocked(VeskCore* handle)
{
    const VeskLcWarpPolicyStatus status = lcStatus(handle);
    return { status.source_group, status.source_number, status.transition, status.destination_group,
        status.destination_number };
}

VeskResult allowMtSilver(VeskCore* handle, std::uint8_t allowed, std::uint64_t revision = 1)
{
    return vesk_core_set_lc_mt_silver_permission(
        handle, handle->packet.generation, revision, lcScope.data(), 32, allowed);
}

VeskResult retireLc(VeskCore* handle, std::uint64_t revision = 1)
{
    return vesk_core_retire_lc_static_warp_policy(
        handle, handle->packet.generation, revision, lcScope.data(), 32);
}

void expectLibraryLoads(VeskCore* handle)
{
    // Comparing the function pointers shows that no hook is left in the chain, which a check of
    // loaded values alone could not. The component slot must be free again too, or a later install
    // would be refused.
    EXPECT_EQ(cpuOf(*handle).memory.load8, GBALoad8);
    EXPECT_EQ(cpuOf(*handle).memory.load16, GBALoad16);
    EXPECT_EQ(cpuOf(*handle).memory.load32, GBALoad32);
    EXPECT_TRUE(busSlotEmpty(*handle, lcWarpSlot));
}

struct LcLookup {
    std::uint32_t index;
    std::uint32_t elevation = 0; // r4
    std::int32_t y = -1; // r5; -1: the event's own y
};

constexpr std::array<std::uint16_t, 4> lcWarpXs { 5, 8, 6, 9 };
constexpr std::array<std::uint16_t, 4> lcWarpYs { 7, 6, 7, 7 };

// The value the game's warp lookup loads for a warp of the gate map in the frame that runs now.
std::uint32_t lcLookUp(VeskCore* handle, const LcLookup& lookup)
{
    // Without an explicit y the event's own is used, so the lookup stands on the warp. A different
    // y tests that the policy leaves a warp alone that the player is not on.
    const std::uint32_t y = lookup.y >= 0 ? static_cast<std::uint32_t>(lookup.y) : lcWarpYs.at(lookup.index);
    // Warp events are 8 bytes each, so warp 2 starts at offset 16.
    putGame<std::uint32_t>(handle, lcSites::warpEventAddress, lcSites::lcGateWarps + 8 * lookup.index);
    putGame<std::uint32_t>(handle, lcSites::warpIndex, lookup.index);
    putGame<std::uint32_t>(handle, lcSites::warpElevation, lookup.elevation);
    putGame<std::uint32_t>(handle, lcSites::warpY, y);
    putGame<std::uint32_t>(handle, lcSites::warpX, lcWarpXs.at(lookup.index));
    // The request is written after its inputs and served in the next frame. The frame's result is
    // not checked here; callers look at the status.
    putGame<std::uint32_t>(handle, lcSites::policyRequests, lcSites::requestWarpLookup);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, lcSites::warpLoaded);
}

std::uint32_t readMtSilverFlag(VeskCore* handle)
{
    putGame<std::uint32_t>(handle, lcSites::lcRequests, lcSites::requestMtSilverFlagRead);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, lcSites::lcFlagLoaded);
}

TEST(LiquidCrystalWarp, TheCatalogueNamesTheBlockedMaps)
{
    // Neighbouring numbers differ, as 1.4 and 1.5 do, so blocking goes by single map and not by
    // group. The gate map 4.76 itself stays open, and so does 1.31, where moved saves are sent.
    const std::pair<MapKey, bool> maps[] = { { { 1, 4 }, true }, { { 1, 5 }, false }, { { 1, 31 }, false },
        { { 3, 76 }, true }, { { 4, 76 }, false }, { { 4, 127 }, true }, { { 7, 102 }, false },
        { { 7, 103 }, true }, { { 14, 15 }, true }, { { 14, 16 }, false }, { { 29, 0 }, false },
        { { 30, 0 }, true }, { { 0, 0 }, false } };
    for (const auto& [map, blocked] : maps) {
        EXPECT_EQ(lc_blocked_target(map.group, map.number), blocked)
            << int { map.group } << "." << int { map.number };
    }
}

TEST(LiquidCrystalWarp, WarpsIntoBlockedMapsOnThePlayersElevationAreHidden)
{
    struct Case {
        const char* name;
        LcLookup lookup;
        bool hidden;
    };
    // Warp 2 is hidden at elevation 3 but not at 0, so a warp the player cannot step on from the
    // current height is left alone.
    const Case cases[] = {
        { "to a blocked map", { 0 }, true },
        { "the gate's own warp", { 1 }, true },
        { "to a blocked map on another elevation", { 2, 0 }, false },
        { "to a blocked map on the player's elevation", { 2, 3 }, true },
        { "to an open map", { 3 }, false },
        { "another y than the lookup's", { 0, 0, 8 }, false },
    };
    Handle handle = lcHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(installLc(core), VESK_RESULT_OK);
    std::uint64_t hidden = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::uint32_t x = lcWarpXs.at(test.lookup.index);
        // Flipping the top bit of the x that the game compares keeps the warp from matching: warp
        // 0 loads 5 ^ 0x8000 = 0x8005, which is no position on the map.
        EXPECT_EQ(lcLookUp(core, test.lookup), test.hidden ? (x ^ 0x8000) : x);
        hidden += test.hidden;
        EXPECT_EQ(lcStatus(core).state, 1u);
        EXPECT_EQ(lcStatus(core).blocked_lookups, hidden);
    }
    // The two lookups after the last hidden one pass through and leave the record alone, so it
    // still describes warp 2.
    EXPECT_EQ(lastBlocked(core), (std::array<std::uint8_t, 5> { 4, 76, 2, 14, 9 }));
}

struct LcFailureCase {
    const char* name;
    void (*change)(VeskCore* handle);
};

// A failed policy does more than fall silent: its hooks are gone and the handle refuses further
// frames, so a game in an unknown state cannot run on without its rules.
void expectLcFailed(VeskCore* handle)
{
    EXPECT_EQ(lcStatus(handle).state, 3u);
    expectLibraryLoads(handle);
    EXPECT_EQ(vesk_core_run_frame(handle), VESK_RESULT_INVALID_STATE);
}

// Shared by the warp and script tests. The offset of 2 leaves save block 1 off a word boundary.
const LcFailureCase lcUnexpectedMaps[] = {
    { "another map's events loaded",
        [](VeskCore* h) { putGame<std::uint32_t>(h, 0x02036E00, lcSites::lcGateEvents + 4); } },
    { "another layout loaded",
        [](VeskCore* h) { putGame<std::uint32_t>(h, 0x02036DFC, lcSites::lcSafeLayout); } },
    { "save block 1 misplaced",
        [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03005008, lcSaveBlock1 + 2); } },
};

TEST(LiquidCrystalWarp, AWarpLookupInAnUnexpectedGameFailsThePolicy)
{
    // Copied so that the lost identity can be added here without appearing in the script test,
    // which walks the shared list.
    std::vector<LcFailureCase> cases(std::begin(lcUnexpectedMaps), std::end(lcUnexpectedMaps));
    cases.push_back({ "the game lost the identity",
        [](VeskCore* h) { putGame<std::uint32_t>(h, lcSaveBlock2 + 10, 1); } });
    for (const LcFailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        test.change(core);
        // The x of warp 0 arrives unchanged. The failure is noticed inside the load, which still
        // returns what memory holds.
        EXPECT_EQ(lcLookUp(core, { 0 }), 5u) << "the game's own load goes through";
        expectLcFailed(core);
    }
}

TEST(LiquidCrystalWarp, MtSilversFlagReadsAsSetOnlyWhileAllowed)
{
    Handle handle = lcHandle();
    VeskCore* core = handle.get();
    putGame<std::uint8_t>(core, lcFlagByte, 0x05);
    ASSERT_EQ(installLc(core), VESK_RESULT_OK);
    EXPECT_EQ(lcStatus(core).mt_silver_allowed, 0u);
    struct Case {
        std::uint8_t allowed;
        std::uint32_t loaded;
    };
    // The permission is stored as yes or no, so 7 counts as 1. While allowed, bit 7 is set in the
    // loaded byte: 0x05 | 0x80 = 0x85.
    for (const Case& test : { Case { 0, 0x05 }, Case { 1, 0x85 }, Case { 0, 0x05 }, Case { 7, 0x85 } }) {
        SCOPED_TRACE(int { test.allowed });
        ASSERT_EQ(allowMtSilver(core, test.allowed), VESK_RESULT_OK);
        EXPECT_EQ(lcStatus(core).mt_silver_allowed, test.allowed ? 1u : 0u);
        EXPECT_EQ(readMtSilverFlag(core), test.loaded);
    }
    // The change is made to the loaded value alone, so the player's save does not keep a flag that
    // was not earned.
    EXPECT_EQ(gameValue<std::uint8_t>(core, lcFlagByte), 0x05) << "the game's flag itself stays";

    // The last permission was a yes, yet the next read returns plain 0x05: the identity is checked
    // at the read itself, not just at the install.
    putGame<std::uint32_t>(core, lcSaveBlock2 + 10, 1);
    EXPECT_EQ(readMtSilverFlag(core), 0x05u);
    expectLcFailed(core);
}

// Object events are 36 bytes long, so event 2 starts 72 bytes into the table.
constexpr std::uint32_t lcGateObject = 0x02036E38 + 36 * 2; // object event 2

// The script pointer the script run loads, the player on the gate map talking to its object 1.
std::uint32_t lcRunScript(VeskCore* handle)
{
    // The script pointer the policy watches for. Returning 0 in its place ends the script before
    // it does anything.
    putGame<std::uint32_t>(handle, 0x03000EB8, 0x0892C8B7);
    putGame<std::uint32_t>(handle, lcSites::policyRequests, lcSites::requestScriptRun);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, lcSites::scriptLoaded);
}

void putTalkingToTheGate(VeskCore* core)
{
    // Two places have to agree on who is being talked to: the index of the selected object event,
    // 2, and the object's number on its map, 1.
    putGame<std::uint8_t>(core, 0x03005074, 2);
    putGame<std::uint16_t>(core, 0x020370D2, 1);
    // Byte 0 marks the object as active, byte 8 holds its number 1, and bytes 9 and 10 hold its
    // map as number 76 and group 4, the reverse of the order in the save block.
    putGame<std::array<std::uint8_t, 11>>(core, lcGateObject, { 1, 0, 0, 0, 0, 0, 0, 0, 1, 76, 4 });
}

TEST(LiquidCrystalWarp, TheEntranceScriptEndsOnlyWhenThePlayerTalksToTheGate)
{
    struct Case {
        const char* name;
        void (*change)(VeskCore* handle);
        bool ended;
    };
    // A mismatch in these cases is ordinary play, so the script goes through and the policy stays
    // active. That sets them apart from the shared list below, where the same load fails the
    // policy.
    const Case cases[] = {
        { "talking to the gate", [](VeskCore*) {}, true },
        { "another object talked to", [](VeskCore* h) { putGame<std::uint16_t>(h, 0x020370D2, 2); }, false },
        { "the object inactive", [](VeskCore* h) { putGame<std::uint8_t>(h, lcGateObject, 0); }, false },
        { "an object of another map", [](VeskCore* h) { putGame<std::uint8_t>(h, lcGateObject + 9, 75); },
            false },
        { "on another map",
            [](VeskCore* h) {
                putLocation(h, { 4, 75 });
            },
            false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        putTalkingToTheGate(core);
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        test.change(core);
        EXPECT_EQ(lcRunScript(core), test.ended ? 0u : 0x0892C8B7u);
        EXPECT_EQ(lcStatus(core).state, 1u);
        // 254 in the middle marks the entrance script in the record. If the script was not ended,
        // the record is still empty.
        const std::array<std::uint8_t, 5> blocked
            = test.ended ? std::array<std::uint8_t, 5> { 4, 76, 254, 14, 9 } : std::array<std::uint8_t, 5> {};
        EXPECT_EQ(lastBlocked(core), blocked);
    }
    for (const LcFailureCase& test : lcUnexpectedMaps) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        putTalkingToTheGate(core);
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        test.change(core);
        EXPECT_EQ(lcRunScript(core), 0x0892C8B7u) << "the game's own load goes through";
        expectLcFailed(core);
    }
}

constexpr std::uint32_t lcBackupMap = 0x02030000;

// The player on map 3.40 beside its border, the game's copy of the map with its border at lcBackupMap.
void putAtTheBorder(VeskCore* core)
{
    putLocation(core, { 3, 40 });
    putGame<std::uint32_t>(core, 0x02036DFC, lcSites::lcBorderLayout);
    putGame<std::uint32_t>(core, 0x02036E00, lcSites::lcEventsNone);
    // Width 147, height 68 and the address of the copy. The address arithmetic in lcReadBorder
    // depends on this width.
    putGame<std::array<std::uint32_t, 3>>(core, 0x03005040, { 147, 68, lcBackupMap });
}

// r7 is the column and r8 the row. addressShift moves the address without touching the registers,
// so that the two can be made to disagree.
struct LcBorderRead {
    std::uint32_t r7 = 139;
    std::uint32_t r8 = 7;
    std::int32_t addressShift = 0;
};

// The metatile the game's border read loads; the game's copy holds 0x123 (or `metatile`) there.
std::uint32_t lcReadBorder(VeskCore* core, const LcBorderRead& read, std::uint16_t metatile = 0x123)
{
    // A row takes 147 * 2 = 294 bytes and column 139 starts at 139 * 2 = 278. For row 7 that is 7
    // * 294 + 278 = 2336 bytes into the copy.
    const std::uint32_t address
        = lcBackupMap + read.r8 * 294 + 278 + static_cast<std::uint32_t>(read.addressShift);
    putGame<std::uint16_t>(core, address, metatile);
    putGame<std::uint32_t>(core, lcSites::lcBorderAddress, address);
    putGame<std::uint32_t>(core, lcSites::lcBorderR7, read.r7);
    putGame<std::uint32_t>(core, lcSites::lcBorderR8, read.r8);
    putGame<std::uint32_t>(core, lcSites::lcRequests, lcSites::requestBorderRead);
    vesk_core_run_frame(core);
    return gameValue<std::uint32_t>(core, lcSites::lcBorderLoaded);
}

TEST(LiquidCrystalWarp, TheBorderOfItsMapIsClosedFromRowsSevenToThirtyTwo)
{
    struct Case {
        const char* name;
        LcBorderRead read;
        std::uint16_t metatile;
        bool closed;
    };
    // Rows 6 and 33 lie just outside the closed range, 7 and 32 just inside. A tile that is
    // already 1023 would load the same either way, so the last case shows that it is not counted
    // as blocked.
    const Case cases[] = {
        { "row 7", {}, 0x123, true },
        { "row 32", { 139, 32 }, 0x123, true },
        { "row 6", { 139, 6 }, 0x123, false },
        { "row 33", { 139, 33 }, 0x123, false },
        { "another column", { 138, 7 }, 0x123, false },
        { "already impassable", {}, 1023, false },
    };
    Handle handle = lcHandle();
    VeskCore* core = handle.get();
    putAtTheBorder(core);
    ASSERT_EQ(installLc(core), VESK_RESULT_OK);
    std::uint64_t closed = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(lcReadBorder(core, test.read, test.metatile), test.closed ? 1023u : test.metatile);
        closed += test.closed;
        // Counting is checked after each read, so a wrong count shows up at the case that caused
        // it.
        EXPECT_EQ(lcStatus(core).blocked_lookups, closed);
    }
    EXPECT_EQ(lastBlocked(core), (std::array<std::uint8_t, 5> { 3, 40, 255, 3, 8 }));
    // Off its map the border rule steps aside before looking at the layout. The layout is still
    // that of 3.40, yet the policy stays active.
    putLocation(core, { 3, 41 });
    EXPECT_EQ(lcReadBorder(core, {}), 0x123u) << "on another map";
    EXPECT_EQ(lcStatus(core).state, 1u);

    // On the border's map the layout, the width of the copy and its address are requirements. A
    // wrong one fails the policy, because the computed tile address could then mean another place.
    const LcFailureCase failures[] = {
        { "another layout loaded",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x02036DFC, lcSites::lcSafeLayout); } },
        { "the copy of another width", [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03005040, 146); } },
        { "the copy outside work RAM",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03005048, 0x03000000); } },
        { "the game lost the identity",
            [](VeskCore* h) { putGame<std::uint32_t>(h, lcSaveBlock2 + 10, 1); } },
    };
    for (const LcFailureCase& test : failures) {
        SCOPED_TRACE(test.name);
        Handle failing = lcHandle();
        putAtTheBorder(failing.get());
        ASSERT_EQ(installLc(failing.get()), VESK_RESULT_OK);
        test.change(failing.get());
        EXPECT_EQ(lcReadBorder(failing.get(), {}), 0x123u) << "the game's own load goes through";
        expectLcFailed(failing.get());
    }
    Handle shifted = lcHandle();
    putAtTheBorder(shifted.get());
    ASSERT_EQ(installLc(shifted.get()), VESK_RESULT_OK);
    // The registers say column 139 while the address is 2 bytes further, at column 140. The policy
    // treats this contradiction as a failure instead of guessing which one is right.
    EXPECT_EQ(lcReadBorder(shifted.get(), { 139, 7, 2 }), 0x123u) << "a read of another column of the copy";
    expectLcFailed(shifted.get());
}

constexpr std::uint32_t lcElderObject = 0x02036E38 + 36 * 3; // object event 3
constexpr std::uint32_t lcItemKey = 0x00001234;

// The player on map 5.23 talking to its elder (object 1) with the script running, the story at the gift.
void putTalkingToTheElder(VeskCore* core)
{
    putLocation(core, { 5, 23 });
    // No layout is loaded here and the gift still works, so the elder's rule does not ask for one.
    putGame<std::uint32_t>(core, 0x02036DFC, 0);
    putGame<std::uint32_t>(core, 0x02036E00, lcSites::lcEventsNone);
    putGame<std::uint8_t>(core, 0x03005074, 3);
    putGame<std::uint16_t>(core, 0x020370D2, 1);
    // The same object format as at the gate: active, number 1, on map 5.23 with the number before
    // the group.
    putGame<std::array<std::uint8_t, 11>>(core, lcElderObject, { 1, 0, 0, 0, 0, 0, 0, 0, 1, 23, 5 });
    putGame<std::array<std::uint8_t, 8>>(core, 0x03000EB0, { 0, 1, 0, 0, 0, 0, 0, 0 });
    // Bit 0x10 is the story step that opens the gift; the test's counter-case 0xEF has the other
    // seven bits set. At 0x0203D2AF, bit 0x04 means that the gift was given before.
    putGame<std::uint8_t>(core, lcSaveBlock1 + 4069, 0x10);
    putGame<std::uint8_t>(core, 0x0203D2AF, 0);
    // Item counts in the bag are stored XORed with this key, so a count cannot be read without it.
    putGame<std::uint32_t>(core, lcSaveBlock2 + 3872, lcItemKey);
    // 60 half-words are 30 bag slots of item and count. Clearing them makes sure that the item is
    // not held by accident.
    putGame<std::array<std::uint16_t, 60>>(core, lcSaveBlock1 + 952, {});
}

void putSilverWingHeld(VeskCore* core)
{
    // Slot 5 starts 4 * 5 = 20 bytes in. Item 288 with a count of one is stored as 1 ^ 0x1234 =
    // 0x1235.
    putGame<std::array<std::uint16_t, 2>>(core, lcSaveBlock1 + 952 + 4 * 5, { 288, 1 ^ lcItemKey });
}

// Like lcRunScript, but with a free choice of script pointer. The policy reacts to particular
// pointers, so the argument selects the rule under test.
std::uint32_t lcRunScriptAt(VeskCore* handle, std::uint32_t script)
{
    putGame<std::uint32_t>(handle, 0x03000EB8, script);
    putGame<std::uint32_t>(handle, lcSites::policyRequests, lcSites::requestScriptRun);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, lcSites::scriptLoaded);
}

TEST(LiquidCrystalWarp, TheElderGivesTheSilverWingOnceTheStoryReachedIt)
{
    struct Case {
        const char* name;
        void (*change)(VeskCore* handle);
        bool gift;
    };
    // The refusing cases are normal situations: the elder's own script runs and the policy stays
    // active.
    const Case cases[] = {
        { "the story at the gift", [](VeskCore*) {}, true },
        { "the story before it", [](VeskCore* h) { putGame<std::uint8_t>(h, lcSaveBlock1 + 4069, 0xEF); },
            false },
        { "given before", [](VeskCore* h) { putGame<std::uint8_t>(h, 0x0203D2AF, 0x04); }, false },
        { "held already", putSilverWingHeld, false },
        { "another object talked to", [](VeskCore* h) { putGame<std::uint16_t>(h, 0x020370D2, 2); }, false },
        { "the script engine in a native routine",
            [](VeskCore* h) { putGame<std::uint8_t>(h, 0x03000EB4, 1); }, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        putTalkingToTheElder(core);
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        test.change(core);
        // The pointer to the elder's script is swapped for the gift's script. If a condition is
        // missing, the elder's own pointer comes back.
        EXPECT_EQ(lcRunScriptAt(core, 0x0881FA3D), test.gift ? 0x089516FFu : 0x0881FA3Du);
        // The end of the gift script passes through in both outcomes, so a finished gift is not
        // caught a second time.
        EXPECT_EQ(lcRunScriptAt(core, 0x0895171F), 0x0895171Fu) << "the gift's end";
        EXPECT_EQ(lcStatus(core).state, 1u);
    }
}

TEST(LiquidCrystalWarp, TheSilverWingGiftCountsItsRewardOrAFullBag)
{
    struct Case {
        const char* name;
        std::uint16_t given; // the give result variable
        bool held;
        std::uint32_t next;
        std::uint64_t rewards;
        std::uint64_t bagFull;
    };
    // In the third case the result says "given" but the bag does not hold the item. The bag
    // decides: the script is led to its end and the attempt counts as a full bag, not as a reward.
    const Case cases[] = {
        { "given", 1, true, 0x0895171C, 1, 0 },
        { "the bag full", 0, false, 0x0895171F, 0, 1 },
        { "given but not in the bag", 1, false, 0x0895171F, 0, 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        putTalkingToTheElder(core);
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        // The pointer after the gift has no meaning until a gift was started, so this read changes
        // nothing and counts nothing. The counters below would be off otherwise.
        EXPECT_EQ(lcRunScriptAt(core, 0x0895171C), 0x0895171Cu) << "no gift under way";
        ASSERT_EQ(lcRunScriptAt(core, 0x0881FA3D), 0x089516FFu);
        // The item is added after the gift has started. Held earlier, it would have stopped the
        // gift, as the "held already" case of the previous test shows.
        if (test.held) {
            putSilverWingHeld(core);
        }
        putGame<std::array<std::uint16_t, 2>>(core, 0x020370B8, { 2, 1 });
        putGame<std::uint16_t>(core, 0x020370C6, test.given);
        putGame<std::uint16_t>(core, 0x020370D0, 1);
        EXPECT_EQ(lcRunScriptAt(core, 0x0895171C), test.next);
        const VeskLcWarpPolicyStatus status = lcStatus(core);
        EXPECT_EQ(status.silver_wing_rewards, test.rewards);
        EXPECT_EQ(status.silver_wing_bag_full, test.bagFull);
        EXPECT_EQ(status.state, 1u);
    }
    Handle handle = lcHandle();
    VeskCore* core = handle.get();
    putTalkingToTheElder(core);
    ASSERT_EQ(installLc(core), VESK_RESULT_OK);
    ASSERT_EQ(lcRunScriptAt(core, 0x0881FA3D), 0x089516FFu);
    // The expected pair is 2 and 1. With another kind under way, the gift script is not doing what
    // the policy started, so it fails and lets the pointer through.
    putGame<std::array<std::uint16_t, 2>>(core, 0x020370B8, { 3, 1 });
    EXPECT_EQ(lcRunScriptAt(core, 0x0895171C), 0x0895171Cu) << "another item kind given";
    expectLcFailed(core);
}

// The player at the harbour's sailor (map 3.64, x 28, y 8) with the script running.
void putAtTheHarbour(VeskCore* core)
{
    putLocation(core, { 3, 64 });
    // The position is the first thing in save block 1, x and then y as 16-bit values. The rule
    // compares both, and a single step to y 9 is enough to leave the offer alone.
    putGame<std::array<std::int16_t, 2>>(core, lcSaveBlock1, { 28, 8 });
    putGame<std::uint32_t>(core, 0x02036DFC, 0);
    putGame<std::uint32_t>(core, 0x02036E00, lcSites::lcHarbourEvents);
    putGame<std::array<std::uint8_t, 8>>(core, 0x03000EB0, { 0, 1, 0, 0, 0, 0, 0, 0 });
}

TEST(LiquidCrystalWarp, TheShipsYesIsAnsweredByTheirDeclineAtTheHarbour)
{
    struct Case {
        const char* name;
        std::uint32_t script;
        void (*change)(VeskCore* handle);
        std::uint32_t loaded;
    };
    // Each "yes" pointer is replaced by the matching "no" branch of the game's own script, so the
    // conversation ends in an ordinary way instead of being cut off.
    const Case cases[] = {
        { "the first offer", 0x088D9CBE, [](VeskCore*) {}, 0x08911E9B },
        { "the return offer", 0x08911F49, [](VeskCore*) {}, 0x08911EFB },
        { "another position", 0x088D9CBE, [](VeskCore* h) { putGame<std::int16_t>(h, lcSaveBlock1 + 2, 9); },
            0x088D9CBE },
        { "another map", 0x08911F49,
            [](VeskCore* h) {
                putLocation(h, { 3, 63 });
            },
            0x08911F49 },
        { "the script engine in a native routine", 0x08911F49,
            [](VeskCore* h) { putGame<std::uint8_t>(h, 0x03000EB4, 1); }, 0x08911F49 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        putAtTheHarbour(core);
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        test.change(core);
        EXPECT_EQ(lcRunScriptAt(core, test.script), test.loaded);
        const bool declined = test.loaded != test.script;
        EXPECT_EQ(lcStatus(core).blocked_lookups, declined ? 1u : 0u);
        // 253 marks the ship. Its destination 1.5 is not among the blocked maps of the catalogue
        // test, so the refusal comes from the harbour rule itself.
        const std::array<std::uint8_t, 5> blocked
            = declined ? std::array<std::uint8_t, 5> { 3, 64, 253, 1, 5 } : std::array<std::uint8_t, 5> {};
        EXPECT_EQ(lastBlocked(core), blocked);
    }
    Handle handle = lcHandle();
    putAtTheHarbour(handle.get());
    ASSERT_EQ(installLc(handle.get()), VESK_RESULT_OK);
    // Map and position still say harbour, but the events are not those with the sailor. The policy
    // cannot be sure what the script pointer belongs to and fails.
    putGame<std::uint32_t>(handle.get(), 0x02036E00, lcSites::lcEventsNone);
    EXPECT_EQ(lcRunScriptAt(handle.get(), 0x088D9CBE), 0x088D9CBEu) << "a harbour without the sailor's offer";
    expectLcFailed(handle.get());
}

using LcWarpBytes = std::array<std::uint8_t, 8>;

// Group, number and warp in the first three bytes, then x 11 and y 12 as little-endian half-words.
// The 0x5A fills the unused fourth byte so that a test can see whether it is kept.
constexpr LcWarpBytes lcWarpTo(std::uint8_t group, std::uint8_t number)
{
    return { group, number, 3, 0x5A, 11, 0, 12, 0 };
}
// 0xFF stands where a warp number would be, so the position x 20, y 27 applies. The 0x5A matches
// the one in lcWarpTo: a rewrite has to leave that byte as it found it.
constexpr LcWarpBytes lcSafeWarp { 1, 31, 0xFF, 0x5A, 20, 0, 27, 0 };

TEST(LiquidCrystalWarp, SavedReturnWarpsIntoBlockedMapsLeadToTheSafePlace)
{
    struct Case {
        const char* name;
        std::uint32_t buffer;
        std::array<LcWarpBytes, 4> expected; // continue, dynamic, heal, escape
        std::uint64_t lookups;
        std::uint32_t state;
    };
    // Saved warps are 8 bytes each from offset 12, so the four start at 12, 20, 28 and 36. The
    // second one leads to an open map and has to survive.
    const std::array<LcWarpBytes, 4> saved { lcWarpTo(14, 9), lcWarpTo(1, 5), lcWarpTo(3, 76),
        lcWarpTo(4, 37) };
    // Three of four warps are blocked, hence three lookups. With another buffer the read is not
    // the expected one: no warp is rewritten and the policy fails.
    const Case cases[] = {
        { "the game's warp buffer", lcWarpBuffer, { lcSafeWarp, lcWarpTo(1, 5), lcSafeWarp, lcSafeWarp }, 3,
            1 },
        { "another buffer", lcWarpBuffer + 8, saved, 0, 3 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        for (std::size_t warp = 0; warp < saved.size(); ++warp) {
            putGame(core, lcSaveBlock1 + 12 + 8 * static_cast<std::uint32_t>(warp), saved[warp]);
        }
        putGame<std::uint32_t>(core, lcSites::lcWarpBufferRegister, test.buffer);
        putGame<std::uint32_t>(core, lcSites::lcRequests, lcSites::requestReturnWarpReads);
        vesk_core_run_frame(core);
        for (std::size_t warp = 0; warp < saved.size(); ++warp) {
            EXPECT_EQ(gameValue<LcWarpBytes>(core, lcSaveBlock1 + 12 + 8 * static_cast<std::uint32_t>(warp)),
                test.expected[warp])
                << "warp " << warp;
        }
        EXPECT_EQ(lcStatus(core).state, test.state);
        EXPECT_EQ(lcStatus(core).blocked_lookups, test.lookups);
    }
    // A fresh game with one blocked warp, so the record is sure to describe that one. In the loop
    // above the later warps would overwrite it. 251 marks a return warp, with the player's map
    // 4.76 as its source.
    Handle handle = lcHandle();
    ASSERT_EQ(installLc(handle.get()), VESK_RESULT_OK);
    putGame(handle.get(), lcSaveBlock1 + 12, lcWarpTo(14, 9));
    putGame<std::uint32_t>(handle.get(), lcSites::lcWarpBufferRegister, lcWarpBuffer);
    putGame<std::uint32_t>(handle.get(), lcSites::lcRequests, lcSites::requestReturnWarpReads);
    vesk_core_run_frame(handle.get());
    EXPECT_EQ(lastBlocked(handle.get()), (std::array<std::uint8_t, 5> { 4, 76, 251, 14, 9 }));
}

constexpr std::uint32_t lcFlyMap = 0x02039A00;
constexpr std::uint32_t lcMapCursor = 0x02039A10;
constexpr std::uint32_t lcRegionMap = 0x02004000;
// Branch targets, not return values: the fly screen loads one of them and continues there, so a
// cancelled flight takes the screen's own cancel path.
constexpr std::uint32_t lcFlightTaken = 0x080C50F8;
constexpr std::uint32_t lcFlightCancelled = 0x080C5060;

// The fly screen's cursor: the region shown, its x and y, and the section the game selected there.
struct LcFlyCursor {
    std::uint8_t region = 0;
    std::int16_t x = 1;
    std::int16_t y = 3;
    std::uint16_t selected = 88;
};

// The fly screen open on the test cartridge's sections, its cursor waiting for input.
void putFlyScreen(VeskCore* core, const LcFlyCursor& cursor)
{
    // The screen's state hangs on three pointers: region map, cursor and fly map. The failure
    // cases break them one at a time.
    putGame<std::array<std::uint32_t, 2>>(core, 0x020399D4, { lcRegionMap, 0 });
    putGame<std::uint32_t>(core, 0x020399E4, lcMapCursor);
    putGame<std::uint32_t>(core, 0x020399FC, lcFlyMap);
    // Step 4 is the one in which a place is chosen. In step 5 the policy no longer interferes.
    putGame<std::uint8_t>(core, lcFlyMap, 4);
    putGame<std::array<std::int16_t, 2>>(core, lcMapCursor, { cursor.x, cursor.y });
    // The cursor's current handler while it waits for input. During a movement another handler is
    // stored there, and the selection is not yet settled.
    putGame<std::uint32_t>(core, lcMapCursor + 0x10, 0x080C31C1);
    putGame<std::uint16_t>(core, lcMapCursor + 0x14, cursor.selected);
    putGame<std::uint8_t>(core, lcRegionMap + 0x479B, cursor.region);
}

// The branch the fly screen takes for the place chosen in the frame that runs now.
std::uint32_t lcChooseFlight(VeskCore* core)
{
    putGame<std::uint32_t>(core, lcSites::lcRequests, lcSites::requestFlyChoice);
    vesk_core_run_frame(core);
    return gameValue<std::uint32_t>(core, lcSites::lcFlyLoaded);
}

TEST(LiquidCrystalWarp, AFlightIntoABlockedMapIsCancelledOnTheFlyScreen)
{
    // A failed policy also lets the flight go ahead, so taken and failed load the same branch and
    // have to be told apart by the state.
    enum class Outcome { taken, cancelled, failed };
    struct Case {
        const char* name;
        LcFlyCursor cursor;
        void (*change)(VeskCore* handle);
        Outcome outcome;
        MapKey destination {};
    };
    const auto same = [](VeskCore*) {};
    // Cursor values run region, x, y, selected section. Places off the grid, such as x 22, x -1 or
    // y 15, and a fifth region are tolerated as "nothing selected". A cursor on section 88 while
    // the game holds 89 is a contradiction and fails the policy.
    const Case cases[] = {
        { "a blocked map", {}, same, Outcome::cancelled, { 14, 9 } },
        { "a heal location in a blocked map", { 0, 2, 3, 90 }, same, Outcome::cancelled, { 3, 76 } },
        { "a blocked map on another region's grid", { 1, 1, 2, 88 }, same, Outcome::cancelled, { 14, 9 } },
        { "an open map", { 0, 3, 3, 89 }, same, Outcome::taken },
        { "a heal location in an open map", { 0, 4, 3, 92 }, same, Outcome::taken },
        { "a blocked map below the fly sections", { 0, 5, 3, 87 }, same, Outcome::taken },
        { "no section under the cursor on that region's grid", { 1, 1, 3, 88 }, same, Outcome::taken },
        { "the cursor right of the grid", { 0, 22, 2, 88 }, same, Outcome::taken },
        { "the cursor left of the grid", { 0, -1, 4, 88 }, same, Outcome::taken },
        { "the cursor below the grid", { 0, 1, 15, 88 }, same, Outcome::taken },
        { "a fifth region", { 4, 1, 3, 88 }, same, Outcome::taken },
        { "the screen past its choosing step", {}, [](VeskCore* h) { putGame<std::uint8_t>(h, lcFlyMap, 5); },
            Outcome::taken },
        { "the cursor moving", {},
            [](VeskCore* h) { putGame<std::uint32_t>(h, lcMapCursor + 0x10, 0x080C3349); }, Outcome::taken },
        { "a heal location the game does not have", { 0, 6, 3, 91 }, same, Outcome::failed },
        { "another section selected", { 0, 1, 3, 89 }, same, Outcome::failed },
        { "no fly screen state", {}, [](VeskCore* h) { putGame<std::uint32_t>(h, 0x020399FC, 0); },
            Outcome::failed },
        { "the cursor outside on-board RAM", {},
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x020399E4, 0x03001000); }, Outcome::failed },
        { "the region map off a word boundary", {},
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x020399D4, lcRegionMap + 2); }, Outcome::failed },
        { "the region map running past on-board RAM", {},
            [](VeskCore* h) {
                // 0x0203B844 + 0x479B = 0x0203FFDF, so the region byte itself still lies within
                // on-board RAM, which ends at 0x02040000. The failure shows that the whole region
                // map is checked, not just the byte that is read.
                putGame<std::uint32_t>(h, 0x020399D4, 0x0203B844);
                putGame<std::uint8_t>(h, 0x0203B844 + 0x479B, 0);
            },
            Outcome::failed },
        { "the game lost the identity", {},
            [](VeskCore* h) { putGame<std::uint32_t>(h, lcSaveBlock2 + 10, 1); }, Outcome::failed },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        // The screen is set up after the install and before the case's change, which then
        // overwrites one value of it.
        putFlyScreen(core, test.cursor);
        test.change(core);
        const bool cancelled = test.outcome == Outcome::cancelled;
        EXPECT_EQ(lcChooseFlight(core), cancelled ? lcFlightCancelled : lcFlightTaken);
        // The same table entry read by another instruction is left alone even when the flight is
        // cancelled, so the hook goes by the instruction as well as by the address.
        EXPECT_EQ(gameValue<std::uint32_t>(core, lcSites::lcFlyLoadedElsewhere), lcFlightTaken)
            << "the entry loaded by another instruction";
        // Handled first, because a failed policy has state 3 and the checks below expect an active
        // one.
        if (test.outcome == Outcome::failed) {
            expectLcFailed(core);
            continue;
        }
        EXPECT_EQ(lcStatus(core).state, 1u);
        EXPECT_EQ(lcStatus(core).blocked_lookups, cancelled ? 1u : 0u);
        const std::array<std::uint8_t, 5> blocked = cancelled
            ? std::array<std::uint8_t, 5> { 4, 76, 252, test.destination.group, test.destination.number }
            : std::array<std::uint8_t, 5> {};
        EXPECT_EQ(lastBlocked(core), blocked);
    }
}

// The continue step of a save loaded with the cartridge, the policy armed before its first frame.
struct LcContinueCase {
    const char* name;
    MapKey location;
    std::array<LcWarpBytes, 4> warps; // continue, dynamic, heal, escape
    std::uint32_t phase;
};

TEST(LiquidCrystalWarp, TheContinueStepMovesASaveOutOfBlockedMaps)
{
    // One open and one blocked target serve for all rows, so the loop can recognize a blocked warp
    // by comparing bytes.
    const LcWarpBytes open = lcWarpTo(1, 5);
    const LcWarpBytes blocked = lcWarpTo(14, 9);
    const LcContinueCase cases[] = {
        { "nothing blocked", { 4, 76 }, { open, open, open, open }, 2 },
        { "blocked return warps", { 4, 76 }, { blocked, open, blocked, blocked }, 3 },
        { "standing in a blocked map", { 3, 76 }, { open, open, open, open }, 3 },
    };
    for (const LcContinueCase& test : cases) {
        SCOPED_TRACE(test.name);
        registerLcRows();
        Handle handle = loadedHandle();
        VeskCore* core = handle.get();
        // Armed before the first frame, while the save has not yet been continued. Phase 1 means
        // waiting; the step later turns it into 2 if nothing had to change and 3 if something was
        // moved.
        ASSERT_EQ(installLc(core, 1, lcScope, vesk_core_arm_lc_continue_policy), VESK_RESULT_OK);
        EXPECT_EQ(lcStatus(core).continue_phase, 1u);
        runFrames(core, 1);
        putLcGame(core);
        putLocation(core, test.location);
        putGame<std::array<std::uint16_t, 2>>(core, lcSaveBlock1, { 3, 4 });
        for (std::size_t warp = 0; warp < test.warps.size(); ++warp) {
            putGame(core, lcSaveBlock1 + 12 + 8 * static_cast<std::uint32_t>(warp), test.warps[warp]);
        }
        // 99, 0x40 and the position 3, 4 are marker values. They show afterwards whether the step
        // rewrote these fields or left them alone.
        putGame<std::uint16_t>(core, lcSaveBlock1 + 50, 99);
        putGame<std::uint8_t>(core, lcSaveBlock2 + 9, 0x40);
        putGame<std::uint8_t>(core, lcFlagByte, 0x05);
        // The permission is accepted while the policy waits, but has no effect on the flag until
        // the step has run.
        ASSERT_EQ(allowMtSilver(core, 1), VESK_RESULT_OK);
        putGame<std::uint32_t>(core, lcSites::lcWarpBufferRegister, lcWarpBuffer);
        putGame<std::uint32_t>(core, lcSites::lcRequests, lcSites::requestReturnWarpReads);
        vesk_core_run_frame(core);
        // The loads from here to the flight are the same ones that get changed at the end of the
        // test. While waiting they return the game's own values, because the save may not be in
        // place yet.
        EXPECT_EQ(gameValue<LcWarpBytes>(core, lcSaveBlock1 + 12), test.warps[0])
            << "no rewrite before the step";
        EXPECT_EQ(readMtSilverFlag(core), 0x05u) << "no flag before the continue step";
        EXPECT_EQ(lcLookUp(core, { 0 }), 5u) << "no blocking before the continue step";
        putFlyScreen(core, {});
        EXPECT_EQ(lcChooseFlight(core), lcFlightTaken) << "no flight cancelled before the continue step";

        putGame<std::uint32_t>(core, lcSites::lcRequests, lcSites::requestContinueStep);
        vesk_core_run_frame(core);
        const VeskLcWarpPolicyStatus status = lcStatus(core);
        EXPECT_EQ(status.state, 1u);
        EXPECT_EQ(status.continue_phase, test.phase);
        // Just the third row has a player in group 3, so the group tells whether the player had to
        // be moved.
        const bool moved = test.location.group == 3;
        for (std::size_t warp = 0; warp < test.warps.size(); ++warp) {
            // A moved player also gets a safe continue warp, although that warp was open.
            // Otherwise the game would continue at the old warp instead of the new place.
            const bool safe = test.warps[warp] == blocked || (moved && warp == 0);
            EXPECT_EQ(gameValue<LcWarpBytes>(core, lcSaveBlock1 + 12 + 8 * static_cast<std::uint32_t>(warp)),
                safe ? lcSafeWarp : test.warps[warp])
                << "warp " << warp;
        }
        EXPECT_EQ(gameValue<std::uint8_t>(core, lcSaveBlock1 + 4), moved ? 1 : test.location.group);
        EXPECT_EQ(gameValue<std::uint8_t>(core, lcSaveBlock1 + 5), moved ? 31 : test.location.number);
        // The position has to equal the x and y of the safe warp, 20 and 27, and the layout number
        // has to follow the map, or the game would load the old layout on the new map.
        EXPECT_EQ((gameValue<std::array<std::uint16_t, 2>>(core, lcSaveBlock1)),
            (moved ? std::array<std::uint16_t, 2> { 20, 27 } : std::array<std::uint16_t, 2> { 3, 4 }));
        EXPECT_EQ(gameValue<std::uint16_t>(core, lcSaveBlock1 + 50), moved ? lcSites::lcSafeLayoutId : 99);
        // Moving sets bit 0 and keeps the 0x40 that was there.
        EXPECT_EQ(gameValue<std::uint8_t>(core, lcSaveBlock2 + 9), moved ? 0x41 : 0x40);
        // The step counts once as a whole: three blocked warps still give one.
        EXPECT_EQ(status.blocked_lookups, test.phase == 3 ? 1u : 0u);
        if (test.phase == 3) {
            EXPECT_EQ(lastBlocked(core),
                (std::array<std::uint8_t, 5> { test.location.group, test.location.number, 250, 1, 31 }));
        }

        // Puts the player back on the gate map with matching layout and events, since the lookup
        // below is judged there. The fly screen from before is still in place.
        putLcGame(core);
        EXPECT_EQ(lcLookUp(core, { 0 }), 5u ^ 0x8000) << "blocking once the continue step ran";
        EXPECT_EQ(readMtSilverFlag(core), 0x85u);
        EXPECT_EQ(lcChooseFlight(core), lcFlightCancelled);
    }
}

TEST(LiquidCrystalWarp, TheContinuePolicyIsArmedOnlyOnAFreshlyLoadedSave)
{
    registerLcRows();
    // A single frame is enough to be too late, because the game may have begun to use the save.
    Handle ran = loadedHandle();
    runFrames(ran.get(), 1);
    EXPECT_EQ(installLc(ran.get(), 1, lcScope, vesk_core_arm_lc_continue_policy), VESK_RESULT_INVALID_STATE)
        << "after the first frame";

    Handle unsaved = createHandle();
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    ASSERT_EQ(vesk_core_load(unsaved.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_OK);
    EXPECT_EQ(
        installLc(unsaved.get(), 1, lcScope, vesk_core_arm_lc_continue_policy), VESK_RESULT_INVALID_STATE)
        << "without a save";

    Handle armed = loadedHandle();
    ASSERT_EQ(installLc(armed.get(), 1, lcScope, vesk_core_arm_lc_continue_policy), VESK_RESULT_OK);
    // Arming is stricter than applying: a higher revision is refused as well once a scope is
    // recorded.
    EXPECT_EQ(installLc(armed.get(), 2, lcScope, vesk_core_arm_lc_continue_policy), VESK_RESULT_INVALID_STATE)
        << "a scope already recorded";
    // The armed handle is left out, since a refused second arming does not undo the first.
    for (VeskCore* core : { ran.get(), unsaved.get() }) {
        EXPECT_EQ(lcStatus(core).state, 0u);
        expectLibraryLoads(core);
    }
}

// Stands for somebody else's component: its address is enough to make the slot count as taken.
mCPUComponent foreignLcComponent {};

// Behaves like the library's load but has another address, which is what the install looks at. It
// also serves for the narrower loads, as the signatures are the same.
std::uint32_t foreignLcLoad(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    return GBALoad32(cpu, address, cycleCounter);
}

TEST(LiquidCrystalWarp, InstallingRefusesAGameThatCannotTakeThePolicy)
{
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &lcTrainer, 4);
    const std::array<std::uint8_t, 32> zeroScope {};
    std::array<std::uint8_t, 32> otherCatalog {};
    std::copy_n(vesk_geography_catalog, 32, otherCatalog.begin());
    // One bit in the last of the 32 bytes differs, so a comparison that stopped early would miss
    // it.
    otherCatalog[31] ^= 1;
    // Eight bytes and no 0xFF among them, so the name has no end.
    const std::array<std::uint8_t, 8> unterminated { 1, 2, 3, 4, 5, 6, 7, 8 };
    struct ArgumentCase {
        const char* name;
        const std::uint8_t* scope;
        std::uint64_t scopeLength;
        const std::uint8_t* catalog;
        std::uint64_t revision;
        const std::uint8_t* name8;
        std::uint8_t gender;
        const std::uint8_t* trainerId;
        std::uint64_t trainerIdLength;
    };
    // Each row spoils one argument and keeps the others acceptable, so the refusal can be put down
    // to that one.
    const ArgumentCase arguments[] = {
        { "no scope", nullptr, 32, vesk_geography_catalog, 1, lcName.data(), 0, trainer.data(), 4 },
        { "a short scope", lcScope.data(), 31, vesk_geography_catalog, 1, lcName.data(), 0, trainer.data(),
            4 },
        { "an all-zero scope", zeroScope.data(), 32, vesk_geography_catalog, 1, lcName.data(), 0,
            trainer.data(), 4 },
        { "another catalogue", lcScope.data(), 32, otherCatalog.data(), 1, lcName.data(), 0, trainer.data(),
            4 },
        { "revision 0", lcScope.data(), 32, vesk_geography_catalog, 0, lcName.data(), 0, trainer.data(), 4 },
        { "a name without its end", lcScope.data(), 32, vesk_geography_catalog, 1, unterminated.data(), 0,
            trainer.data(), 4 },
        { "gender 2", lcScope.data(), 32, vesk_geography_catalog, 1, lcName.data(), 2, trainer.data(), 4 },
        { "a short trainer ID", lcScope.data(), 32, vesk_geography_catalog, 1, lcName.data(), 0,
            trainer.data(), 3 },
    };
    // One handle serves all rows of an entry. That works because a refusal records neither scope
    // nor revision.
    for (const LcEntry entry :
        { LcEntry { vesk_core_apply_lc_static_warp_policy }, LcEntry { vesk_core_arm_lc_continue_policy } }) {
        registerLcRows();
        Handle handle = loadedHandle();
        for (const ArgumentCase& test : arguments) {
            SCOPED_TRACE(test.name);
            EXPECT_EQ(
                entry(handle.get(), handle->packet.generation, test.scope, test.scopeLength, test.catalog, 32,
                    test.revision, test.name8, 8, test.gender, test.trainerId, test.trainerIdLength),
                VESK_RESULT_INVALID_ARGUMENT);
        }
        // Good arguments with a wrong generation give an invalid state, not an invalid argument,
        // so a caller can tell a late call from a wrong one.
        EXPECT_EQ(entry(handle.get(), handle->packet.generation + 1, lcScope.data(), 32,
                      vesk_geography_catalog, 32, 1, lcName.data(), 8, lcGender, trainer.data(), 4),
            VESK_RESULT_INVALID_STATE)
            << "a stale generation";
        EXPECT_EQ(lcStatus(handle.get()).state, 0u);
        expectLibraryLoads(handle.get());
    }

    struct GameCase {
        const char* name;
        void (*change)(VeskCore* handle);
    };
    // The policy needs all three loads and its slot. If one is in foreign hands, it has to refuse
    // as a whole and not hook the others.
    const GameCase games[] = {
        { "another trainer ID in the game",
            [](VeskCore* h) { putGame<std::uint32_t>(h, lcSaveBlock2 + 10, 1); } },
        { "the save block out of place",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x0300500C, 0x02024588 + 128); } },
        { "the 16-bit load taken", [](VeskCore* h) { cpuOf(*h).memory.load16 = foreignLcLoad; } },
        { "the 32-bit load taken", [](VeskCore* h) { cpuOf(*h).memory.load32 = foreignLcLoad; } },
        { "the 8-bit load taken", [](VeskCore* h) { cpuOf(*h).memory.load8 = foreignLcLoad; } },
        { "its slot taken", [](VeskCore* h) { cpuOf(*h).components[lcWarpSlot] = &foreignLcComponent; } },
    };
    for (const GameCase& test : games) {
        SCOPED_TRACE(test.name);
        Handle game = lcHandle();
        ARMCore& cpu = cpuOf(*game);
        test.change(game.get());
        // Taken after the change, so foreign pointers belong to the expected state and must not be
        // replaced by the library's.
        const auto loads = std::array { cpu.memory.load8, cpu.memory.load16, cpu.memory.load32 };
        EXPECT_EQ(installLc(game.get()), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(lcStatus(game.get()).state, 0u);
        EXPECT_EQ((std::array { cpu.memory.load8, cpu.memory.load16, cpu.memory.load32 }), loads);
        // Frees the slot before the handle is destroyed, so the core does not meet the foreign
        // component while it is torn down.
        cpu.components[lcWarpSlot] = nullptr;
    }

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One changed byte gives another SHA-1 and no row fits, which counts as an invalid argument. A
    // known cartridge with unexpected code is an invalid state, as the loop below shows.
    unknown[0x7FFD0] ^= 1;
    EXPECT_EQ(installLc(lcHandle(unknown).get()), VESK_RESULT_INVALID_ARGUMENT);

    // Each image is another cartridge whose row expects another digest of one span.
    for (const auto& [span, changedByte] :
        { std::pair<std::size_t, std::size_t> { 0, 0x7FFD1 }, { 34, 0x7FFD2 } }) {
        SCOPED_TRACE(span);
        std::vector<std::uint8_t> image = cartridgeImage();
        // Different bytes are flipped so that each image has a SHA-1 of its own and its spoiled
        // row does not stand beside the good one.
        image[changedByte] ^= 1;
        LcWarpRow row = lcSites::lcWarpRowOf(image);
        (*row.spans[span].digest)[0] ^= 1;
        // Registered before the load, like the shared rows in lcHandle.
        addLcWarpRow(row);
        Handle changed = lcHandle(image);
        EXPECT_EQ(installLc(changed.get()), VESK_RESULT_INVALID_STATE);
        expectLibraryLoads(changed.get());
    }
}

TEST(LiquidCrystalWarp, ReInstallingSettingAndRetiringFollowTheScopeAndRevision)
{
    Handle handle = lcHandle();
    VeskCore* core = handle.get();
    // Differs from lcScope in its first byte, which is enough to be another scope.
    std::array<std::uint8_t, 32> otherScope = lcScope;
    otherScope[0] = 1;
    EXPECT_EQ(allowMtSilver(core, 1), VESK_RESULT_INVALID_STATE) << "nothing installed";
    EXPECT_EQ(retireLc(core), VESK_RESULT_INVALID_STATE) << "nothing installed";
    ASSERT_EQ(installLc(core, 3), VESK_RESULT_OK);
    // A repeated revision is refused, so a late duplicate call cannot install twice. A higher one
    // replaces the hooks, provided the scope is the same.
    EXPECT_EQ(installLc(core, 3), VESK_RESULT_INVALID_STATE) << "the same revision";
    EXPECT_EQ(installLc(core, 4, otherScope), VESK_RESULT_INVALID_STATE) << "another scope";
    // Granted under revision 3 so that the next install has something to drop. A permission does
    // not carry over to a new revision.
    ASSERT_EQ(allowMtSilver(core, 1, 3), VESK_RESULT_OK);
    ASSERT_EQ(installLc(core, 4), VESK_RESULT_OK) << "a higher revision replaces the hooks";
    EXPECT_EQ(lcStatus(core).revision, 4u);
    EXPECT_EQ(lcStatus(core).mt_silver_allowed, 0u) << "a new install starts without Mt. Silver";

    const std::uint64_t generation = core->packet.generation;
    struct Refusal {
        const char* name;
        std::uint64_t generation;
        std::uint64_t revision;
        const std::uint8_t* scope;
        std::uint64_t scopeLength;
        VeskResult expected;
    };
    // Permission and retire have the same checks in the same order, so each row is tried on both.
    // A wrong length or null is an argument error; well-formed values that do not match are a
    // state error.
    const Refusal refusals[] = {
        { "an older revision", generation, 3, lcScope.data(), 32, VESK_RESULT_INVALID_STATE },
        { "another scope", generation, 4, otherScope.data(), 32, VESK_RESULT_INVALID_STATE },
        { "a stale generation", generation + 1, 4, lcScope.data(), 32, VESK_RESULT_INVALID_STATE },
        { "a short scope", generation, 4, lcScope.data(), 31, VESK_RESULT_INVALID_ARGUMENT },
        { "no scope", generation, 4, nullptr, 32, VESK_RESULT_INVALID_ARGUMENT },
    };
    for (const Refusal& test : refusals) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(vesk_core_set_lc_mt_silver_permission(
                      core, test.generation, test.revision, test.scope, test.scopeLength, 1),
            test.expected);
        EXPECT_EQ(vesk_core_retire_lc_static_warp_policy(
                      core, test.generation, test.revision, test.scope, test.scopeLength),
            test.expected);
        // Still active and without permission, so neither refused call had a partial effect on the
        // installed policy.
        EXPECT_EQ(lcStatus(core).state, 1u);
        EXPECT_EQ(lcStatus(core).mt_silver_allowed, 0u);
    }
    ASSERT_EQ(retireLc(core, 4), VESK_RESULT_OK);
    EXPECT_EQ(lcStatus(core).state, 2u);
    expectLibraryLoads(core);
    EXPECT_EQ(lcLookUp(core, { 0 }), 5u);
    EXPECT_EQ(allowMtSilver(core, 1, 4), VESK_RESULT_INVALID_STATE) << "no longer active";
    // The retired revision is remembered, so a new install needs a higher one.
    EXPECT_EQ(installLc(core, 4), VESK_RESULT_INVALID_STATE) << "after a retire, the same revision";
    ASSERT_EQ(installLc(core, 5), VESK_RESULT_OK);

    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    // A reset forgets even the revision, so numbering can start again in the new generation.
    EXPECT_EQ(lcStatus(core).state, 0u);
    EXPECT_EQ(lcStatus(core).revision, 0u);
    expectLibraryLoads(core);
}

// A party Pokémon whose data area is all zero (checksum 0), battling as battler 0 from party slot 0.
std::vector<std::uint8_t> putImportedAttacker(VeskCore* core)
{
    constexpr std::uint32_t personality = 0x00000012;
    std::array<std::uint8_t, 80> record {};
    std::memcpy(record.data(), &personality, 4);
    std::memcpy(record.data() + 4, &lcTrainer, 4);
    record[19] = 0x02;
    // The data area is XORed with personality ^ trainer ID, here 0x12 ^ 0x0A0B0C0D = 0x0A0B0C1F.
    // Zero data therefore appears as the key itself, repeated over 12 words from byte 32 to byte
    // 80.
    const std::uint32_t crypt = personality ^ lcTrainer;
    for (std::size_t word = 0; word < 12; ++word) {
        std::memcpy(record.data() + 32 + 4 * word, &crypt, 4);
    }
    std::array<std::uint8_t, 88> battle {};
    // The battle copy repeats personality and trainer ID, at offsets 72 and 84. They have to equal
    // those of the party record, so that both mean the same creature.
    std::memcpy(battle.data() + 72, &personality, 4);
    std::memcpy(battle.data() + 84, &lcTrainer, 4);
    putGame(core, 0x02024284, record);
    putGame<std::uint8_t>(core, 0x02024029, 1);
    putGame(core, 0x02023BE4, battle);
    // Attacker 0 and party slot 0 connect the battle copy with the record. With other values the
    // regional policy would look at a different party member.
    putGame<std::uint8_t>(core, 0x02023D6B, 0);
    putGame<std::uint16_t>(core, 0x02023BCE, 0);
    std::vector<std::uint8_t> instance(48);
    instance[0] = 1;
    instance[16] = 7;
    // The key comes from the same function the policy code provides, so the instance matches the
    // record without the test repeating how keys are formed.
    const NativeKey key = *regional_mon_key(record);
    std::copy(key.begin(), key.end(), instance.begin() + 24);
    return instance;
}

VeskResult applyRegionalBeside(
    VeskCore* core, const std::vector<std::uint8_t>& instances, std::uint64_t revision = 1)
{
    // Uses the same identity as installLc, since both policies run on one game. The revision is
    // counted separately from that of the warp policy.
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &lcTrainer, 4);
    return vesk_core_apply_regional_policy(core, core->packet.generation, lcScope.data(), 32, lcScope.data(),
        32, revision, lcName.data(), 8, lcGender, trainer.data(), 4, instances.data(), instances.size(), 0);
}

// The byte the battle's own-trainer test loads; an imported attacker's has bit 0 inverted.
std::uint32_t lcOwnTrainerByte(VeskCore* core)
{
    // The registers the battle test holds at that point: trainer ID, save block 2 and a position
    // 60 bytes into the battle copy. The hook uses them to recognize the test.
    putGame<std::uint32_t>(core, lcSites::ownTrainerR0, lcTrainer);
    putGame<std::uint32_t>(core, lcSites::ownTrainerR3, lcSaveBlock2);
    putGame<std::uint32_t>(core, lcSites::ownTrainerR5, 0x02023BE4 + 60);
    putGame<std::uint32_t>(core, lcSites::policyRequests, lcSites::requestOwnTrainerTest);
    vesk_core_run_frame(core);
    return gameValue<std::uint32_t>(core, lcSites::ownTrainerLoaded);
}

TEST(LiquidCrystalWarp, SharesThe8BitLoadWithTheRegionalPolicyInEitherOrder)
{
    constexpr std::uint32_t trainerByte = lcTrainer & 0xFF;
    struct Case {
        const char* name;
        bool regionalFirst;
        bool retireRegionalFirst;
    };
    // Four combinations of install and retire order. A hook that simply restored the pointer it
    // had saved would cut off the other one in some of them.
    const Case cases[] = {
        { "regional, then warp; regional retired first", true, true },
        { "regional, then warp; warp retired first", true, false },
        { "warp, then regional; regional retired first", false, true },
        { "warp, then regional; warp retired first", false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = lcHandle();
        VeskCore* core = handle.get();
        const std::vector<std::uint8_t> imported = putImportedAttacker(core);
        putGame<std::uint8_t>(core, lcFlagByte, 0x05);
        if (test.regionalFirst) {
            ASSERT_EQ(applyRegionalBeside(core, imported), VESK_RESULT_OK);
            ASSERT_EQ(installLc(core), VESK_RESULT_OK);
        } else {
            ASSERT_EQ(installLc(core), VESK_RESULT_OK);
            ASSERT_EQ(applyRegionalBeside(core, imported), VESK_RESULT_OK);
        }
        ASSERT_EQ(allowMtSilver(core, 1), VESK_RESULT_OK);
        // The low byte of the trainer ID is 0x0D and loads as 0x0C. The battle then sees a foreign
        // trainer.
        EXPECT_EQ(lcOwnTrainerByte(core), trainerByte ^ 1) << "the regional hook works";
        EXPECT_EQ(readMtSilverFlag(core), 0x85u) << "the warp hook works";
        // Re-applying replaces the regional hook while the warp hook is in the same chain,
        // possibly in front of it. Both checks are repeated to show that neither was lost.
        ASSERT_EQ(applyRegionalBeside(core, imported, 2), VESK_RESULT_OK) << "the regional policy re-applied";
        EXPECT_EQ(lcOwnTrainerByte(core), trainerByte ^ 1);
        EXPECT_EQ(readMtSilverFlag(core), 0x85u);

        const std::array<std::uint8_t, 32>& scope = lcScope;
        // A failed ASSERT leaves just this lambda, so the checks after the call would still run.
        const auto retireRegional = [&] {
            ASSERT_EQ(vesk_core_retire_regional_policy(core, core->packet.generation, 2, scope.data(), 32),
                VESK_RESULT_OK);
        };
        if (test.retireRegionalFirst) {
            retireRegional();
            // The plain byte is back for the regional policy while the warp policy still changes
            // its own: retiring one takes out one link.
            EXPECT_EQ(lcOwnTrainerByte(core), trainerByte);
            EXPECT_EQ(readMtSilverFlag(core), 0x85u) << "the warp hook still works";
            ASSERT_EQ(retireLc(core), VESK_RESULT_OK);
        } else {
            ASSERT_EQ(retireLc(core), VESK_RESULT_OK);
            EXPECT_EQ(readMtSilverFlag(core), 0x05u);
            EXPECT_EQ(lcOwnTrainerByte(core), trainerByte ^ 1) << "the regional hook still works";
            retireRegional();
        }
        EXPECT_EQ(lcOwnTrainerByte(core), trainerByte);
        EXPECT_EQ(readMtSilverFlag(core), 0x05u);
        // With both gone the library's own functions must be back, whatever the order was. The
        // 16-bit store is checked too, as the shared helper covers loads alone.
        expectLibraryLoads(core);
        EXPECT_EQ(cpuOf(*core).memory.store16, GBAStore16);
        VeskRegionalPolicyStatus regional {};
        ASSERT_EQ(vesk_core_regional_policy_status(core, &regional), VESK_RESULT_OK);
        EXPECT_EQ(regional.state, 2u);
        // Two checks came from before the retiring, so the count outlives the re-apply. If the
        // warp policy went first, the regional hook answered once more, making three; the test
        // after its own retirement is not counted.
        EXPECT_EQ(regional.obedience_checks, test.retireRegionalFirst ? 2u : 3u);
        EXPECT_EQ(lcStatus(core).state, 2u);
    }
}

} // namespace
} // namespace veskcore::testing
