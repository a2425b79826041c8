/*
 * Gives a new game a chosen trainer ID by swapping the four bytes the game stores while it sets up
 * the save. Arming checks the arguments, the core's state and the ROM's code, then hooks the CPU's
 * byte store. The hook passes unrelated stores on and replaces the four it waits for, in order.
 * The phase and byte count in the handle's policies carry the progress, which callers read through
 * the status call. Once the attempt completes or fails, the hook takes itself out.
 */
#include "VeskCore/VeskTrainerIdentity.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"
#include "VeskCore/policies/RomCopy.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace veskcore {

namespace {

using runrules::readGame;

constexpr std::uint32_t identityTag = busHookTag("VTID");

// Lives inside the heap-allocated hook, so the header given to the bus slot keeps its address when
// the hook's pointer is moved into the policies.
struct IdentityContext {
    BusHookHeader header;
    IdentityProfile row;
    BusStore8 savedStore8 = nullptr;
    std::uint64_t generation = 0;
    std::uint32_t saveBlock2 = 0; // as seen at the first store
    std::uint32_t drawnId = 0; // the game's own ID, as seen at the first store
    std::array<std::uint8_t, 8> name {};
    std::uint8_t gender = 0;
    std::array<std::uint8_t, 4> trainerId {};
};

void identity_store8(ARMCore* cpu, std::uint32_t address, std::int8_t value, int* cycleCounter);

// The installed hook; releasing it puts the library's store back.
struct IdentityHook final : PolicyRecord {
    IdentityContext context;

    void release(VeskCore& handle) override
    {
        ARMCore& cpu = cpuOf(handle);
        // Only undone while this hook is the one installed, so a store placed over it later isn't
        // overwritten.
        if (cpu.memory.store8 == identity_store8) {
            cpu.memory.store8 = context.savedStore8;
        }
        vacateBusSlot(handle, identitySlot, context.header);
        PolicyRecord::release(handle);
    }
};

// Removes the hook and ends the lease; the hook's context is gone afterwards.
void endIdentity(VeskCore& handle, std::uint32_t phase)
{
    // Only the phase changes in the progress data; writtenBytes still tells how far the stores
    // got.
    TrainerIdentity& identity = handle.policies.trainerIdentity;
    if (identity.hook) {
        identity.hook->release(handle);
        identity.hook.reset();
    }
    identity.phase = phase;
}

// Where the second save block lies, when its pointer is where the game keeps it.
std::optional<std::uint32_t> saveBlock2Of(VeskCore& handle, const IdentityProfile& row)
{
    const std::optional<std::uint32_t> pointer = readGame<std::uint32_t>(handle, row.saveBlock2Pointer);
    // The lower bound is tested before the subtraction, which would otherwise wrap. Both ends of
    // the range are allowed.
    if (!pointer || *pointer % 4 != 0 || *pointer < row.lowestSaveBlock2
        || *pointer - row.lowestSaveBlock2 > saveBlock2Slack) {
        return std::nullopt;
    }
    return pointer;
}

// A failed read gives an empty optional, which equals no value, so it counts as no new game.
// Arming demands differentSaveFile 0 while this wants 1, so the flag must change in between.
bool newGameUnderWay(VeskCore& handle, const IdentityProfile& row)
{
    return readGame<std::uint32_t>(handle, row.mainCallback2) == row.newGameCallback
        && readGame<std::uint8_t>(handle, row.differentSaveFile) == 1
        && readGame<std::uint16_t>(handle, row.saveFileStatus) == 0;
}

// Whether the n-th byte store is the new-game setup storing the ID it drew into the block that already
// holds the canonical name and gender; remembers the block and the ID at the first store.
bool identity_context(VeskCore& handle, IdentityContext& context, const ARMCore& cpu, std::uint32_t address,
    std::uint8_t value, std::uint8_t n)
{
    const IdentityProfile& row = context.row;
    // The n-th store must come from the instruction 4 * n bytes into the routine, so a skipped or
    // repeated store is refused.
    if (context.generation != handle.packet.generation || handle.save_given || !cpu.cpsr.t || n > 3
        || accessingInstruction(cpu) != row.storeRoutine + 4u * n) {
        return false;
    }
    const std::optional<std::uint32_t> saveBlock2 = saveBlock2Of(handle, row);
    if (!saveBlock2 || reg(cpu, 1) != *saveBlock2 + saveBlockTrainerIdOffset || address != reg(cpu, 1) + n
        || !newGameUnderWay(handle, row)) {
        return false;
    }
    std::array<std::uint8_t, 9> nameAndGender {};
    if (vesk_core_read_memory(&handle, *saveBlock2, nameAndGender.data(), nameAndGender.size())
            != VESK_RESULT_OK
        || !std::equal(context.name.begin(), context.name.end(), nameAndGender.begin())
        || nameAndGender[8] != context.gender) {
        return false;
    }
    // Later stores are measured against the block and register 0 noted here, so a block that moves
    // halfway ends the attempt.
    if (n == 0) {
        context.saveBlock2 = *saveBlock2;
        context.drawnId = reg(cpu, 0);
    } else if (context.saveBlock2 != *saveBlock2) {
        return false;
    }
    // An ID of 0x12345678 must arrive as 0x78, 0x56, 0x34 and 0x12, lowest byte first.
    return value == static_cast<std::uint8_t>(context.drawnId >> (8 * n));
}

void identity_store8(ARMCore* cpu, std::uint32_t address, std::int8_t value, int* cycleCounter)
{
    IdentityContext* context = busHookContext<IdentityContext>(cpu, identitySlot, identityTag);
    if (!context) {
        GBAStore8(cpu, address, value, cycleCounter);
        return;
    }
    // Copied because endIdentity destroys the context, and the failure path still has to make the
    // game's store afterwards.
    const BusStore8 store = context->savedStore8;
    const IdentityProfile& row = context->row;
    const std::uint32_t instruction = accessingInstruction(*cpu);
    // A Thumb call is 4 bytes long and leaves its return address with bit 0 set, hence callSite +
    // 4 with the 1. Stores made elsewhere, or by this routine under another caller, leave the
    // attempt untouched.
    if (!cpu->cpsr.t || reg(*cpu, ARM_LR) != ((row.callSite + 4) | 1) || instruction < row.storeRoutine
        || instruction >= row.storeRoutine + storeRoutineLength) {
        store(cpu, address, value, cycleCounter);
        return;
    }
    VeskCore& handle = *context->header.handle;
    TrainerIdentity& identity = handle.policies.trainerIdentity;
    const std::uint8_t n = identity.writtenBytes;
    // Inside the awaited call a single mismatch ends the attempt: the hook goes and the game's own
    // byte is stored.
    if (identity.phase != identityArmed
        || !identity_context(handle, *context, *cpu, address, static_cast<std::uint8_t>(value), n)) {
        endIdentity(handle, identityFailed);
        store(cpu, address, value, cycleCounter);
        return;
    }
    const std::uint8_t replacement = context->trainerId[n];
    store(cpu, address, static_cast<std::int8_t>(replacement), cycleCounter);
    // Read back at once, so a byte is counted only when memory holds it.
    if (readGame<std::uint8_t>(handle, address) != replacement) {
        endIdentity(handle, identityFailed);
        return;
    }
    identity.writtenBytes = static_cast<std::uint8_t>(n + 1);
    if (identity.writtenBytes < 4) {
        return;
    }
    // Reads all four together, as a byte checked earlier could have changed since. The result is
    // worked out before endIdentity frees the context.
    std::array<std::uint8_t, 4> stored {};
    const bool adopted = vesk_core_read_memory(&handle, context->saveBlock2 + saveBlockTrainerIdOffset,
                             stored.data(), stored.size())
            == VESK_RESULT_OK
        && stored == context->trainerId;
    endIdentity(handle, adopted ? identityCompleted : identityFailed);
}

bool romHolds(const VeskCore& handle, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    const std::optional<std::span<const std::uint8_t>> held = romSpan(handle, address, bytes.size());
    return held && std::ranges::equal(*held, bytes);
}

// The call is encoded from the two addresses and compared as bytes, which shows that callSite
// calls this very routine. A row without routine code is refused.
bool storeRoutineInPlace(const VeskCore& handle, const IdentityProfile& row)
{
    std::array<std::uint8_t, 4> call {};
    const std::uint32_t word = thumbCallWord(row.callSite, row.storeRoutine);
    std::memcpy(call.data(), &word, call.size());
    return row.storeRoutineCode && romHolds(handle, row.storeRoutine, *row.storeRoutineCode)
        && romHolds(handle, row.callSite, call);
}

VeskResult identity_install(VeskCore& handle, const IdentityProfile& row, std::span<const std::uint8_t> name,
    std::uint8_t gender, std::span<const std::uint8_t> trainerId)
{
    ARMCore& cpu = cpuOf(handle);
    // Demands the library's own store, so this hook isn't stacked on another.
    if (!busSlotEmpty(handle, identitySlot) || cpu.memory.store8 != GBAStore8) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto hook = std::make_unique<IdentityHook>();
    IdentityContext& context = hook->context;
    context.header.component.id = identityTag;
    context.header.handle = &handle;
    context.row = row;
    context.savedStore8 = cpu.memory.store8;
    context.generation = handle.packet.generation;
    std::copy(name.begin(), name.end(), context.name.begin());
    context.gender = gender;
    std::copy(trainerId.begin(), trainerId.end(), context.trainerId.begin());

    TrainerIdentity& identity = handle.policies.trainerIdentity;
    identity.phase = identityArmed;
    identity.armedSequence = handle.packet.sequence;
    identity.writtenBytes = 0;
    // The slot is filled before the store is switched, since identity_store8 finds its context
    // through the slot.
    occupyBusSlot(handle, identitySlot, context.header);
    cpu.memory.store8 = identity_store8;
    identity.hook = std::move(hook);
    return VESK_RESULT_OK;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_arm_trainer_identity(VeskCore* handle, uint64_t generation, const uint8_t* name,
    uint64_t name_length, uint8_t gender, const uint8_t* trainer_id, uint64_t trainer_id_length)
{
    // The lengths are tested before the search, which therefore stays within 8 bytes. The name
    // must hold an 0xFF, so at most 7 characters come before it.
    if (gender > 1 || !handle || !name || !trainer_id || name_length != 8 || trainer_id_length != 4
        || std::find(name, name + name_length, 0xFF) == name + name_length) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1 || handle->crashed || handle->save_given
        || generation != handle->packet.generation || handle->policies.trainerIdentity.phase != identityIdle
        || handle->save_activity || handle->save_notifications || flashBusy(*handle)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<IdentityProfile> row
        = identityProfile(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!storeRoutineInPlace(*handle, *row)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<std::uint16_t> status = readGame<std::uint16_t>(*handle, row->saveFileStatus);
    const std::optional<std::uint8_t> different = readGame<std::uint8_t>(*handle, row->differentSaveFile);
    // An unreadable value is unequal to 0 and so is refused too.
    if (status != 0 || different != 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    return identity_install(*handle, *row, { name, 8 }, gender, { trainer_id, 4 });
}

void vesk_core_cancel_trainer_identity(VeskCore* handle)
{
    if (handle) {
        cancel_trainer_identity(*handle);
    }
}

// A failed state with bytes_written at 4 means that each byte read back right but the last check
// of all four didn't pass.
VeskResult vesk_core_trainer_identity_status(const VeskCore* handle, VeskTrainerIdentityStatus* status)
{
    if (!handle || !status) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *status = {};
    status->generation = handle->packet.generation;
    status->state = handle->policies.trainerIdentity.phase;
    status->bytes_written = handle->policies.trainerIdentity.writtenBytes;
    return VESK_RESULT_OK;
}

} // extern "C"
