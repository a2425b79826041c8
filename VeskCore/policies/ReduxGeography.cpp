/*
 * Keeps the player out of blocked maps by changing what two of the game's loads return: a warp
 * event's x and the pointer to one entrance script. The apply call finds the cartridge's row by
 * SHA-1, checks its code, hooks the loads and then rewrites the story bytes, whose patches are
 * kept in the record that the install creates. Both hooks share one context, reached through a bus
 * slot, and do the genuine load before they judge registers and RAM. A load from another place
 * passes unchanged; state that contradicts the row retires the whole policy.
 */
#include "VeskCore/policies/ReduxGeography.hpp"
#include "VeskCore/VeskGeographyCatalog.h"
#include "VeskCore/VeskRedux.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BlockedLookups.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"
#include "VeskCore/policies/GeographyRam.hpp"
#include "VeskCore/policies/MapReads.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>

namespace veskcore {

namespace {

using runrules::readGame;

// Written into the context's header at install and passed to each lookup of the slot, so both
// hooks and reduxHooksIntact have to use this same value.
constexpr std::uint32_t reduxWarpTag = busHookTag("VRDW");

// The blocked maps, by group: (group, first number, last number).
constexpr MapRange reduxBlockedRanges[] = { { 0, 6, 6 }, { 0, 8, 8 }, { 0, 10, 10 }, { 0, 14, 14 },
    { 1, 4, 4 }, { 1, 34, 34 }, { 1, 36, 38 }, { 1, 47, 47 }, { 1, 49, 49 }, { 1, 53, 53 }, { 1, 57, 60 },
    { 1, 63, 64 }, { 1, 66, 66 }, { 1, 81, 82 }, { 1, 84, 85 }, { 1, 88, 88 }, { 1, 90, 90 }, { 1, 95, 95 },
    { 2, 34, 34 }, { 2, 60, 61 }, { 2, 103, 107 }, { 2, 113, 113 }, { 2, 117, 117 }, { 3, 1, 8 },
    { 3, 10, 11 }, { 3, 19, 39 }, { 3, 41, 41 }, { 3, 43, 44 }, { 3, 75, 76 }, { 3, 82, 82 }, { 3, 87, 88 },
    { 3, 99, 100 }, { 3, 112, 112 }, { 4, 47, 49 }, { 4, 52, 53 }, { 4, 55, 57 }, { 4, 59, 62 },
    { 4, 64, 64 }, { 4, 68, 69 }, { 4, 72, 73 }, { 4, 77, 83 }, { 4, 85, 88 }, { 4, 93, 94 }, { 4, 105, 110 },
    { 4, 113, 114 }, { 5, 1, 1 }, { 5, 3, 3 }, { 5, 6, 6 }, { 5, 13, 13 }, { 5, 15, 15 }, { 5, 17, 18 },
    { 6, 2, 2 }, { 6, 5, 5 }, { 6, 7, 7 }, { 7, 0, 1 }, { 7, 3, 3 }, { 7, 5, 5 }, { 8, 2, 2 }, { 9, 0, 5 },
    { 9, 7, 7 }, { 10, 0, 12 }, { 10, 15, 17 }, { 11, 2, 2 }, { 11, 10, 10 }, { 12, 5, 5 }, { 14, 0, 1 },
    { 14, 3, 3 }, { 14, 5, 6 }, { 14, 8, 15 }, { 15, 1, 2 }, { 19, 0, 0 }, { 20, 0, 0 }, { 21, 1, 1 },
    { 23, 2, 2 }, { 25, 0, 1 }, { 27, 1, 1 }, { 27, 4, 6 }, { 35, 7, 7 } };
// One key per map: { 1, 36, 38 } gives three, and the ranges add up to 183. redux_blocked_target
// searches the keys by halves, so the ranges stay in ascending order of group and number.
constexpr auto redux_blocked_maps = mapKeys<183>(reduxBlockedRanges);

// Redux's RAM that the hooks read.
constexpr std::uint32_t loadedMapEvents = 0x02036E00;
// The word that redux_script_load32 watches: where the running script has got to.
constexpr std::uint32_t reduxScriptPointer = 0x03000EB8;
// Indexed by the selected object, 0 to 15; record 2 starts at 0x02036E38 + 72 = 0x02036E80.
constexpr std::uint32_t objectEvents = 0x02036E38; // 36-byte records
// Compared twice: with the pointer the game loads and with the script named in the entrance map's
// first object event.
constexpr std::uint32_t entranceScript = 0x0892C8B7;
constexpr MapKey entranceMap { 3, 93 };
// Goes into the record of a blocked entrance as its destination; no check reads it.
constexpr MapKey entranceDestination { 14, 9 };
// Recorded where a warp's index would stand, since a stopped script has no warp event.
constexpr std::uint8_t scriptEndedTransition = 254;

// The built-in row, filled by position, so its values follow the order of the struct's fields.
// Both loads and both return addresses lie inside the first four spans: 0x0806DD52 is 26 bytes
// into the one at 0x0806DD38. The return addresses are odd because the link register carries the
// Thumb bit.
const ReduxGeographyRow& reduxGeographyRetailRow()
{
    // The story rows' bytes and the spans' digests are not taken from the cartridge yet.
    static const ReduxGeographyRow row {
        romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce"),
        0x0806DD52,
        0x0806DC4B,
        0x08069842,
        0x08069AC1,
        0x083526A8,
        { CheckedSpan { 0x0806DD38, 72, std::nullopt }, CheckedSpan { 0x0806DC30, 34, std::nullopt },
            CheckedSpan { 0x08069804, 128, std::nullopt }, CheckedSpan { 0x08069AA8, 60, std::nullopt },
            CheckedSpan { 0x0806994C, 12, std::nullopt } },
        {
            { 0x09C9E590, 24, {}, {} },
            { 0x09F9FF00, 256, {}, {} },
            { 0x08821FB9, 97, {}, {} },
            { 0x0806F258, 20, {}, {} },
            { 0x080568A8, 20, {}, {} },
            { 0x0806F102, 2, {}, {} },
            { 0x081F4710, 147, {}, {} },
            { 0x081F5090, 125, {}, {} },
            { 0x081F53BC, 114, {}, {} },
            { 0x081F9FC5, 5, {}, {} },
            { 0x081F673D, 5, {}, {} },
            { 0x081F4F11, 21, {}, {} },
            { 0x081F5150, 6, {}, {} },
            { 0x081F5780, 6, {}, {} },
            { 0x081F4535, 6, {}, {} },
            { 0x08277A0C, 5, {}, {} },
            { 0x082BC698, 6, {}, {} },
            { 0x089BFEF1, 1295, {}, {} },
            { 0x0821EB50, 5, {}, {} },
        },
    };
    return row;
}

// Built on the first call, so a row can be added even while other statics are still being
// initialised.
CartridgeRows<ReduxGeographyRow>& reduxGeographyRows()
{
    static CartridgeRows<ReduxGeographyRow> rows;
    return rows;
}

// What the hooks need at run time. It lives inside the ReduxWarp record, so it goes when the
// record goes, and a hook must not touch it after failReduxWarp.
struct ReduxWarpContext {
    BusHookHeader header;
    const ReduxGeographyRow* row = nullptr;
    // The loads found at install. The hooks call these for the genuine value, and release puts
    // them back.
    BusLoad savedLoad16 = nullptr;
    BusLoad savedLoad32 = nullptr;
    // The packet generation at install; once the handle's differs, the hooks give up the policy.
    std::uint64_t generation = 0;
};

// Declared early because release compares the CPU's pointers with them.
std::uint32_t redux_warp_load16(ARMCore* cpu, std::uint32_t address, int* cycleCounter);
std::uint32_t redux_script_load32(ARMCore* cpu, std::uint32_t address, int* cycleCounter);

// The installed hooks and story rewrites; releasing them puts the library's loads and the story back.
struct ReduxWarp final : PolicyRecord {
    // A copy owned by the record, so that context.row stays valid for as long as the hooks can
    // run.
    ReduxGeographyRow row;
    ReduxWarpContext context;

    void release(VeskCore& handle) override
    {
        ARMCore& cpu = cpuOf(handle);
        // Restored only while the pointer is still this hook's; one that somebody else has
        // replaced is left as it is.
        if (cpu.memory.load16 == redux_warp_load16) {
            cpu.memory.load16 = context.savedLoad16;
        }
        if (cpu.memory.load32 == redux_script_load32) {
            cpu.memory.load32 = context.savedLoad32;
        }
        vacateBusSlot(handle, reduxWarpSlot, context.header);
        PolicyRecord::release(handle);
    }
};

// Detaches, reverts the story and marks the policy failed; the context is gone afterwards.
void failReduxWarp(VeskCore& handle)
{
    // The failed state is set after the retire so that it is the one that stays.
    // redux_warp_install then refuses every further apply while that state lasts.
    redux_warp_retire(handle);
    handle.policies.reduxWarp.state = attachmentFailed;
}

// False once the policy is no longer active or the handle has moved to another packet generation.
// Both hooks take that for a failure, not for an ordinary miss.
bool activeInItsGeneration(const VeskCore& handle, const ReduxWarpContext& context)
{
    const AttachedPolicy& policy = handle.policies.reduxWarp;
    return policy.state == attachmentActive && context.generation == handle.packet.generation;
}

void recordBlocked(VeskCore& handle, MapKey source, std::uint8_t transition, MapKey destination)
{
    recordBlockedLookup(handle.policies.reduxWarp, source, transition, destination);
}

// Hides a blocked warp from the game's search. The x just loaded equals the one sought in r6, so
// flipping its top bit makes the two differ: 12 is returned as 0x800C. The warp data itself is not
// written.
std::uint32_t redux_warp_load16(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    ReduxWarpContext* context = busHookContext<ReduxWarpContext>(cpu, reduxWarpSlot, reduxWarpTag);
    if (!context) {
        return GBALoad16(cpu, address, cycleCounter);
    }
    // Done once and before any test, so the cycles are counted as usual and each way out has the
    // true value to return.
    const std::uint32_t value = context->savedLoad16(cpu, address, cycleCounter);
    const ReduxGeographyRow& row = *context->row;
    // Other 16-bit loads by the CPU come through here too, so the call site is tested before any
    // game memory is read.
    if (!cpu->cpsr.t || accessingInstruction(*cpu) != row.warpLoad || reg(*cpu, ARM_LR) != row.warpReturn
        || reg(*cpu, 1) != address) {
        return value;
    }
    VeskCore& handle = *context->header.handle;
    const std::optional<MapKey> location = currentMap(handle);
    if (!activeInItsGeneration(handle, *context) || !location) {
        failReduxWarp(handle);
        return value;
    }
    // These misses are normal while the game walks the list: another x or y, a map that isn't
    // blocked, or another elevation. r2 is the index, r6 and r5 the x and y sought, r4 the
    // elevation; a warp of elevation 0 fits any.
    const std::uint32_t index = reg(*cpu, 2);
    const std::optional<WarpEvent> warp = readWarpEvent(handle, address);
    if (index >= 256 || value != reg(*cpu, 6) || !warp || static_cast<std::uint32_t>(warp->y) != reg(*cpu, 5)
        || !redux_blocked_target(warp->destination.group, warp->destination.number)
        || (warp->elevation != 0 && warp->elevation != reg(*cpu, 4))) {
        return value;
    }
    // The warp would now be taken, so it must be a real entry of the current map. Entries are 8
    // bytes long: index 3 has to sit at warps + 24. A mismatch means the row doesn't describe what
    // is running, and the policy is retired.
    const std::optional<MapEvents> events = mapEventsOf(handle, row.mapTable, *location);
    if (!events || readGame<std::uint32_t>(handle, loadedMapEvents) != events->address
        || events->warpCount <= index || address < romBase || address != events->warps + 8 * index
        || static_cast<std::uint16_t>(warp->x) != value) {
        failReduxWarp(handle);
        return value;
    }
    recordBlocked(handle, *location, static_cast<std::uint8_t>(index), warp->destination);
    return value ^ 0x8000;
}

// Whether the player stands on the entrance map talking to its object 1 with the script running.
bool talkingAtTheEntrance(VeskCore& handle, MapKey location)
{
    const std::optional<std::uint8_t> selected = readGame<std::uint8_t>(handle, selectedObjectEvent);
    // lastTalked must name object 1, and the selected slot is limited to 15 before it is used as
    // an index.
    if (location != entranceMap || !scriptContextRunning(handle) || !selected || *selected > 15
        || readGame<std::uint16_t>(handle, lastTalked) != 1) {
        return false;
    }
    // Eleven bytes reach just far enough: bit 0 of byte 0 marks the record as in use, byte 8 is
    // the object's number, and bytes 9 and 10 are the map's number and group, in that order.
    const std::optional<std::array<std::uint8_t, 11>> object
        = readGame<std::array<std::uint8_t, 11>>(handle, objectEvents + 36u * *selected);
    return object && ((*object)[0] & 1) && (*object)[8] == 1 && (*object)[9] == entranceMap.number
        && (*object)[10] == entranceMap.group;
}

// Confirms that the loaded map is the one the constants describe: five object events, the first
// being object 1 at (16, 20) with the entrance script. redux_script_load32 asks this before it
// stops anything.
bool entranceMapAsExpected(VeskCore& handle, const ReduxGeographyRow& row)
{
    const std::optional<MapEvents> events = mapEventsOf(handle, row.mapTable, entranceMap);
    if (!events || readGame<std::uint32_t>(handle, loadedMapEvents) != events->address
        || events->objectEventCount != 5) {
        return false;
    }
    const std::optional<std::array<std::uint8_t, 24>> first
        = readGame<std::array<std::uint8_t, 24>>(handle, events->objectEvents);
    if (!first) {
        return false;
    }
    // Joins two bytes, low byte first. The script pointer is built from two such halves: 0xC8B7 at
    // 16 and 0x0892 at 18 make 0x0892C8B7.
    const auto half = [&](std::size_t offset) {
        return static_cast<std::uint16_t>((*first)[offset] | (*first)[offset + 1] << 8);
    };
    const std::uint32_t script = half(16) | std::uint32_t { half(18) } << 16;
    return (*first)[0] == 1 && half(4) == 16 && half(6) == 20 && script == entranceScript;
}

// Stops the entrance script by returning 0 for its pointer. Because the loaded value must equal
// the script's first address, this can happen only before its first command, not once the pointer
// has moved on.
std::uint32_t redux_script_load32(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    ReduxWarpContext* context = busHookContext<ReduxWarpContext>(cpu, reduxWarpSlot, reduxWarpTag);
    if (!context) {
        return GBALoad32(cpu, address, cycleCounter);
    }
    const std::uint32_t value = context->savedLoad32(cpu, address, cycleCounter);
    const ReduxGeographyRow& row = *context->row;
    if (!cpu->cpsr.t || accessingInstruction(*cpu) != row.scriptLoad || address != reduxScriptPointer
        || reg(*cpu, 4) != scriptContext || reg(*cpu, ARM_LR) != row.scriptReturn
        || value != entranceScript) {
        return value;
    }
    VeskCore& handle = *context->header.handle;
    const std::optional<MapKey> location = currentMap(handle);
    if (!activeInItsGeneration(handle, *context) || !location) {
        failReduxWarp(handle);
        return value;
    }
    // The same script reached in some other way is let through; that is no sign of a wrong
    // cartridge.
    if (!talkingAtTheEntrance(handle, *location)) {
        return value;
    }
    if (!entranceMapAsExpected(handle, row)) {
        failReduxWarp(handle);
        return value;
    }
    recordBlocked(handle, entranceMap, scriptEndedTransition, entranceDestination);
    return 0;
}

// Whether a re-apply may replace the active policy's hooks: they must still be in place.
bool reduxHooksIntact(const VeskCore& handle)
{
    // All three are needed: if another hook sat on top, retiring would free the context while that
    // hook could still call into this one.
    const ARMCore& cpu = cpuOf(handle);
    return busHookContext<ReduxWarpContext>(&cpu, reduxWarpSlot, reduxWarpTag)
        && cpu.memory.load16 == redux_warp_load16 && cpu.memory.load32 == redux_script_load32;
}

// Puts both hooks in place, replacing an active policy if its hooks are untouched. A policy
// already applied takes only a higher revision: after 5, another 5 is refused and 6 is accepted. A
// refusal after the retire below leaves the old policy retired.
VeskResult redux_warp_install(VeskCore& handle, const ReduxGeographyRow& row, std::uint64_t revision)
{
    AttachedPolicy& policy = handle.policies.reduxWarp;
    if (policy.state == attachmentFailed || (policy.applied && revision <= policy.revision)) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (policy.state == attachmentActive) {
        if (!reduxHooksIntact(handle)) {
            return VESK_RESULT_INVALID_STATE;
        }
        redux_warp_retire(handle);
    }
    ARMCore& cpu = cpuOf(handle);
    // Insists on the library's own loads, so the saved pointers are known to be GBALoad16 and
    // GBALoad32 and no other hook is buried.
    if (!busSlotEmpty(handle, reduxWarpSlot) || cpu.memory.load16 != GBALoad16
        || cpu.memory.load32 != GBALoad32) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto warp = std::make_unique<ReduxWarp>();
    warp->row = row;
    ReduxWarpContext& context = warp->context;
    context.header.component.id = reduxWarpTag;
    context.header.handle = &handle;
    // Points into the heap record, which stays where it is when the unique_ptr is moved into the
    // policy.
    context.row = &warp->row;
    context.savedLoad16 = cpu.memory.load16;
    context.savedLoad32 = cpu.memory.load32;
    context.generation = handle.packet.generation;
    // The slot is filled before the loads are switched, so the hooks find their context from their
    // first call.
    occupyBusSlot(handle, reduxWarpSlot, context.header);
    cpu.memory.load32 = redux_script_load32;
    cpu.memory.load16 = redux_warp_load16;
    policy.record = std::move(warp);
    policy.state = attachmentActive;
    policy.generation = handle.packet.generation;
    policy.revision = revision;
    policy.applied = true;
    return VESK_RESULT_OK;
}

// Hands all story rows over together, with the record that will own the patches. It dereferences
// that record, so redux_warp_install must have succeeded first.
VeskResult redux_story_apply(VeskCore& handle, const ReduxGeographyRow& row)
{
    std::vector<CartridgePatchRow> patches;
    for (const ReduxStoryRow& story : row.story) {
        patches.push_back({ story.address, story.expected, story.replacement });
    }
    return applyCartridgePatches(handle, patches, *handle.policies.reduxWarp.record);
}

} // namespace

bool redux_blocked_target(std::uint8_t group, std::uint8_t number)
{
    return std::ranges::binary_search(redux_blocked_maps, mapKey({ group, number }));
}

// Looks among the added rows and the built-in one, which is passed as a list of one.
std::optional<ReduxGeographyRow> reduxGeographyRow(const RomDigest& romSHA1)
{
    return reduxGeographyRows().find(romSHA1, { &reduxGeographyRetailRow(), 1 });
}

void addReduxGeographyRow(const ReduxGeographyRow& row)
{
    reduxGeographyRows().add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// Applies the policy to the loaded cartridge. The catalog must equal the built-in one byte for
// byte, which ties the caller to the same list of places.
VeskResult vesk_core_apply_redux_geography_policy(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* catalog, uint64_t catalog_length)
{
    // The length is tested before the bytes are compared, so the comparison stays within the
    // catalog's size.
    if (!handle || !catalog || catalog_length != VESK_GEOGRAPHY_CATALOG_SIZE || revision == 0
        || !std::equal(catalog, catalog + catalog_length, vesk_geography_catalog)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1 || handle->crashed || generation != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<ReduxGeographyRow> row
        = reduxGeographyRow(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Both byte lists must be as long as the row says, or nothing is installed.
    const bool storyKnown = std::ranges::all_of(row->story, [](const ReduxStoryRow& story) {
        return story.expected.size() == story.length && story.replacement.size() == story.length;
    });
    if (!checkedSpansMatch(*handle, row->spans) || !storyKnown) {
        return VESK_RESULT_INVALID_STATE;
    }
    const VeskResult installed = redux_warp_install(*handle, *row, revision);
    if (installed != VESK_RESULT_OK) {
        return installed;
    }
    // If the story can't be rewritten, the hooks come off again, so the policy isn't left half
    // applied.
    if (redux_story_apply(*handle, *row) != VESK_RESULT_OK) {
        failReduxWarp(*handle);
        return VESK_RESULT_INVALID_STATE;
    }
    return VESK_RESULT_OK;
}

// Fills the caller's status from the policy as it stands; it works without an active policy and
// changes nothing in the handle.
VeskResult vesk_core_redux_geography_policy_status(const VeskCore* handle, VeskReduxGeographyStatus* status)
{
    if (!handle || !status) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const AttachedPolicy& policy = handle->policies.reduxWarp;
    *status = {};
    reportBlockedLookups(*handle, policy, *status);
    return VESK_RESULT_OK;
}

} // extern "C"
