/*
 * Installs, replaces and retires three bus load hooks that watch Liquid Crystal's reads, and
 * answers the 8-bit one itself. Both install entry points go through lc_validate_policy, which
 * checks the arguments, finds the cartridge's row by SHA-1, checks its code spans and hands over
 * to lc_warp_install_mode. The installed LcWarp record owns the context that the hooks find
 * through the bus slot, while the revision, scope, state and counters live in the handle's lcWarp
 * policy. A caller must install first, then name the same generation, revision and scope to set
 * the Mt. Silver permission or to retire.
 */
#include "VeskCore/policies/LiquidCrystalWarp.hpp"
#include "VeskCore/VeskGeographyCatalog.h"
#include "VeskCore/VeskLiquidCrystalWarp.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BlockedLookups.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"
#include "VeskCore/policies/LiquidCrystalWarpContext.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>

namespace veskcore {

namespace {

using runrules::readGame;

// Each entry is a map group with its first and last blocked map number, so { 1, 36, 38 } covers
// maps 36, 37 and 38 of group 1. Keep the entries ascending by group and number, because
// lc_blocked_target searches the resulting keys by bisection.
constexpr MapRange lcBlockedRanges[] = { { 1, 4, 4 }, { 1, 34, 34 }, { 1, 36, 38 }, { 1, 42, 44 },
    { 1, 47, 47 }, { 1, 63, 66 }, { 1, 81, 82 }, { 1, 88, 93 }, { 1, 95, 95 }, { 2, 58, 61 }, { 2, 65, 65 },
    { 2, 105, 107 }, { 2, 113, 113 }, { 2, 122, 123 }, { 2, 129, 129 }, { 3, 1, 8 }, { 3, 10, 11 },
    { 3, 19, 25 }, { 3, 27, 39 }, { 3, 41, 41 }, { 3, 43, 44 }, { 3, 76, 76 }, { 4, 37, 37 }, { 4, 44, 45 },
    { 4, 52, 57 }, { 4, 59, 62 }, { 4, 64, 64 }, { 4, 68, 69 }, { 4, 72, 73 }, { 4, 77, 89 }, { 4, 93, 94 },
    { 4, 113, 113 }, { 4, 115, 115 }, { 4, 127, 127 }, { 5, 1, 1 }, { 5, 3, 3 }, { 5, 6, 6 }, { 5, 13, 13 },
    { 5, 15, 15 }, { 5, 17, 19 }, { 5, 33, 33 }, { 5, 35, 35 }, { 5, 44, 45 }, { 5, 53, 53 }, { 5, 67, 67 },
    { 5, 69, 69 }, { 5, 114, 114 }, { 6, 2, 2 }, { 6, 7, 7 }, { 6, 18, 18 }, { 7, 0, 1 }, { 7, 3, 3 },
    { 7, 5, 5 }, { 7, 12, 12 }, { 7, 24, 36 }, { 7, 39, 41 }, { 7, 59, 59 }, { 7, 75, 76 }, { 7, 80, 80 },
    { 7, 82, 85 }, { 7, 89, 92 }, { 7, 94, 99 }, { 7, 101, 101 }, { 7, 103, 103 }, { 8, 2, 2 }, { 8, 14, 26 },
    { 8, 29, 31 }, { 8, 49, 49 }, { 8, 65, 66 }, { 8, 70, 70 }, { 8, 72, 75 }, { 8, 79, 82 }, { 8, 84, 89 },
    { 8, 91, 91 }, { 8, 93, 93 }, { 9, 0, 1 }, { 9, 3, 9 }, { 10, 0, 12 }, { 10, 15, 17 }, { 10, 35, 35 },
    { 10, 51, 52 }, { 10, 56, 56 }, { 10, 58, 61 }, { 10, 65, 68 }, { 10, 70, 75 }, { 10, 77, 77 },
    { 10, 79, 79 }, { 11, 0, 0 }, { 11, 2, 3 }, { 11, 6, 6 }, { 11, 10, 10 }, { 12, 5, 5 }, { 12, 21, 22 },
    { 12, 26, 26 }, { 12, 28, 31 }, { 12, 35, 38 }, { 12, 40, 45 }, { 12, 47, 47 }, { 12, 49, 49 },
    { 13, 13, 14 }, { 13, 18, 18 }, { 13, 20, 23 }, { 13, 27, 30 }, { 13, 32, 37 }, { 13, 39, 39 },
    { 13, 41, 41 }, { 14, 0, 15 }, { 15, 1, 2 }, { 15, 6, 6 }, { 15, 8, 11 }, { 15, 15, 18 }, { 15, 20, 25 },
    { 15, 27, 27 }, { 15, 29, 29 }, { 16, 2, 2 }, { 16, 4, 7 }, { 16, 11, 14 }, { 16, 16, 21 },
    { 16, 23, 23 }, { 16, 25, 25 }, { 17, 0, 0 }, { 17, 2, 5 }, { 17, 9, 12 }, { 17, 14, 19 }, { 17, 21, 21 },
    { 17, 23, 23 }, { 18, 0, 3 }, { 18, 7, 10 }, { 18, 12, 17 }, { 18, 19, 19 }, { 18, 21, 21 }, { 19, 0, 1 },
    { 19, 5, 8 }, { 19, 10, 15 }, { 19, 17, 17 }, { 19, 19, 19 }, { 20, 0, 0 }, { 20, 4, 7 }, { 20, 9, 14 },
    { 20, 16, 16 }, { 20, 18, 18 }, { 21, 3, 6 }, { 21, 8, 13 }, { 21, 15, 15 }, { 21, 17, 17 }, { 22, 1, 4 },
    { 22, 6, 11 }, { 22, 13, 13 }, { 22, 15, 15 }, { 23, 0, 2 }, { 23, 4, 9 }, { 23, 11, 11 }, { 23, 13, 13 },
    { 24, 1, 6 }, { 24, 8, 8 }, { 24, 10, 10 }, { 25, 0, 4 }, { 25, 6, 6 }, { 25, 8, 8 }, { 26, 0, 1 },
    { 26, 3, 3 }, { 26, 5, 5 }, { 27, 0, 6 }, { 28, 0, 0 }, { 28, 2, 2 }, { 29, 1, 1 }, { 30, 0, 0 } };
// 467 is the sum of the range lengths above, so adding or widening a range means changing it too.
constexpr auto lc_blocked_maps = mapKeys<467>(lcBlockedRanges);

// Mt. Silver's flag: the byte that holds it and the flag number the game's flag read has in r4.
constexpr std::uint32_t mtSilverFlagByte = 0x0203D2B0;
constexpr std::uint32_t mtSilverFlag = 3463;

// staticWarp needs the game to carry the requested identity already; continueRepair is armed
// beforehand, while the packet sequence is still 0.
enum class LcMode { staticWarp, continueRepair };

// The row is built on the first call and lives as long as the process, so lcWarpRow can pass its
// address on as a one-element span. The values are positional and must follow the field order of
// LcWarpRow. The spans surround the instructions named further down: the warp load 0x0806DD52 lies
// in the 72 bytes from 0x0806DD38. Return addresses are odd because a Thumb link register has bit
// 0 set. Raising the span count without adding an entry leaves a span with no digest, which never
// matches.
const LcWarpRow& lcWarpRetailRow()
{
    // The spans' digests and the safe place's heal record are not taken from the cartridge yet.
    static const LcWarpRow row {
        romDigest("7acf9d4c14b570a375402cb4dd2619f910a8a45b"),
        {
            CheckedSpan { 0x0806DD38, 72, std::nullopt }, // warp lookup
            CheckedSpan { 0x0806DC30, 34, std::nullopt }, // its wrapper
            CheckedSpan { 0x08059334, 264, std::nullopt }, // border read
            CheckedSpan { 0x08059464, 72, std::nullopt }, // camera
            CheckedSpan { 0x080636AC, 196, std::nullopt }, // collision
            CheckedSpan { 0x08063770, 160, std::nullopt }, // collision flags
            CheckedSpan { 0x08069804, 128, std::nullopt }, // script run
            CheckedSpan { 0x08069AA8, 60, std::nullopt }, // global script run
            CheckedSpan { 0x0806994C, 12, std::nullopt }, // unlock
            CheckedSpan { 0x08911E6E, 162, std::nullopt }, // ship offer
            CheckedSpan { 0x088D9CBE, 85, std::nullopt }, // first yes
            CheckedSpan { 0x08911F49, 85, std::nullopt }, // return yes
            CheckedSpan { 0x080C4F08, 736, std::nullopt }, // fly task
            CheckedSpan { 0x080C5208, 116, std::nullopt }, // fly free
            CheckedSpan { 0x080C4164, 116, std::nullopt }, // map section
            CheckedSpan { 0x080C0E20, 20, std::nullopt }, // region selected
            CheckedSpan { 0x080C3520, 96, std::nullopt }, // cursor section
            CheckedSpan { 0x080C527C, 84, std::nullopt }, // fly destination
            CheckedSpan { 0x080BFCB0, 32, std::nullopt }, // heal location
            CheckedSpan { 0x08055454, 24, std::nullopt }, // return-warp reads
            CheckedSpan { 0x080554A4, 24, std::nullopt }, CheckedSpan { 0x080555E0, 24, std::nullopt },
            CheckedSpan { 0x080556E0, 24, std::nullopt },
            CheckedSpan { 0x080BFCD0, 304, std::nullopt }, // whiteout respawn
            CheckedSpan { 0x080BFC50, 56, std::nullopt }, // heal index
            CheckedSpan { 0x080BFE00, 24, std::nullopt }, // whiteout healer
            CheckedSpan { 0x080552BC, 64, std::nullopt }, // continue map
            CheckedSpan { 0x08056938, 132, std::nullopt }, // continue callback
            CheckedSpan { 0x0804C188, 56, std::nullopt }, // continue flag
            CheckedSpan { 0x0881FA3B, 12, std::nullopt }, // Silver Wing elder script
            CheckedSpan { 0x089516FF, 35, std::nullopt }, // gift script
            CheckedSpan { 0x087B81DC, 68, std::nullopt }, // flag router
            CheckedSpan { 0x080CA2E4, 52, std::nullopt }, // champion
            CheckedSpan { 0x081A667B, 30, std::nullopt }, // obtain
            CheckedSpan { 0x0806E6D0, 44, std::nullopt }, // flag read
        },
        0x0300500C,
        0x02024588,
        0x0806E6E0,
        0x0806DD52,
        0x0806DC4B,
        0x08059362,
        { 0x0805948F, 0x080637BD, 0x080636F9 },
        0x08069842,
        0x08069AC1,
        { ReturnWarpRead { 0x08055458, 20, 2 }, ReturnWarpRead { 0x080554A8, 28, 2 },
            ReturnWarpRead { 0x080BFD3A, 28, 4 }, ReturnWarpRead { 0x080555E4, 36, 2 },
            ReturnWarpRead { 0x080556E4, 12, 2 } },
        0x080552C2,
        0x0805694B,
        0x083526A8,
        0,
        FlightSite { 0x080C503E, 0x080C5054, { 0x083F2490, 0x083F2724, 0x083F29B8, 0x083F2C4C }, 0x08C71CB8,
            0x08B9E000 },
    };
    return row;
}

// A local static is built on first use, so a row can be added during another file's static
// initialisation.
CartridgeRows<LcWarpRow>& lcWarpRows()
{
    static CartridgeRows<LcWarpRow> rows;
    return rows;
}

// The installed hooks; releasing them puts back exactly the loads they replaced.
struct LcWarp final : PolicyRecord {
    // The context points at this row and at identityRow, so all three must live and die together
    // in one record.
    LcWarpRow row;
    RegionalRow identityRow;
    LcWarpContext context;

    // Each load is put back only while this policy's hook is still the one in place. If something
    // else has taken the position since, writing the saved load would throw that newer hook out.
    void release(VeskCore& handle) override
    {
        ARMCore& cpu = cpuOf(handle);
        if (cpu.memory.load8 == lc_flag_load8) {
            cpu.memory.load8 = context.savedLoad8;
        }
        if (cpu.memory.load16 == lc_warp_load16) {
            cpu.memory.load16 = context.savedLoad16;
        }
        if (cpu.memory.load32 == lc_script_load32) {
            cpu.memory.load32 = context.savedLoad32;
        }
        // The slot is emptied after the loads are restored, so none of the hooks put back here is
        // left in place without its context.
        vacateBusSlot(handle, lcWarpSlot, context.header);
        PolicyRecord::release(handle);
    }
};

LcWarpContext* intactContext(VeskCore& handle)
{
    return busHookContext<LcWarpContext>(&cpuOf(handle), lcWarpSlot, lcWarpTag);
}

// Stricter than intactContext: the context must be found and all three loads must still be this
// policy's own. Replacing an active policy depends on it, since release skips any load that has
// changed hands.
bool lcHooksIntact(VeskCore& handle)
{
    const ARMCore& cpu = cpuOf(handle);
    return intactContext(handle) && cpu.memory.load8 == lc_flag_load8 && cpu.memory.load16 == lc_warp_load16
        && cpu.memory.load32 == lc_script_load32;
}

// Holds copies of the caller's bytes, so nothing installed keeps a pointer into the caller's
// buffers.
struct LcRequest {
    std::array<std::uint8_t, 32> scope {};
    std::uint64_t revision = 0;
    std::array<std::uint8_t, 8> name {};
    std::uint8_t gender = 0;
    std::array<std::uint8_t, 4> trainerId {};
};

// Fills just the two fields that locate the save block for the identity check; the others keep
// their defaults.
RegionalRow identityRowOf(const LcWarpRow& row)
{
    RegionalRow identity;
    identity.saveBlock2Pointer = row.saveBlock2Pointer;
    identity.lowestSaveBlock2 = row.lowestSaveBlock2;
    return identity;
}

// Every refusal comes before the new record is made, so a refused request never leaves some of the
// new hooks in place.
VeskResult lc_warp_install_mode(VeskCore& handle, const LcWarpRow& row, const LcRequest& request, LcMode mode)
{
    AttachedPolicy& policy = handle.policies.lcWarp;
    if (mode == LcMode::staticWarp
        && !regional_identity_matches(handle, identityRowOf(row), handle.packet.generation, request.name,
            request.gender, request.trainerId)) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Continue repair has to be in place before the game gets to its continue step, so it needs a
    // given save, a packet sequence of 0 and no policy applied yet.
    if (mode == LcMode::continueRepair
        && (!handle.save_given || handle.packet.sequence != 0 || policy.applied)) {
        return VESK_RESULT_INVALID_STATE;
    }
    // A failed policy is not installed over. Once one is applied, a further request must keep its
    // scope and raise the revision: after revision 5, another 5 is refused and 6 goes on.
    if (policy.state == attachmentFailed
        || (policy.applied && (policy.scope != request.scope || request.revision <= policy.revision))) {
        return VESK_RESULT_INVALID_STATE;
    }
    // The old hooks come off first, which restores the loads they had saved; otherwise the test
    // below would find this policy's own hooks and refuse.
    if (policy.state == attachmentActive) {
        if (!lcHooksIntact(handle)) {
            return VESK_RESULT_INVALID_STATE;
        }
        lc_warp_detach(handle);
    }
    ARMCore& cpu = cpuOf(handle);
    // The 16-bit and 32-bit loads must be mGBA's own. The 8-bit load may also be the regional
    // hook, which then stays in the chain because lc_flag_load8 calls the load saved here.
    if (!busSlotEmpty(handle, lcWarpSlot)
        || (cpu.memory.load8 != GBALoad8 && !isRegionalLoad8(cpu.memory.load8))
        || cpu.memory.load16 != GBALoad16 || cpu.memory.load32 != GBALoad32) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto warp = std::make_unique<LcWarp>();
    warp->row = row;
    warp->identityRow = identityRowOf(row);
    LcWarpContext& context = warp->context;
    context.header.component.id = lcWarpTag;
    context.header.handle = &handle;
    context.row = &warp->row;
    context.identityRow = &warp->identityRow;
    // The current loads are saved before they are overwritten. Saved afterwards, they would be the
    // hooks themselves, and lc_flag_load8 would call itself without end.
    context.savedLoad8 = cpu.memory.load8;
    context.savedLoad16 = cpu.memory.load16;
    context.savedLoad32 = cpu.memory.load32;
    context.generation = handle.packet.generation;
    context.name = request.name;
    context.trainerId = request.trainerId;
    context.gender = request.gender;
    // The context is complete and in its slot before the loads are switched, so a hook finds it
    // from its first call.
    occupyBusSlot(handle, lcWarpSlot, context.header);
    cpu.memory.load8 = lc_flag_load8;
    cpu.memory.load16 = lc_warp_load16;
    cpu.memory.load32 = lc_script_load32;
    // Moving the unique_ptr hands over ownership without moving the LcWarp itself, so the pointers
    // into its row and context stay valid.
    policy.record = std::move(warp);
    policy.state = attachmentActive;
    policy.generation = handle.packet.generation;
    policy.revision = request.revision;
    policy.scope = request.scope;
    policy.applied = true;
    // While the phase is continueArmed, lc_flag_load8 passes flag reads through unchanged.
    policy.continuePhase = mode == LcMode::continueRepair ? continueArmed : continueNone;
    // Each install withdraws the Mt. Silver permission, so the caller has to grant it again after
    // a replacement.
    policy.mtSilverAllowed = false;
    return VESK_RESULT_OK;
}

bool lcAllZero(std::span<const std::uint8_t> bytes)
{
    return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; });
}

// Reads exactly `size` bytes, so the caller must have checked the pointer and length first, as
// lc_validate_policy does.
template <std::size_t size> std::array<std::uint8_t, size> lcArray(const std::uint8_t* bytes)
{
    std::array<std::uint8_t, size> copy {};
    std::copy_n(bytes, size, copy.begin());
    return copy;
}

// The checks both entry points make before installing, then the install in their mode.
VeskResult lc_validate_policy(VeskCore* handle, std::uint64_t generation, const std::uint8_t* scope,
    std::uint64_t scopeLength, const std::uint8_t* catalog, std::uint64_t catalogLength,
    std::uint64_t revision, const std::uint8_t* name, std::uint64_t nameLength, std::uint8_t gender,
    const std::uint8_t* trainerId, std::uint64_t trainerIdLength, LcMode mode)
{
    // The order matters: each pointer and length is tested before the bytes behind it are read.
    // The catalog must equal the built-in one byte for byte. The name must hold a 0xFF among its 8
    // bytes: seven other bytes and then 0xFF pass, while eight without it are refused.
    if (!handle || !scope || scopeLength != VESK_LC_WARP_DIGEST_SIZE
        || lcAllZero({ scope, VESK_LC_WARP_DIGEST_SIZE }) || !catalog
        || catalogLength != VESK_GEOGRAPHY_CATALOG_SIZE || !name || nameLength != 8 || revision == 0
        || !std::equal(catalog, catalog + VESK_GEOGRAPHY_CATALOG_SIZE, vesk_geography_catalog)
        || std::find(name, name + 8, 0xFF) == name + 8 || !trainerId || trainerIdLength != 4 || gender > 1) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1 || handle->crashed || generation != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Hashes the whole ROM on every call. A cartridge with no row is an invalid argument, whereas
    // a known one whose spans do not match is an invalid state.
    const std::optional<LcWarpRow> row
        = lcWarpRow(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!checkedSpansMatch(*handle, row->spans)) {
        return VESK_RESULT_INVALID_STATE;
    }
    return lc_warp_install_mode(*handle, *row,
        { lcArray<32>(scope), revision, lcArray<8>(name), gender, lcArray<4>(trainerId) }, mode);
}

// Whether the caller names the policy installed in this generation under its revision and scope.
bool namesInstalledPolicy(
    const VeskCore& handle, std::uint64_t generation, std::uint64_t revision, const std::uint8_t* scope)
{
    // Reads as many scope bytes as the policy stores, so callers check the length first. The
    // attachment state is not tested here; the permission setter adds that test itself.
    const AttachedPolicy& policy = handle.policies.lcWarp;
    return handle.loaded == 1 && generation == handle.packet.generation && policy.applied
        && revision == policy.revision && std::equal(policy.scope.begin(), policy.scope.end(), scope);
}

} // namespace

// Without its context the hook falls back to mGBA's plain load, so the game still gets a value.
std::uint32_t lc_flag_load8(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    LcWarpContext* context = busHookContext<LcWarpContext>(cpu, lcWarpSlot, lcWarpTag);
    if (!context) {
        return GBALoad8(cpu, address, cycleCounter);
    }
    // The real load runs first, whatever follows, so the cycle count and any regional hook beneath
    // behave as usual.
    const std::uint32_t value = context->savedLoad8(cpu, address, cycleCounter);
    VeskCore& handle = *context->header.handle;
    const AttachedPolicy& policy = handle.policies.lcWarp;
    // The game reads this byte for other flags too, so the instruction, the address and the flag
    // number in r4 must all agree before the value is changed.
    if (!cpu->cpsr.t || accessingInstruction(*cpu) != context->row->flagLoad || address != mtSilverFlagByte
        || reg(*cpu, 4) != mtSilverFlag || !policy.mtSilverAllowed || policy.state != attachmentActive
        || policy.continuePhase == continueArmed) {
        return value;
    }
    // Failing destroys the context, so it must not be touched afterwards; the value to return was
    // read before.
    if (!lcIdentity(handle, *context)) {
        failLcWarp(handle);
        return value;
    }
    // Flag 3463 is 432 * 8 + 7, so it sits in bit 7, which is 0x80. A byte of 0x05 is returned as
    // 0x85, and the game's RAM keeps 0x05.
    return value | 0x80;
}

// The failed state is written last, so that detaching cannot overwrite it; lc_warp_install_mode
// refuses to install while it stands.
void failLcWarp(VeskCore& handle)
{
    lc_warp_detach(handle);
    handle.policies.lcWarp.state = attachmentFailed;
}

// Compares against the generation and identity captured at install, not against whatever the
// handle holds now.
std::optional<std::uint32_t> lcIdentity(VeskCore& handle, const LcWarpContext& context)
{
    return regional_identity_matches(
        handle, *context.identityRow, context.generation, context.name, context.gender, context.trainerId);
}

// `transition` is a warp index or one of the reserved values from 250 up.
void lcRecordBlocked(VeskCore& handle, MapKey source, std::uint8_t transition, MapKey destination)
{
    recordBlockedLookup(handle.policies.lcWarp, source, transition, destination);
}

// For example, { 3, 9 } is not blocked, because it falls between the ranges 1 to 8 and 10 to 11 of
// group 3.
bool lc_blocked_target(std::uint8_t group, std::uint8_t number)
{
    return std::ranges::binary_search(lc_blocked_maps, mapKey({ group, number }));
}

// The returned pointer leads into the installed context, so it must not be kept past a detach.
// Writing through it changes which load lc_flag_load8 calls. It is null when another hook sits on
// top.
BusLoad* lcSavedLoad8(VeskCore& handle)
{
    LcWarpContext* context = intactContext(handle);
    return context && cpuOf(handle).memory.load8 == lc_flag_load8 ? &context->savedLoad8 : nullptr;
}

// The built-in row is searched first, so an added row with the same SHA-1 is never returned. The
// result is a copy and needs no lock afterwards.
std::optional<LcWarpRow> lcWarpRow(const RomDigest& romSHA1)
{
    return lcWarpRows().find(romSHA1, { &lcWarpRetailRow(), 1 });
}

// Duplicates are not refused; among added rows with the same SHA-1, the earliest is the one found.
void addLcWarpRow(const LcWarpRow& row)
{
    lcWarpRows().add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// Call it once the game's RAM carries the given name, gender and trainer ID; until then it returns
// an invalid state and installs nothing.
VeskResult vesk_core_apply_lc_static_warp_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* catalog, uint64_t catalog_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length)
{
    return lc_validate_policy(handle, generation, scope, scope_length, catalog, catalog_length, revision,
        name, name_length, gender, trainer_id, trainer_id_length, LcMode::staticWarp);
}

// Takes the same arguments as the static call, but the identity is not compared with the game at
// this point, only stored for later checks.
VeskResult vesk_core_arm_lc_continue_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* catalog, uint64_t catalog_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length)
{
    return lc_validate_policy(handle, generation, scope, scope_length, catalog, catalog_length, revision,
        name, name_length, gender, trainer_id, trainer_id_length, LcMode::continueRepair);
}

// Takes effect from the next matching flag read, and needs the policy to be active in this very
// generation.
VeskResult vesk_core_set_lc_mt_silver_permission(VeskCore* handle, uint64_t generation, uint64_t revision,
    const uint8_t* scope, uint64_t scope_length, uint8_t allowed)
{
    if (!handle || !scope || scope_length != VESK_LC_WARP_DIGEST_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    AttachedPolicy& policy = handle->policies.lcWarp;
    if (!namesInstalledPolicy(*handle, generation, revision, scope) || policy.generation != generation
        || policy.state != attachmentActive) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Any nonzero value grants the permission; 0 withdraws it without touching the hooks.
    policy.mtSilverAllowed = allowed != 0;
    return VESK_RESULT_OK;
}

// The caller must name the exact revision and scope installed, so a late call meant for a replaced
// policy is refused instead of removing its successor.
VeskResult vesk_core_retire_lc_static_warp_policy(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length)
{
    if (!handle || !scope || scope_length != VESK_LC_WARP_DIGEST_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!namesInstalledPolicy(*handle, generation, revision, scope)) {
        return VESK_RESULT_INVALID_STATE;
    }
    lc_warp_detach(*handle);
    return VESK_RESULT_OK;
}

// Changes nothing in the handle and does not require an installed policy.
VeskResult vesk_core_lc_static_warp_policy_status(const VeskCore* handle, VeskLcWarpPolicyStatus* status)
{
    if (!handle || !status) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const AttachedPolicy& policy = handle->policies.lcWarp;
    *status = {};
    // The status was cleared just above, so a field that is not filled in from here on reads as
    // zero.
    reportBlockedLookups(*handle, policy, *status);
    status->continue_phase = policy.continuePhase;
    status->silver_wing_rewards = policy.counters[lcSilverWingRewards];
    status->silver_wing_bag_full = policy.counters[lcSilverWingBagFull];
    status->mt_silver_allowed = policy.mtSilverAllowed ? 1 : 0;
    return VESK_RESULT_OK;
}

} // extern "C"
