#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/GeographyRam.hpp"
#include "VeskCore/policies/LiquidCrystalWarpContext.hpp"

#include <algorithm>
#include <cstring>

// The warp policy's 16- and 32-bit load hooks: hidden warps, the closed border, rewritten return warps and
// the continue repair; what it does at the script run is in LiquidCrystalWarpScripts.cpp, on the fly
// screen in LiquidCrystalWarpFlight.cpp.
namespace veskcore {

namespace {

using runrules::readGame;

// Liquid Crystal's RAM that the hooks read.
constexpr std::uint32_t warpBuffer = 0x02031DBC; // where the game copies a return warp
constexpr std::uint32_t scriptPointer = 0x03000EB8;

// The map border that the border read closes, and the game's copy of the map with its border around it.
constexpr MapKey borderMap { 3, 40 };
constexpr MapKey borderNeighbour { 3, 8 };
constexpr std::array<std::uint32_t, 2> borderMapSize { 132, 54 };
constexpr std::uint32_t backupWidthAddress = 0x03005040; // u32
constexpr std::uint32_t backupHeightAddress = 0x03005044; // u32
constexpr std::uint32_t backupMapPointer = 0x03005048;
constexpr std::uint32_t backupWidth = 147;
constexpr std::uint32_t backupHeight = 68;
constexpr std::uint32_t borderColumn = 139; // r7
constexpr std::uint32_t firstBorderRow = 7; // r8
constexpr std::uint32_t lastBorderRow = 32;
constexpr std::uint32_t impassableMetatile = 1023;
constexpr std::uint32_t ewramEnd = 0x02040000;
constexpr std::uint32_t specialWarpFlagOffset = 9; // in save block 2, bit 0

// The start of save block 1 that the continue step reads: position, location and four saved warps, and
// at its end the map layout id.
constexpr std::size_t saveHeadSize = 52;
constexpr std::size_t locationOffset = 4;
constexpr std::size_t continueWarpOffset = 12;
constexpr std::array<std::size_t, 4> savedWarpOffsets { 12, 20, 28, 36 };
constexpr std::size_t layoutIdOffset = 50;

// Warps that lead into a blocked map without naming one: source, warp index, destination, its warp id, x, y.
struct LcWarpRule {
    MapKey source;
    std::uint8_t index = 0;
    MapKey destination;
    std::uint8_t destinationWarp = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};
constexpr LcWarpRule lc_warp_rules[] = {
    { { 4, 28 }, 3, { 3, 41 }, 0, 20, 9 },
    { { 4, 76 }, 1, { 14, 9 }, 1, 8, 6 },
    { { 1, 5 }, 2, { 1, 4 }, 2, 29, 3 },
    { { 4, 48 }, 14, { 3, 5 }, 10, 33, 106 },
    { { 4, 48 }, 19, { 3, 39 }, 0, 27, 133 },
    { { 4, 48 }, 22, { 5, 45 }, 2, 44, 136 },
};

std::int16_t lcHalf(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

const LcWarpRule* matchingRule(MapKey location, const ARMCore& cpu, std::uint32_t value)
{
    const auto rule = std::ranges::find_if(lc_warp_rules, [&](const LcWarpRule& rule) {
        return rule.source == location && value == rule.x && reg(cpu, 6) == rule.x
            && reg(cpu, 2) == rule.index && reg(cpu, 5) == rule.y;
    });
    return rule == std::end(lc_warp_rules) ? nullptr : rule;
}

bool eventIsRule(const WarpEvent& warp, const LcWarpRule& rule)
{
    return static_cast<std::uint16_t>(warp.x) == rule.x && static_cast<std::uint16_t>(warp.y) == rule.y
        && warp.warpId == rule.destinationWarp && warp.destination == rule.destination;
}

// The value the warp lookup loads: the event's x, or with bit 15 inverted when the warp is to be hidden;
// none when the map is not what the lookup says.
std::optional<std::uint32_t> lookedUpWarp(VeskCore& handle, const LcWarpContext& context, const ARMCore& cpu,
    std::uint32_t address, std::uint32_t value)
{
    const std::optional<MapKey> location = currentMap(handle);
    if (!lcActiveAndIdentified(handle, context) || !location) {
        return std::nullopt;
    }
    const std::uint32_t index = reg(cpu, 2);
    const std::optional<WarpEvent> warp = readWarpEvent(handle, address);
    const LcWarpRule* rule = matchingRule(*location, cpu, value);
    if (!rule
        && (index > 255 || value != reg(cpu, 6) || !warp || static_cast<std::uint32_t>(warp->y) != reg(cpu, 5)
            || !lc_blocked_target(warp->destination.group, warp->destination.number))) {
        return value;
    }
    const std::optional<MapEvents> events = lcLoadedMapEvents(handle, *context.row, *location);
    if (!events || !warp || events->warpCount <= index || address < romBase
        || address != events->warps + 8 * index || static_cast<std::uint16_t>(warp->x) != value
        || (rule && !eventIsRule(*warp, *rule))) {
        return std::nullopt;
    }
    if (warp->elevation != 0 && warp->elevation != reg(cpu, 4)) {
        return value;
    }
    lcRecordBlocked(handle, *location, static_cast<std::uint8_t>(index), warp->destination);
    return value ^ 0x8000;
}

// Whether the map has a connection to `neighbour`: connections (count, pointer) of 12-byte records with
// the neighbour's group and number at offsets 8 and 9.
bool connectsTo(VeskCore& handle, std::uint32_t connections, MapKey neighbour)
{
    const std::optional<std::array<std::uint32_t, 2>> list
        = readGame<std::array<std::uint32_t, 2>>(handle, connections);
    if (!list || (*list)[0] > 4) {
        return false;
    }
    for (std::uint32_t index = 0; index < (*list)[0]; ++index) {
        const std::optional<std::array<std::uint8_t, 12>> connection
            = readGame<std::array<std::uint8_t, 12>>(handle, (*list)[1] + 12 * index);
        if (connection && MapKey { (*connection)[8], (*connection)[9] } == neighbour) {
            return true;
        }
    }
    return false;
}

// Whether the border map is loaded as the game's copy of it says, the metatile read being `address`.
bool borderMapAsExpected(
    VeskCore& handle, const LcWarpRow& row, std::uint32_t address, std::uint32_t rowIndex)
{
    const std::optional<LcMapHeader> header = lcMapHeader(handle, row, borderMap);
    if (!header || !lcLoadedMapEvents(handle, row, borderMap)
        || readGame<std::array<std::uint32_t, 2>>(handle, header->layout) != borderMapSize
        || !connectsTo(handle, header->connections, borderNeighbour)) {
        return false;
    }
    const std::optional<std::uint32_t> map = readGame<std::uint32_t>(handle, backupMapPointer);
    return readGame<std::uint32_t>(handle, backupWidthAddress) == backupWidth
        && readGame<std::uint32_t>(handle, backupHeightAddress) == backupHeight && map && *map >= ewramBase
        && *map < ewramEnd && *map % 2 == 0
        && address == *map + rowIndex * backupWidth * 2 + borderColumn * 2;
}

// The metatile the border read loads: an impassable one at the closed border; none to fail.
std::optional<std::uint32_t> lc_border_read(VeskCore& handle, const LcWarpContext& context,
    const ARMCore& cpu, std::uint32_t address, std::uint32_t value)
{
    const std::optional<MapKey> location = currentMap(handle);
    if (!lcActiveAndIdentified(handle, context) || !location) {
        return std::nullopt;
    }
    const std::uint32_t rowIndex = reg(cpu, 8);
    if (*location != borderMap || value == impassableMetatile || reg(cpu, 7) != borderColumn
        || rowIndex < firstBorderRow || rowIndex > lastBorderRow) {
        return value;
    }
    if (!borderMapAsExpected(handle, *context.row, address, rowIndex)) {
        return std::nullopt;
    }
    lcRecordBlocked(handle, borderMap, borderTransition, borderNeighbour);
    return impassableMetatile;
}

std::optional<std::uint32_t> saveBlock1Of(VeskCore& handle)
{
    const std::optional<std::uint32_t> block = readGame<std::uint32_t>(handle, lcSaveBlock1Pointer);
    if (!block || *block % 4 != 0 || *block < ewramBase || *block > saveBlock1Highest) {
        return std::nullopt;
    }
    return block;
}

// Whether the ROM's heal record of the safe place names it: group, number, x, y.
bool safePlaceGuarded(VeskCore& handle, const LcWarpRow& row)
{
    const std::optional<std::array<std::uint8_t, 6>> record
        = readGame<std::array<std::uint8_t, 6>>(handle, row.safeHealRecord);
    return record && (*record)[0] == lcSafeMap.group && (*record)[1] == lcSafeMap.number
        && lcHalf(*record, 2) == lcSafeX && lcHalf(*record, 4) == lcSafeY;
}

// An 8-byte warp that names the safe place, its fourth byte kept.
void putSafePlace(std::span<std::uint8_t, 8> warp)
{
    warp[0] = lcSafeMap.group;
    warp[1] = lcSafeMap.number;
    warp[2] = 0xFF;
    std::memcpy(warp.data() + 4, &lcSafeX, 2);
    std::memcpy(warp.data() + 6, &lcSafeY, 2);
}

template <typename Bytes> bool writeGame(VeskCore& handle, std::uint32_t address, const Bytes& bytes)
{
    return vesk_core_write_memory(&handle, address, bytes.data(), bytes.size()) == VESK_RESULT_OK;
}

// Rewrites a saved return warp that leads into a blocked map; false when the game is not as expected.
bool rewriteReturnWarp(
    VeskCore& handle, const LcWarpContext& context, const ARMCore& cpu, const ReturnWarpRead& read)
{
    const std::optional<std::uint32_t> block = saveBlock1Of(handle);
    if (!lcActiveAndIdentified(handle, context) || !block) {
        return false;
    }
    const std::optional<std::array<std::uint8_t, 8>> warp
        = readGame<std::array<std::uint8_t, 8>>(handle, *block + read.warpOffset);
    const std::optional<MapKey> location = currentMap(handle);
    if (!warp || !location) {
        return false;
    }
    if (!lc_blocked_target((*warp)[0], (*warp)[1])) {
        return true;
    }
    if (reg(cpu, read.bufferRegister) != warpBuffer || !safePlaceGuarded(handle, *context.row)) {
        return false;
    }
    std::array<std::uint8_t, 8> safe = *warp;
    putSafePlace(safe);
    if (!writeGame(handle, *block + read.warpOffset, safe)) {
        return false;
    }
    lcRecordBlocked(handle, *location, returnWarpTransition, { (*warp)[0], (*warp)[1] });
    return true;
}

// The safe map's layout id, once its layout is big enough for the safe position.
std::optional<std::uint16_t> safeLayoutId(VeskCore& handle, const LcWarpRow& row)
{
    const std::optional<LcMapHeader> header = lcMapHeader(handle, row, lcSafeMap);
    const std::optional<std::array<std::uint32_t, 2>> size
        = header ? readGame<std::array<std::uint32_t, 2>>(handle, header->layout) : std::nullopt;
    if (!size || header->layoutId == 0 || (*size)[0] <= static_cast<std::uint32_t>(lcSafeX)
        || (*size)[1] <= static_cast<std::uint32_t>(lcSafeY)) {
        return std::nullopt;
    }
    return header->layoutId;
}

// Moves a loaded save out of blocked maps before the game continues it; false when it cannot.
bool lc_continue_repair(VeskCore& handle, const LcWarpContext& context)
{
    AttachedPolicy& policy = handle.policies.lcWarp;
    const std::optional<std::uint32_t> saveBlock2 = lcIdentity(handle, context);
    const std::optional<std::uint32_t> block = saveBlock1Of(handle);
    if (policy.state != attachmentActive || !saveBlock2 || !block
        || !safePlaceGuarded(handle, *context.row)) {
        return false;
    }
    const std::optional<std::array<std::uint8_t, saveHeadSize>> read
        = readGame<std::array<std::uint8_t, saveHeadSize>>(handle, *block);
    const std::optional<std::uint8_t> flags
        = readGame<std::uint8_t>(handle, *saveBlock2 + specialWarpFlagOffset);
    if (!read || !flags) {
        return false;
    }
    std::array<std::uint8_t, saveHeadSize> head = *read;
    const MapKey location { head[locationOffset], head[locationOffset + 1] };
    const auto warpAt
        = [&](std::size_t offset) { return std::span<std::uint8_t, 8>(head.data() + offset, 8); };
    bool changed = false;
    for (const std::size_t offset : savedWarpOffsets) {
        if (lc_blocked_target(head[offset], head[offset + 1])) {
            putSafePlace(warpAt(offset));
            changed = true;
        }
    }
    const bool moved = lc_blocked_target(location.group, location.number);
    if (moved) {
        const std::optional<std::uint16_t> layoutId = safeLayoutId(handle, *context.row);
        if (!layoutId) {
            return false;
        }
        std::memcpy(head.data(), &lcSafeX, 2);
        std::memcpy(head.data() + 2, &lcSafeY, 2);
        putSafePlace(warpAt(locationOffset));
        putSafePlace(warpAt(continueWarpOffset));
        std::memcpy(head.data() + layoutIdOffset, &*layoutId, 2);
        changed = true;
    }
    if (!changed) {
        policy.continuePhase = continueUnchanged;
        return true;
    }
    if (!writeGame(handle, *block, head)
        || (moved
            && !writeGame(handle, *saveBlock2 + specialWarpFlagOffset,
                std::array<std::uint8_t, 1> { static_cast<std::uint8_t>(*flags | 1) }))) {
        return false;
    }
    policy.continuePhase = continueRepaired;
    lcRecordBlocked(handle, location, continueRepairTransition, lcSafeMap);
    return true;
}

// What the 32-bit load returns after the policy acted on the load of gSaveBlock1Ptr; none to fail.
std::optional<std::uint32_t> saveBlockLoad(
    VeskCore& handle, const LcWarpContext& context, const ARMCore& cpu, std::uint32_t value)
{
    const LcWarpRow& row = *context.row;
    const std::uint32_t instruction = accessingInstruction(cpu);
    if (lcContinueArmed(handle)) {
        const bool continueStep = instruction == row.continueLoad && reg(cpu, ARM_LR) == row.continueReturn;
        return !continueStep || lc_continue_repair(handle, context) ? std::optional(value) : std::nullopt;
    }
    if (reg(cpu, 0) != lcSaveBlock1Pointer) {
        return value;
    }
    const auto read = std::ranges::find(row.returnWarps, instruction, &ReturnWarpRead::instruction);
    if (read == row.returnWarps.end()) {
        return value;
    }
    return rewriteReturnWarp(handle, context, cpu, *read) ? std::optional(value) : std::nullopt;
}

} // namespace

bool lcActiveAndIdentified(VeskCore& handle, const LcWarpContext& context)
{
    return handle.policies.lcWarp.state == attachmentActive && lcIdentity(handle, context);
}

bool lcContinueArmed(const VeskCore& handle)
{
    return handle.policies.lcWarp.continuePhase == continueArmed;
}

std::uint32_t lc_warp_load16(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    LcWarpContext* context = busHookContext<LcWarpContext>(cpu, lcWarpSlot, lcWarpTag);
    if (!context) {
        return GBALoad16(cpu, address, cycleCounter);
    }
    const std::uint32_t value = context->savedLoad16(cpu, address, cycleCounter);
    if (!cpu->cpsr.t) {
        return value;
    }
    const LcWarpRow& row = *context->row;
    const std::uint32_t instruction = accessingInstruction(*cpu);
    const std::uint32_t linkRegister = reg(*cpu, ARM_LR);
    const bool warpLookup
        = instruction == row.warpLoad && linkRegister == row.warpReturn && reg(*cpu, 1) == address;
    const bool borderRead = instruction == row.borderLoad && reg(*cpu, 0) == address
        && std::ranges::find(row.borderReturns, linkRegister) != row.borderReturns.end();
    VeskCore& handle = *context->header.handle;
    if ((!warpLookup && !borderRead) || lcContinueArmed(handle)) {
        return value;
    }
    const std::optional<std::uint32_t> loaded = warpLookup
        ? lookedUpWarp(handle, *context, *cpu, address, value)
        : lc_border_read(handle, *context, *cpu, address, value);
    if (!loaded) {
        failLcWarp(handle);
        return value;
    }
    return *loaded;
}

std::uint32_t lc_script_load32(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    LcWarpContext* context = busHookContext<LcWarpContext>(cpu, lcWarpSlot, lcWarpTag);
    if (!context) {
        return GBALoad32(cpu, address, cycleCounter);
    }
    const std::uint32_t value = context->savedLoad32(cpu, address, cycleCounter);
    const std::uint32_t flightEntry = context->row->flight.tableEntry;
    if (!cpu->cpsr.t
        || (address != lcSaveBlock1Pointer && address != scriptPointer && address != flightEntry)) {
        return value;
    }
    VeskCore& handle = *context->header.handle;
    std::optional<std::uint32_t> loaded = value;
    if (address == lcSaveBlock1Pointer) {
        loaded = saveBlockLoad(handle, *context, *cpu, value);
    } else if (address == flightEntry) {
        loaded = lcContinueArmed(handle) ? value : lc_fly_cancel(handle, *context, *cpu, address, value);
    } else if (accessingInstruction(*cpu) == context->row->scriptLoad && reg(*cpu, 4) == scriptContext
        && !lcContinueArmed(handle)) {
        loaded = lcScriptPointer(handle, *context, *cpu, value);
    }
    if (!loaded) {
        failLcWarp(handle);
        return value;
    }
    return *loaded;
}

} // namespace veskcore
