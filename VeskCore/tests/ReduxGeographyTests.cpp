/*
 * Checks the policy that keeps the player out of blocked maps by changing two values the game
 * loads: a warp's x and the entrance script's address. A test stages the game on map 3.93, applies
 * the policy, writes a request word that the test cartridge acts on in the next frame, and
 * compares the loaded value and the policy's status. The policy also rewrites two story sites in
 * the ROM, so the tests compare live bytes with the image as loaded. Failures come in two kinds: a
 * refused request leaves the game running, while a policy that fails stops it.
 */
#include "VeskCore/VeskGeographyCatalog.h"
#include "VeskCore/VeskRedux.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/MapReads.hpp"
#include "VeskCore/policies/ReduxGeography.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <array>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr std::uint32_t geographySaveBlock1 = 0x02025000;
// The staged game holds this address at 0x02036E00; the failure tests move it by 4 to stand for
// another map's events.
constexpr std::uint32_t entranceEvents = sites::entranceWarps - 20;
// Records are 36 bytes apart, so index 2 lies at 0x02036E80. The index must agree with the 2 that
// geographyHandle writes to 0x03005074.
constexpr std::uint32_t entranceObject = 0x02036E38 + 36 * 2; // object event 2

void putMap(VeskCore* handle, MapKey map)
{
    // The current map is kept as two bytes in save block 1, group first, so 3.93 is stored as 3
    // and then 93.
    putGame<std::uint8_t>(handle, geographySaveBlock1 + 4, map.group);
    putGame<std::uint8_t>(handle, geographySaveBlock1 + 5, map.number);
}

// The test cartridge known by its geography row, the player on map 3.93 talking to its object 1.
Handle geographyHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // A static initialiser runs once per process, so the row is added a single time however many
    // handles are made. It describes the plain image only; a test that passes a changed ROM has to
    // add a row of its own if the ROM is to be known.
    static const bool registered = [] {
        addReduxGeographyRow(sites::reduxGeographyRowOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    // The staged values go in after this frame, so nothing it runs can overwrite them.
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x03005008, geographySaveBlock1);
    putMap(core, { 3, 93 });
    putGame<std::uint32_t>(core, 0x02036E00, entranceEvents);
    // The second byte, 1, marks the script as running, and the word at 0x03000EB4 stays 0, meaning
    // it isn't waiting. The script's address follows at 0x03000EB8.
    putGame<std::array<std::uint8_t, 8>>(core, 0x03000EB0, { 0, 1, 0, 0, 0, 0, 0, 0 });
    putGame<std::uint32_t>(core, 0x03000EB8, 0x0892C8B7);
    putGame<std::uint8_t>(core, 0x03005074, 2);
    putGame<std::uint16_t>(core, 0x020370D2, 1);
    // Byte 0 marks the object as active, byte 8 is its number, which matches the 1 written to
    // 0x020370D2, and bytes 9 and 10 are its map, number before group: 93, 3.
    putGame<std::array<std::uint8_t, 11>>(core, entranceObject, { 1, 0, 0, 0, 0, 0, 0, 0, 1, 93, 3 });
    return handle;
}

VeskResult applyGeography(VeskCore* handle, std::uint64_t revision = 1)
{
    // Reads the generation from the handle at the time of the call, so the helper also works after
    // a reset.
    return vesk_core_apply_redux_geography_policy(
        handle, handle->packet.generation, revision, vesk_geography_catalog, VESK_GEOGRAPHY_CATALOG_SIZE);
}

VeskReduxGeographyStatus geographyStatus(VeskCore* handle)
{
    VeskReduxGeographyStatus status {};
    EXPECT_EQ(vesk_core_redux_geography_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// What the lookup has in its registers. The defaults fit the first entrance warp, so a case names
// only what it changes.
struct Lookup {
    std::uint32_t index;
    std::uint32_t elevation = 0; // r4
    std::uint32_t y = 7; // r5
    std::int32_t x = -1; // r6; -1: the event's own x
};

// The x of the entrance warps by index; the first is checked against the cartridge's map table
// before the lookups run.
constexpr std::array<std::uint16_t, 3> warpXs { 5, 6, 8 };

// The value the game's warp lookup loads for the warp in the frame that runs now.
std::uint32_t lookUp(VeskCore* handle, const Lookup& lookup)
{
    const std::uint32_t x
        = lookup.x >= 0 ? static_cast<std::uint32_t>(lookup.x) : warpXs.at(lookup.index % 256);
    // The address wraps at 256 but the index register doesn't: index 256 reads the first warp's
    // event, 8 * 0 bytes in, with x 5, while the policy still sees 256.
    putGame<std::uint32_t>(handle, sites::warpEventAddress, sites::entranceWarps + 8 * (lookup.index % 256));
    putGame<std::uint32_t>(handle, sites::warpIndex, lookup.index);
    putGame<std::uint32_t>(handle, sites::warpElevation, lookup.elevation);
    putGame<std::uint32_t>(handle, sites::warpY, lookup.y);
    putGame<std::uint32_t>(handle, sites::warpX, x);
    // The request goes in last, once the values it uses are in place, and is served by the single
    // frame below.
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestWarpLookup);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, sites::warpLoaded);
}

// Returns the script address the game loaded in this frame, or 0 when the policy ended the script.
std::uint32_t runScript(VeskCore* handle)
{
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestScriptRun);
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, sites::scriptLoaded);
}

template <std::size_t size>
std::array<std::uint8_t, size> liveGeographyBytes(VeskCore* handle, std::uint32_t address)
{
    std::array<std::uint8_t, size> bytes {};
    for (std::size_t i = 0; i < size; ++i) {
        // A raw read sees the ROM with the policy's patches. The bridge's reads give the ROM as
        // loaded and would hide them.
        bytes[i] = static_cast<std::uint8_t>(handle->core->rawRead8(handle->core, address + i, -1));
    }
    return bytes;
}

template <std::size_t size> std::array<std::uint8_t, size> imageGeographyBytes(std::uint32_t address)
{
    std::array<std::uint8_t, size> bytes {};
    // The image is indexed from 0, so the cartridge's base address comes off first.
    std::copy_n(cartridgeImage().begin() + (address - romBase), size, bytes.begin());
    return bytes;
}

TEST(ReduxGeography, TheCatalogueNamesTheBlockedMaps)
{
    // Blocked maps stand beside open ones of the same group, such as 0.6 and 0.7, so a match on
    // the group alone would show up.
    const std::pair<MapKey, bool> maps[]
        = { { { 0, 6 }, true }, { { 0, 7 }, false }, { { 3, 19 }, true }, { { 3, 39 }, true },
              { { 3, 40 }, false }, { { 3, 93 }, false }, { { 4, 110 }, true }, { { 14, 9 }, true },
              { { 14, 4 }, false }, { { 35, 7 }, true }, { { 35, 8 }, false }, { { 1, 5 }, false } };
    for (const auto& [map, blocked] : maps) {
        EXPECT_EQ(redux_blocked_target(map.group, map.number), blocked)
            << int { map.group } << "." << int { map.number };
    }
}

TEST(ReduxGeography, WarpsToBlockedMapsOnThePlayersElevationAreHidden)
{
    ASSERT_EQ(readWarpEvent(*loadedHandle(), sites::entranceWarps)->x, 5) << "the test's map table";
    struct Case {
        const char* name;
        Lookup lookup;
        bool hidden;
    };
    const Case cases[] = {
        { "to a blocked map", { 0 }, true },
        { "to a blocked map on another elevation", { 1, 0 }, false },
        { "to a blocked map on the player's elevation", { 1, 3 }, true },
        { "to an open map", { 2 }, false },
        { "another y than the lookup's", { 0, 0, 8 }, false },
        { "another x than the lookup's", { 0, 0, 7, 6 }, false },
        { "warp index past 255", { 256 }, false },
    };
    Handle handle = geographyHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
    // The cases share one handle, so the policy's counter runs on from case to case and ends at 2.
    std::uint64_t hidden = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::uint32_t loaded = warpXs.at(test.lookup.index % 256);
        // Hiding flips bit 15 of the loaded x: 5 becomes 0x8005, which no longer equals the x of 5
        // that the lookup compares it with.
        EXPECT_EQ(lookUp(core, test.lookup), test.hidden ? (loaded ^ 0x8000) : loaded);
        hidden += test.hidden;
        const VeskReduxGeographyStatus status = geographyStatus(core);
        EXPECT_EQ(status.state, 1u);
        EXPECT_EQ(status.blocked_lookups, hidden);
    }
    // The status still describes the last hidden warp, index 1 to map 14.9, although four lookups
    // went through untouched after it.
    const VeskReduxGeographyStatus status = geographyStatus(core);
    EXPECT_EQ((std::array { status.source_group, status.source_number, status.transition,
                  status.destination_group, status.destination_number }),
        (std::array<std::uint8_t, 5> { 3, 93, 1, 14, 9 }));
}

struct FailureCase {
    const char* name;
    void (*change)(VeskCore* handle);
};

// What a failed policy leaves behind: state 3, mGBA's own load functions back on the bus, the
// story as loaded, and a core that refuses to run another frame. A handle is therefore of no use
// for further lookups after this.
void expectFailedAndStopped(VeskCore* handle)
{
    EXPECT_EQ(geographyStatus(handle).state, 3u);
    EXPECT_EQ(cpuOf(*handle).memory.load16, GBALoad16);
    EXPECT_EQ(cpuOf(*handle).memory.load32, GBALoad32);
    EXPECT_EQ(liveGeographyBytes<8>(handle, sites::storyOne), imageGeographyBytes<8>(sites::storyOne))
        << "the story is restored";
    EXPECT_EQ(vesk_core_run_frame(handle), VESK_RESULT_INVALID_STATE);
}

TEST(ReduxGeography, AWarpLookupInAnUnexpectedMapFailsThePolicy)
{
    const FailureCase cases[] = {
        { "another map's events loaded",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x02036E00, entranceEvents + 4); } },
        { "the player on a map without those warps",
            [](VeskCore* h) {
                putMap(h, { 3, 0 });
            } },
        { "save block 1 misplaced",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03005008, geographySaveBlock1 + 2); } },
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh handle for each case, because the failure stops the core.
        Handle handle = geographyHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
        test.change(core);
        // The policy can't match the warp to the staged map, so it doesn't hide it: x 5 arrives
        // without bit 15, and the failure shows in the status instead.
        EXPECT_EQ(lookUp(core, { 0 }), 5u) << "the game's own load goes through";
        expectFailedAndStopped(core);
    }
}

TEST(ReduxGeography, TheEntranceScriptEndsOnlyWhenThePlayerTalksToItsObject)
{
    Handle handle = geographyHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
    EXPECT_EQ(runScript(core), 0u);
    VeskReduxGeographyStatus status = geographyStatus(core);
    EXPECT_EQ(status.blocked_lookups, 1u);
    // A stopped script is reported with 254 in place of a warp index; source and destination read
    // as they do for a warp.
    EXPECT_EQ((std::array { status.source_group, status.source_number, status.transition,
                  status.destination_group, status.destination_number }),
        (std::array<std::uint8_t, 5> { 3, 93, 254, 14, 9 }));

    // Each entry breaks one condition for ending the script. The policy must then do nothing and
    // stay applied, unlike in a warp lookup, where a wrong map makes it fail.
    const FailureCase leftAlone[] = {
        { "another map",
            [](VeskCore* h) {
                putMap(h, { 3, 92 });
            } },
        { "the script not running", [](VeskCore* h) { putGame<std::uint8_t>(h, 0x03000EB1, 0); } },
        { "the script context waiting", [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03000EB4, 1); } },
        { "another object talked to", [](VeskCore* h) { putGame<std::uint16_t>(h, 0x020370D2, 2); } },
        { "object index past 15", [](VeskCore* h) { putGame<std::uint8_t>(h, 0x03005074, 16); } },
        { "the object inactive", [](VeskCore* h) { putGame<std::uint8_t>(h, entranceObject, 0); } },
        { "the object of another map",
            [](VeskCore* h) { putGame<std::uint8_t>(h, entranceObject + 9, 92); } },
        { "another script", [](VeskCore* h) { putGame<std::uint32_t>(h, 0x03000EB8, 0x0892C8B9); } },
    };
    for (const FailureCase& test : leftAlone) {
        SCOPED_TRACE(test.name);
        Handle other = geographyHandle();
        VeskCore* game = other.get();
        ASSERT_EQ(applyGeography(game), VESK_RESULT_OK);
        test.change(game);
        // Read after the change, since the last case puts in another address and that one is
        // expected back.
        const std::uint32_t script = gameValue<std::uint32_t>(game, 0x03000EB8);
        EXPECT_EQ(runScript(game), script);
        EXPECT_EQ(geographyStatus(game).blocked_lookups, 0u);
        EXPECT_EQ(geographyStatus(game).state, 1u);
    }

    Handle broken = geographyHandle();
    ASSERT_EQ(applyGeography(broken.get()), VESK_RESULT_OK);
    // Everything still fits the entrance script except the loaded events, which is treated as a
    // failure and not as a case to leave alone.
    putGame<std::uint32_t>(broken.get(), 0x02036E00, entranceEvents + 4);
    EXPECT_EQ(runScript(broken.get()), 0x0892C8B7u)
        << "another map's events: the script runs, the policy fails";
    expectFailedAndStopped(broken.get());
}

TEST(ReduxGeography, TheStoryIsRewrittenWhileAppliedAndRestoredByAReset)
{
    Handle handle = geographyHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
    // Raw reads show the replacement at both sites. The bridge still returns 0xCCBBAA99 for the
    // second, the loaded bytes 99 AA BB CC in little-endian order.
    EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), sites::storyOneReplacement);
    EXPECT_EQ(liveGeographyBytes<4>(core, sites::storyTwo), sites::storyTwoReplacement);
    EXPECT_EQ(gameValue<std::uint32_t>(core, sites::storyTwo), 0xCCBBAA99u)
        << "the bridge reads the ROM as loaded";

    ASSERT_EQ(applyGeography(core, 2), VESK_RESULT_OK) << "a higher revision replaces the policy";
    EXPECT_EQ(geographyStatus(core).revision, 2u);
    EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), sites::storyOneReplacement);
    // Replacing the policy must leave it working: the lookup is still hidden and the story still
    // patched.
    EXPECT_EQ(lookUp(core, { 0 }), 5u ^ 0x8000);

    // A reset takes the policy away altogether: both sites, the load function and the bus slot
    // return to what they were, and the state is 0, not the 3 of a failure.
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), imageGeographyBytes<8>(sites::storyOne));
    EXPECT_EQ(liveGeographyBytes<4>(core, sites::storyTwo), imageGeographyBytes<4>(sites::storyTwo));
    EXPECT_EQ(geographyStatus(core).state, 0u);
    EXPECT_EQ(cpuOf(*core).memory.load16, GBALoad16);
    EXPECT_TRUE(busSlotEmpty(*core, reduxWarpSlot));

    // A story left patched is accepted and written again.
    for (std::size_t i = 0; i < 8; ++i) {
        core->core->rawWrite8(
            core->core, sites::storyOne + i, -1, static_cast<std::int8_t>(sites::storyOneReplacement[i]));
    }
    // Revision 1 is accepted although 2 was applied before, because the reset cleared the policy
    // it would be compared with.
    ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
    EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), sites::storyOneReplacement);
}

TEST(ReduxGeography, AStorySiteChangedBySomeoneElseFailsTheApply)
{
    Handle handle = geographyHandle();
    VeskCore* core = handle.get();
    // A byte that fits neither the loaded story nor its replacement. The first site is intact, yet
    // it must not be left patched when the second is turned down.
    core->core->rawWrite8(core->core, sites::storyTwo + 1, -1, 0x5A);
    EXPECT_EQ(applyGeography(core), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), imageGeographyBytes<8>(sites::storyOne));
    expectFailedAndStopped(core);
}

// Another family's hook on the 16-bit load.
std::uint32_t foreignLoad16(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    // Loads exactly as mGBA's own function does; only the pointer differs, and that alone must be
    // enough for the apply to be refused.
    return GBALoad16(cpu, address, cycleCounter);
}

TEST(ReduxGeography, ApplyingRefusesBadRequestsAndLeavesTheGameAsItWas)
{
    Handle handle = geographyHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = core->packet.generation;
    std::array<std::uint8_t, 32> otherCatalog {};
    std::copy_n(vesk_geography_catalog, 32, otherCatalog.begin());
    // One bit in the last byte, with the length still 32, so only a check of the contents can tell
    // the two apart.
    otherCatalog[31] ^= 1;
    struct Case {
        const char* name;
        VeskCore* handle;
        std::uint64_t generation;
        std::uint64_t revision;
        const std::uint8_t* catalog;
        std::uint64_t length;
        VeskResult expected;
    };
    const Case cases[] = {
        { "no handle", nullptr, generation, 1, vesk_geography_catalog, 32, VESK_RESULT_INVALID_ARGUMENT },
        { "no catalogue", core, generation, 1, nullptr, 32, VESK_RESULT_INVALID_ARGUMENT },
        { "catalogue of 31 bytes", core, generation, 1, vesk_geography_catalog, 31,
            VESK_RESULT_INVALID_ARGUMENT },
        { "another catalogue", core, generation, 1, otherCatalog.data(), 32, VESK_RESULT_INVALID_ARGUMENT },
        { "revision 0", core, generation, 0, vesk_geography_catalog, 32, VESK_RESULT_INVALID_ARGUMENT },
        { "a stale generation", core, generation - 1, 1, vesk_geography_catalog, 32,
            VESK_RESULT_INVALID_STATE },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(vesk_core_apply_redux_geography_policy(
                      test.handle, test.generation, test.revision, test.catalog, test.length),
            test.expected);
        // Asked of core and not of the case's handle, which is null in the first case.
        EXPECT_EQ(geographyStatus(core).state, 0u);
        EXPECT_EQ(liveGeographyBytes<8>(core, sites::storyOne), imageGeographyBytes<8>(sites::storyOne));
        EXPECT_TRUE(busSlotEmpty(*core, reduxWarpSlot));
    }

    ASSERT_EQ(applyGeography(core), VESK_RESULT_OK);
    // A repeated revision is refused without disturbing the policy already applied, which stays in
    // state 1.
    EXPECT_EQ(applyGeography(core), VESK_RESULT_INVALID_STATE) << "the same revision again";
    EXPECT_EQ(geographyStatus(core).state, 1u);

    Handle taken = geographyHandle();
    cpuOf(*taken).memory.load16 = foreignLoad16;
    EXPECT_EQ(applyGeography(taken.get()), VESK_RESULT_INVALID_STATE) << "the 16-bit load is another hook's";
    // The other hook must stay in place; putting mGBA's function back here would disconnect it.
    EXPECT_EQ(cpuOf(*taken).memory.load16, foreignLoad16);
    EXPECT_TRUE(busSlotEmpty(*taken, reduxWarpSlot));

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // The flipped byte makes a cartridge that no row describes. That is an invalid argument,
    // whereas a known cartridge that doesn't match its row is an invalid state.
    unknown[0x7FFD0] ^= 1;
    EXPECT_EQ(applyGeography(geographyHandle(unknown).get()), VESK_RESULT_INVALID_ARGUMENT);
}

TEST(ReduxGeography, AKnownCartridgeWhoseCodeOrStoryIsNotTheRowsIsRefused)
{
    struct Case {
        const char* name;
        void (*change)(ReduxGeographyRow& row);
    };
    const Case cases[] = {
        { "a span differs", [](ReduxGeographyRow& row) { (*row.spans[2].digest)[5] ^= 1; } },
        { "a span not known", [](ReduxGeographyRow& row) { row.spans[4].digest.reset(); } },
        { "story bytes not known", [](ReduxGeographyRow& row) { row.story[1].expected.clear(); } },
        { "story bytes not the ROM's", [](ReduxGeographyRow& row) { row.story[0].expected[3] ^= 1; } },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::vector<std::uint8_t> image = cartridgeImage();
        // Each case flips a byte of its own, 0x7FD00 for the first and 0x7FD03 for the last, so
        // the rows added here belong to four different cartridges and don't touch the plain
        // image's row.
        image[0x7FD00 + i] ^= 1;
        ReduxGeographyRow row = sites::reduxGeographyRowOf(image);
        // The row is made from the changed image, so it fits until this call breaks one part of
        // it.
        cases[i].change(row);
        addReduxGeographyRow(row);
        Handle handle = geographyHandle(image);
        EXPECT_EQ(applyGeography(handle.get()), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(
            liveGeographyBytes<8>(handle.get(), sites::storyOne), imageGeographyBytes<8>(sites::storyOne));
        EXPECT_EQ(cpuOf(*handle).memory.load16, GBALoad16);
    }
}

} // namespace
} // namespace veskcore::testing
