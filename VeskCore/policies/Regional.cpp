/*
 * Applies a policy for imported Pokémon to three built-in cartridges and any added ones. Its 8-bit
 * load hook makes an imported attacker fail the game's own-trainer test, and its 16-bit store hook
 * can replace the result of a rival script's starter comparison. Both work from one context in a
 * bus slot, holding the player's identity and the cartridge's row, and recheck that identity
 * before they change anything. Contradictory state detaches the policy and lets the game's own
 * value through. The apply call checks its input, the ROM and the code before it installs.
 */
#include "VeskCore/policies/Regional.hpp"
#include "VeskCore/VeskRegional.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"
#include "VeskCore/policies/LiquidCrystalWarp.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace veskcore {

namespace {

using runrules::readGame;

// Marks the context in its bus slot; install writes it, and the hooks and regionalHooksIntact look
// for it.
constexpr std::uint32_t regionalTag = busHookTag("VRPL");

// Liquid Crystal's script engine, where the rival scripts compare the player's starter.
constexpr std::uint32_t rivalScriptContext = 0x03000EB0;
constexpr std::uint32_t rivalScriptPointer = 0x03000EB8;
// Where the comparison's result is stored; the store hook acts on this address alone.
constexpr std::uint32_t rivalResult = 0x020370D0;
constexpr std::uint32_t rivalComparedSpecies = 0x020370C0;
constexpr std::uint32_t starterChoiceOffset = 0x1062; // a game variable in save block 1
// The furthest save block 1 may lie from the start of EWRAM: 0x3EF9C + 0x1062 + 2 = 0x40000, so
// the two-byte starter choice still ends inside its 256 KiB.
constexpr std::uint32_t saveBlock1Room = 0x3EF9C;
// Indexed by the choice variable, so the order matters: 0 is 152, 1 is 158 and 2 is 155.
constexpr std::array<std::uint16_t, 3> starterSpecies { 152, 158, 155 };
// The address a script pointer must hold exactly, with the species that script asks about.
constexpr std::pair<std::uint32_t, std::uint16_t> rivalScripts[] = {
    { 0x08909D05, 152 },
    { 0x08909D39, 158 },
    { 0x08909D1F, 155 },
};

constexpr std::size_t regionalBattleMonSize = 88;
constexpr std::size_t regionalPartyMonSize = 100;

// Positions in the policy's counters; the status call reads them by the same names.
enum RegionalCounter : std::size_t { obedienceChecks = 0, rivalChecks = 1 };

// The three cartridges that can take the policy; the spans' digests are not taken from them yet.
consteval RegionalRow regionalLayout(const char* romSHA1, std::uint32_t rivalStore)
{
    // Filled by position. The last value is the address of the rival store, or 0 where the
    // cartridge has none, and then rival binding can't be requested.
    return { romDigest(romSHA1),
        { CheckedSpan { 0x0801D438, 808, std::nullopt }, CheckedSpan { 0x08044288, 80, std::nullopt },
            CheckedSpan { 0x0801D3C0, 120, std::nullopt } },
        0x08044290, 0x0801D481, 0x03005008, 0x0300500C, 0x02024588, 0x02023D6B, 0x02023BCE, 0x02023BE4,
        0x02024284, 0x02024029, rivalStore };
}

// Checked while compiling; just the second cartridge has a rival store.
constexpr std::array<RegionalRow, 3> regional_profiles {
    regionalLayout("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", 0),
    regionalLayout("7acf9d4c14b570a375402cb4dd2619f910a8a45b", 0x08069F68),
    RegionalRow { romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"),
        { CheckedSpan { 0x08045CBC, 832, std::nullopt }, CheckedSpan { 0x0806E8D4, 80, std::nullopt },
            CheckedSpan { 0x08045C44, 120, std::nullopt } },
        0x0806E8DC, 0x08045D39, 0x03005D8C, 0x03005D90, 0x02024A54, 0x0202420B, 0x0202406E, 0x02024084,
        0x020244EC, 0x020244E9, 0 },
};

CartridgeRows<RegionalRow>& regionalRows()
{
    static CartridgeRows<RegionalRow> rows;
    return rows;
}

// The key is what a party Pokémon is matched by. The identifier serves parseInstances for finding
// repeats.
struct ImportedInstance {
    std::array<std::uint8_t, 16> identifier {};
    NativeKey key {};
};

// The part of the record that the hooks reach through the bus slot. The name, gender and trainer
// id are those given at apply time and are compared with the save each time the hooks are about to
// act.
struct RegionalContext {
    BusHookHeader header;
    const RegionalRow* row = nullptr;
    BusLoad savedLoad8 = nullptr;
    BusStore16 savedStore16 = nullptr;
    std::uint64_t generation = 0;
    std::array<std::uint8_t, 32> provenance {};
    std::array<std::uint8_t, 8> name {};
    std::array<std::uint8_t, 4> trainerId {};
    std::uint8_t gender = 0;
    // Whether the caller asked for the rival comparison; if not, the store hook passes each store
    // through.
    bool rivalBinding = false;
};

std::uint32_t regional_load8(ARMCore* cpu, std::uint32_t address, int* cycleCounter);
void regional_store16(ARMCore* cpu, std::uint32_t address, std::int16_t value, int* cycleCounter);

struct Regional final : PolicyRecord {
    RegionalRow row;
    RegionalContext context;
    std::vector<ImportedInstance> instances;

    // The 8-bit load may sit under the Liquid Crystal warp hook, which then holds the CPU's
    // pointer. In that case the saved load goes into the warp hook's own saved pointer, so the
    // chain no longer leads to this record once it is gone.
    void release(VeskCore& handle) override
    {
        ARMCore& cpu = cpuOf(handle);
        BusLoad* beneathWarp = lcSavedLoad8(handle);
        if (cpu.memory.load8 == regional_load8) {
            cpu.memory.load8 = context.savedLoad8;
        } else if (beneathWarp && *beneathWarp == regional_load8) {
            *beneathWarp = context.savedLoad8;
        }
        if (cpu.memory.store16 == regional_store16) {
            cpu.memory.store16 = context.savedStore16;
        }
        vacateBusSlot(handle, regionalSlot, context.header);
        PolicyRecord::release(handle);
    }
};

// Copies instead of casting, so the offset needn't be aligned; the caller sees to it that four
// bytes are there.
std::uint32_t regionalWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// Detaches the hooks and marks the policy failed; the context is gone afterwards.
void failRegional(VeskCore& handle)
{
    regional_detach(handle);
    handle.policies.regional.state = attachmentFailed;
}

// Valid only while the policy has a record, which is why regional_load8 checks for the active
// state first.
Regional& regionalOf(VeskCore& handle)
{
    return static_cast<Regional&>(*handle.policies.regional.record);
}

std::optional<std::uint32_t> identityOf(VeskCore& handle, const RegionalContext& context)
{
    return regional_identity_matches(
        handle, *context.row, context.generation, context.name, context.gender, context.trainerId);
}

// Reads the first 80 of the 100 bytes. An empty result can mean unreadable memory or a record that
// regional_mon_key refuses.
std::optional<NativeKey> partyKey(VeskCore& handle, std::uint32_t address)
{
    const std::optional<std::array<std::uint8_t, 80>> record
        = readGame<std::array<std::uint8_t, 80>>(handle, address);
    return record ? regional_mon_key(*record) : std::nullopt;
}

// The attacker's native key once its battle record is proven to be the party Pokémon it came from.
std::optional<std::pair<NativeKey, std::uint8_t>> attackerKey(
    VeskCore& handle, const RegionalRow& row, const ARMCore& cpu, std::uint8_t& partyCount)
{
    // Values from RAM are limited before they are used as indexes: four battlers, six party
    // places, and a party index below the current count.
    const std::optional<std::uint8_t> battler = readGame<std::uint8_t>(handle, row.attackingBattler);
    const std::optional<std::uint8_t> count = readGame<std::uint8_t>(handle, row.playerPartyCount);
    if (!battler || *battler > 3 || !count || *count > 6) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> index
        = readGame<std::uint16_t>(handle, row.battlerPartyIndexes + 2u * *battler);
    if (!index || *index >= *count) {
        return std::nullopt;
    }
    // Battler 1 starts 88 bytes in, and r5 must then point 60 bytes further, at the trainer name
    // the game is comparing.
    const std::uint32_t battleMon
        = row.battleMons + static_cast<std::uint32_t>(regionalBattleMonSize) * *battler;
    const std::optional<std::array<std::uint8_t, 80>> party = readGame<std::array<std::uint8_t, 80>>(
        handle, row.playerParty + static_cast<std::uint32_t>(regionalPartyMonSize) * *index);
    const std::optional<std::array<std::uint8_t, regionalBattleMonSize>> battle
        = readGame<std::array<std::uint8_t, regionalBattleMonSize>>(handle, battleMon);
    // Three fields tie the two records together: personality (72 and 0), trainer id (84 and 4) and
    // the seven bytes of the trainer name (60 and 20).
    if (!party || !battle || reg(cpu, 5) != battleMon + 60
        || regionalWord(*battle, 72) != regionalWord(*party, 0)
        || regionalWord(*battle, 84) != regionalWord(*party, 4)
        || !std::equal(battle->begin() + 60, battle->begin() + 67, party->begin() + 20)) {
        return std::nullopt;
    }
    const std::optional<NativeKey> key = regional_mon_key(*party);
    if (!key) {
        return std::nullopt;
    }
    // Written only on success, so the caller may use it only when a key came back.
    partyCount = *count;
    return std::pair { *key, static_cast<std::uint8_t>(*index) };
}

// What the own-trainer test loads: the same byte, or one that makes an imported Pokémon someone else's.
std::optional<std::uint32_t> obedience(
    VeskCore& handle, Regional& regional, const ARMCore& cpu, std::uint32_t address, std::uint32_t value)
{
    // An empty result means that the state contradicts the policy, and regional_load8 then retires
    // it. An ordinary Pokémon gives back the byte as loaded.
    const RegionalContext& context = regional.context;
    const std::optional<std::uint32_t> saveBlock2 = identityOf(handle, context);
    // The load must be of the first trainer id byte in the save block that belongs to the expected
    // player, with r3 holding that block's address.
    if (!saveBlock2 || address != *saveBlock2 + saveBlockTrainerIdOffset || reg(cpu, 3) != *saveBlock2) {
        return std::nullopt;
    }
    // r0 holds the id tested against the player's. If it already differs, the Pokémon counts as
    // someone else's without any change.
    if (reg(cpu, 0) != regionalWord(context.trainerId, 0)) {
        return value;
    }
    std::uint8_t partyCount = 0;
    const auto attacker = attackerKey(handle, *context.row, cpu, partyCount);
    if (!attacker) {
        return std::nullopt;
    }
    const NativeKey key = attacker->first;
    const std::uint8_t attackerIndex = attacker->second;
    const bool imported = std::ranges::any_of(
        regional.instances, [&](const ImportedInstance& instance) { return instance.key == key; });
    if (!imported) {
        return value;
    }
    // Another party member with the same key would make it unclear which one was imported, so that
    // counts as a contradiction.
    for (std::uint8_t slot = 0; slot < partyCount; ++slot) {
        if (slot == attackerIndex) {
            continue;
        }
        const std::uint32_t address
            = context.row->playerParty + static_cast<std::uint32_t>(regionalPartyMonSize) * slot;
        // Read separately from the key: unreadable memory is a failure, while a readable record
        // without a valid key, such as an egg, just can't match.
        if (!readGame<std::array<std::uint8_t, 80>>(handle, address)) {
            return std::nullopt;
        }
        if (partyKey(handle, address) == key) {
            return std::nullopt;
        }
    }
    ++handle.policies.regional.counters[obedienceChecks];
    // Flipping the lowest bit is enough to make the ids differ: 0x39 becomes 0x38. The save itself
    // isn't touched.
    return value ^ 1;
}

// Hooks the CPU's 8-bit loads and acts at one Thumb instruction reached from one caller. Elsewhere
// it returns what the saved load gave.
std::uint32_t regional_load8(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    RegionalContext* context = busHookContext<RegionalContext>(cpu, regionalSlot, regionalTag);
    if (!context) {
        return GBALoad8(cpu, address, cycleCounter);
    }
    const std::uint32_t value = context->savedLoad8(cpu, address, cycleCounter);
    if (!cpu->cpsr.t || accessingInstruction(*cpu) != context->row->ownTrainerTest
        || reg(*cpu, ARM_LR) != context->row->ownTrainerReturn) {
        return value;
    }
    VeskCore& handle = *context->header.handle;
    if (handle.policies.regional.state != attachmentActive) {
        failRegional(handle);
        return value;
    }
    const std::optional<std::uint32_t> loaded = obedience(handle, regionalOf(handle), *cpu, address, value);
    // This frees the context, so what follows uses only the local value.
    if (!loaded) {
        failRegional(handle);
        return value;
    }
    return *loaded;
}

// The species a rival script compares, by the script running.
std::optional<std::uint16_t> rivalScriptSpecies(std::uint32_t script)
{
    for (const auto& [address, species] : rivalScripts) {
        if (address == script) {
            return species;
        }
    }
    return std::nullopt;
}

// The result the rival comparison stores: whether the player's starter is the script's species.
std::optional<std::uint16_t> rivalBinding(
    VeskCore& handle, const RegionalContext& context, std::uint16_t species)
{
    // Empty when the state can't be relied on, otherwise 1 or 0. Besides the identity, the species
    // in the game's compare variable must be the one the script is known to ask about.
    const std::optional<std::uint32_t> saveBlock1
        = readGame<std::uint32_t>(handle, context.row->saveBlock1Pointer);
    // The lower bound is tested before the subtraction, which would otherwise wrap round.
    if (handle.policies.regional.state != attachmentActive || !identityOf(handle, context)
        || readGame<std::uint16_t>(handle, rivalComparedSpecies) != species || !saveBlock1
        || *saveBlock1 % 4 != 0 || *saveBlock1 < ewramBase || *saveBlock1 - ewramBase > saveBlock1Room) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> choice
        = readGame<std::uint16_t>(handle, *saveBlock1 + starterChoiceOffset);
    if (!choice || *choice > 2) {
        return std::nullopt;
    }
    // With choice 1 the starter is 158, so the script at 0x08909D39 gets 1 and the other two get
    // 0.
    return starterSpecies[*choice] == species ? 1 : 0;
}

// Lets the game's store happen in every case, once, with either its own value or the recomputed
// one. The game's result is replaced even when it was already right.
void regional_store16(ARMCore* cpu, std::uint32_t address, std::int16_t value, int* cycleCounter)
{
    RegionalContext* context = busHookContext<RegionalContext>(cpu, regionalSlot, regionalTag);
    if (!context) {
        GBAStore16(cpu, address, value, cycleCounter);
        return;
    }
    // Copied out because failRegional frees the context, and the store still has to be done after
    // that.
    const BusStore16 store = context->savedStore16;
    // The instruction, the address and both registers have to agree before any game memory is
    // read.
    if (!context->rivalBinding || !cpu->cpsr.t || accessingInstruction(*cpu) != context->row->rivalStore
        || address != rivalResult || reg(*cpu, 4) != rivalScriptContext || reg(*cpu, 5) != rivalResult) {
        store(cpu, address, value, cycleCounter);
        return;
    }
    VeskCore& handle = *context->header.handle;
    const std::optional<std::uint32_t> script = readGame<std::uint32_t>(handle, rivalScriptPointer);
    const std::optional<std::uint16_t> species = script ? rivalScriptSpecies(*script) : std::nullopt;
    // A readable pointer to another script is ordinary and keeps its value. An unreadable one
    // falls through and ends the policy.
    if (script && !species) {
        store(cpu, address, value, cycleCounter);
        return;
    }
    const std::optional<std::uint16_t> result
        = species ? rivalBinding(handle, *context, *species) : std::nullopt;
    if (!result) {
        failRegional(handle);
        store(cpu, address, value, cycleCounter);
        return;
    }
    // Counts each comparison answered here, whether the result was 1 or 0.
    ++handle.policies.regional.counters[rivalChecks];
    store(cpu, address, static_cast<std::int16_t>(*result), cycleCounter);
}

bool regionalAllZero(std::span<const std::uint8_t> bytes)
{
    return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; });
}

// The imported instances, or none when a record breaks a rule or repeats an identifier or a key.
std::optional<std::vector<ImportedInstance>> parseInstances(std::span<const std::uint8_t> bytes)
{
    std::vector<ImportedInstance> instances;
    // A record holds 16 identifier bytes, 8 bytes that must not all be zero and a 24-byte key. The
    // caller has checked that the length is a multiple of the record size; an empty list is valid.
    for (std::size_t offset = 0; offset < bytes.size(); offset += VESK_REGIONAL_INSTANCE_SIZE) {
        const std::span<const std::uint8_t> record = bytes.subspan(offset, VESK_REGIONAL_INSTANCE_SIZE);
        ImportedInstance instance;
        std::copy_n(record.begin(), 16, instance.identifier.begin());
        std::copy_n(record.begin() + 24, 24, instance.key.begin());
        // The last two tests keep out keys that could not match: regional_mon_key leaves byte 23
        // at zero and puts only 30 bits into the word at 16.
        if (regionalAllZero(instance.identifier) || regionalAllZero(record.subspan(16, 8))
            || instance.key[23] != 0 || regionalWord(instance.key, 16) >= (1u << 30)) {
            return std::nullopt;
        }
        // Compared with the records accepted so far; sharing either the identifier or the key
        // rejects the whole list.
        const bool repeated = std::ranges::any_of(instances, [&](const ImportedInstance& other) {
            return other.identifier == instance.identifier || other.key == instance.key;
        });
        if (repeated) {
            return std::nullopt;
        }
        instances.push_back(instance);
    }
    return instances;
}

// The 8-bit load the regional hook sits on or would sit on: the CPU's, or the one beneath the Liquid
// Crystal warp hook while that holds the CPU's.
BusLoad& regionalLoad8Slot(VeskCore& handle)
{
    // Returns a reference, so install can write the hook through it to whichever place applies.
    BusLoad* beneathWarp = lcSavedLoad8(handle);
    return beneathWarp ? *beneathWarp : cpuOf(handle).memory.load8;
}

// Install asks this before it detaches an active policy, so a hook that others have covered or
// replaced isn't pulled out from under them.
bool regionalHooksIntact(VeskCore& handle)
{
    const ARMCore& cpu = cpuOf(handle);
    return busHookContext<RegionalContext>(&cpu, regionalSlot, regionalTag)
        && regionalLoad8Slot(handle) == regional_load8 && cpu.memory.store16 == regional_store16;
}

// The caller's input as owned copies, filled by position in the apply call, so the fields' order
// matters.
struct RegionalRequest {
    std::array<std::uint8_t, 32> scope {};
    std::array<std::uint8_t, 32> provenance {};
    std::uint64_t revision = 0;
    std::array<std::uint8_t, 8> name {};
    std::uint8_t gender = 0;
    std::array<std::uint8_t, 4> trainerId {};
    std::vector<ImportedInstance> instances;
    bool rivalBinding = false;
};

// Replaces an active policy or installs a first one. The player's identity must match the save
// now, and a policy applied before accepts only the same scope with a higher revision. If the
// check after the detach fails, the earlier policy stays detached.
VeskResult regional_install(VeskCore& handle, const RegionalRow& row, RegionalRequest request)
{
    AttachedPolicy& policy = handle.policies.regional;
    if (!regional_identity_matches(
            handle, row, handle.packet.generation, request.name, request.gender, request.trainerId)
        || policy.state == attachmentFailed
        || (policy.applied && (policy.scope != request.scope || request.revision <= policy.revision))) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (policy.state == attachmentActive) {
        if (!regionalHooksIntact(handle)) {
            return VESK_RESULT_INVALID_STATE;
        }
        regional_detach(handle);
    }
    ARMCore& cpu = cpuOf(handle);
    // Chosen after the detach, which has put the earlier load back, so the comparison below sees
    // what lies there now.
    BusLoad& load8 = regionalLoad8Slot(handle);
    if (!busSlotEmpty(handle, regionalSlot) || load8 != GBALoad8 || cpu.memory.store16 != GBAStore16) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto regional = std::make_unique<Regional>();
    regional->row = row;
    regional->instances = std::move(request.instances);
    RegionalContext& context = regional->context;
    context.header.component.id = regionalTag;
    context.header.handle = &handle;
    // The row, like the context, lives in the heap record, so this pointer survives the move into
    // the policy.
    context.row = &regional->row;
    context.savedLoad8 = load8;
    context.savedStore16 = cpu.memory.store16;
    context.generation = handle.packet.generation;
    context.provenance = request.provenance;
    context.name = request.name;
    context.trainerId = request.trainerId;
    context.gender = request.gender;
    context.rivalBinding = request.rivalBinding;
    // Done before the two pointers are switched, so the hooks find their context as soon as they
    // can be called.
    occupyBusSlot(handle, regionalSlot, context.header);
    load8 = regional_load8;
    cpu.memory.store16 = regional_store16;
    policy.record = std::move(regional);
    policy.state = attachmentActive;
    policy.generation = handle.packet.generation;
    policy.revision = request.revision;
    policy.scope = request.scope;
    policy.applied = true;
    return VESK_RESULT_OK;
}

template <std::size_t size> std::array<std::uint8_t, size> regionalArray(const std::uint8_t* bytes)
{
    std::array<std::uint8_t, size> copy {};
    std::copy_n(bytes, size, copy.begin());
    return copy;
}

// Where the miscellaneous substructure sits, by personality mod 24.
constexpr std::array<std::uint8_t, 24> miscPosition { 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1, 1, 0,
    0, 0, 0, 0, 0 };

} // namespace

// Builds the 24-byte key that identifies a Pokémon, or nothing for an egg, an empty place or a
// record whose checksum is wrong. It leaves out species, experience and moves, so training or
// evolution doesn't change the key.
std::optional<NativeKey> regional_mon_key(std::span<const std::uint8_t, 80> record)
{
    // Of the three lowest flag bits just the middle one may be set: a species is present, and it
    // is neither a bad egg nor an egg.
    if ((record[19] & 0x07) != 0x02) {
        return std::nullopt;
    }
    const std::uint32_t personality = regionalWord(record, 0);
    const std::uint32_t trainer = regionalWord(record, 4);
    std::array<std::uint8_t, 48> data {};
    std::uint16_t sum = 0;
    // The 48 bytes are stored XORed with personality and trainer id. Their checksum is the sum of
    // the decrypted 16-bit halves, cut to 16 bits.
    for (std::size_t word = 0; word < 12; ++word) {
        const std::uint32_t plain = regionalWord(record, 32 + 4 * word) ^ personality ^ trainer;
        std::memcpy(data.data() + 4 * word, &plain, sizeof plain);
        sum = static_cast<std::uint16_t>(sum + (plain & 0xFFFF) + (plain >> 16));
    }
    if (sum != static_cast<std::uint16_t>(record[28] | record[29] << 8)) {
        return std::nullopt;
    }
    // Personality 25 gives 25 % 24 = 1, so position 2 and offset 24 in the decrypted data.
    const std::size_t misc = 12u * miscPosition[personality % 24];
    const std::uint32_t ivs = regionalWord(data, misc + 4);
    // Bit 30 of this word marks an egg; the flag byte has been tested above, and both must agree.
    if (ivs & (1u << 30)) {
        return std::nullopt;
    }
    NativeKey key {};
    // The key holds personality and trainer id in bytes 0 to 7, the trainer name in 8 to 14, the
    // language in 15, the IVs in 16 to 19 and three origin bytes in 20 to 22. Byte 23 stays zero.
    // parseInstances expects this same layout.
    std::copy_n(record.begin(), 8, key.begin());
    std::copy_n(record.begin() + 20, 7, key.begin() + 8);
    key[15] = record[18];
    // Drops bit 31, which isn't part of the IVs.
    const std::uint32_t keyIvs = ivs & 0x3FFFFFFF;
    std::memcpy(key.data() + 16, &keyIvs, 4);
    key[20] = data[misc + 2];
    key[21] = data[misc + 3];
    key[22] = data[misc + 1];
    return key;
}

// Returns the address of save block 2 if it belongs to the given player. The address is looked up
// anew on each call, since the pointer is only accepted within a range and not at one fixed place.
std::optional<std::uint32_t> regional_identity_matches(VeskCore& handle, const RegionalRow& row,
    std::uint64_t generation, std::span<const std::uint8_t, 8> name, std::uint8_t gender,
    std::span<const std::uint8_t, 4> trainerId)
{
    const std::optional<std::uint32_t> saveBlock2 = readGame<std::uint32_t>(handle, row.saveBlock2Pointer);
    // The pointer must be word-aligned and no more than saveBlock2Slack above the lowest place;
    // testing the lower bound first keeps the subtraction from wrapping.
    if (generation != handle.packet.generation || !saveBlock2 || *saveBlock2 % 4 != 0
        || *saveBlock2 < row.lowestSaveBlock2 || *saveBlock2 - row.lowestSaveBlock2 > saveBlock2Slack) {
        return std::nullopt;
    }
    const std::optional<std::array<std::uint8_t, 14>> block
        = readGame<std::array<std::uint8_t, 14>>(handle, *saveBlock2);
    // Bytes 0 to 7 are the name, 8 the gender and 10 to 13 the trainer id. Byte 9 isn't compared.
    if (!block || !std::equal(name.begin(), name.end(), block->begin()) || (*block)[8] != gender
        || !std::equal(trainerId.begin(), trainerId.end(), block->begin() + 10)) {
        return std::nullopt;
    }
    return saveBlock2;
}

// Lets code outside this file recognise the hook, which has internal linkage.
bool isRegionalLoad8(BusLoad load)
{
    return load == regional_load8;
}

std::optional<RegionalRow> regionalRow(const RomDigest& romSHA1)
{
    return regionalRows().find(romSHA1, regional_profiles);
}

void addRegionalRow(const RegionalRow& row)
{
    regionalRows().add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

// Tests the arguments, then the handle's state, then the cartridge and its code, and installs
// last, so a refused request up to that point changes nothing.
VeskResult vesk_core_apply_regional_policy(VeskCore* handle, uint64_t generation, const uint8_t* scope,
    uint64_t scope_length, const uint8_t* provenance, uint64_t provenance_length, uint64_t revision,
    const uint8_t* name, uint64_t name_length, uint8_t gender, const uint8_t* trainer_id,
    uint64_t trainer_id_length, const uint8_t* instances, uint64_t instances_length, uint8_t rival_binding)
{
    // The name must have its 0xFF terminator within the eight bytes. The instance pointer may be
    // null if the length is 0.
    if (!handle || !scope || !provenance || scope_length != VESK_REGIONAL_DIGEST_SIZE
        || provenance_length != VESK_REGIONAL_DIGEST_SIZE || revision == 0
        || regionalAllZero({ scope, VESK_REGIONAL_DIGEST_SIZE })
        || regionalAllZero({ provenance, VESK_REGIONAL_DIGEST_SIZE }) || !name || name_length != 8
        || !trainer_id || trainer_id_length != 4 || gender > 1 || std::find(name, name + 8, 0xFF) == name + 8
        || instances_length > VESK_REGIONAL_INSTANCES_MAX_BYTES
        || instances_length % VESK_REGIONAL_INSTANCE_SIZE != 0 || (instances_length && !instances)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::optional<std::vector<ImportedInstance>> imported
        = parseInstances({ instances, static_cast<std::size_t>(instances_length) });
    if (!imported) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1 || handle->crashed || generation != handle->packet.generation) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<RegionalRow> row
        = regionalRow(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    // Rival binding needs a cartridge with a rival store; without one the request is refused, not
    // quietly reduced.
    if (!row || (rival_binding && !row->rivalStore)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!checkedSpansMatch(*handle, row->spans)) {
        return VESK_RESULT_INVALID_STATE;
    }
    return regional_install(*handle, *row,
        { regionalArray<32>(scope), regionalArray<32>(provenance), revision, regionalArray<8>(name), gender,
            regionalArray<4>(trainer_id), std::move(*imported), rival_binding != 0 });
}

// Detaches the policy if the caller names the generation, scope and revision last applied, so an
// outdated request can't remove a newer policy. A crashed handle is accepted here, unlike in the
// apply call.
VeskResult vesk_core_retire_regional_policy(
    VeskCore* handle, uint64_t generation, uint64_t revision, const uint8_t* scope, uint64_t scope_length)
{
    if (!handle || !scope || scope_length != VESK_REGIONAL_DIGEST_SIZE) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const AttachedPolicy& policy = handle->policies.regional;
    if (handle->loaded != 1 || generation != handle->packet.generation || !policy.applied
        || revision != policy.revision || !std::equal(policy.scope.begin(), policy.scope.end(), scope)) {
        return VESK_RESULT_INVALID_STATE;
    }
    regional_detach(*handle);
    return VESK_RESULT_OK;
}

// Copies out the state and counters. The generation is the handle's current one, not the one the
// policy was applied in.
VeskResult vesk_core_regional_policy_status(const VeskCore* handle, VeskRegionalPolicyStatus* status)
{
    if (!handle || !status) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const AttachedPolicy& policy = handle->policies.regional;
    *status = {};
    status->generation = handle->packet.generation;
    status->revision = policy.revision;
    status->obedience_checks = policy.counters[obedienceChecks];
    status->rival_checks = policy.counters[rivalChecks];
    status->state = policy.state;
    return VESK_RESULT_OK;
}

} // extern "C"
