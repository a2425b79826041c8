#pragma once

// What the run-rule hooks share: the run of one hook, the game reads it makes and the hooks of each family.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/DeadList.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veskcore::runrules {

constexpr std::uint32_t ewramEnd = 0x02040000;

inline constexpr const char* runRulesSetName = "Quor run rules";
// The Safari Zone's battle script that ends the throw without a catch.
inline constexpr std::array<std::uint8_t, 7> nzr_safari_script { 0x10, 0x05, 0x01, 0x12, 0x40, 0x00, 0xF6 };

// Where attach writes its texts and scripts, as offsets into the text space.
constexpr std::uint32_t throwRefusalText = 0x00;
constexpr std::uint32_t safariScript = 0x40;
constexpr std::uint32_t storageRefusalText = 0x60;
// Liquid Crystal's scripts for the trainers a randomized run leaves without a party.
constexpr std::uint32_t emptyRematchScript = 0xA0;
constexpr std::uint32_t emptyContinueScript = 0xB0;

enum RunRuleHook : std::uint8_t {
    battleStartHook = 0,
    hpStoreHook = 1,
    partyLostHook = 2,
    catchHook = 3,
    ballThrowHook = 4,
    refusalMessageHook = 5,
    battleEndHook = 6,
    safariThrowHook = 7,
    safariScriptHook = 8,
    storageMoveHook = 9,
    storageActionHook = 10,
    storageMessageHook = 11,
    storageReleaseHook = 12,
    storageDepositHook = 13,
    deliveryHook = 14,
    deliveryRepairHook = 15,
    speciesFromR4Hook = 16,
    speciesFromRecordHook = 17,
    speciesFromRecordAgainHook = 18,
    speciesFromR4AgainHook = 19,
    trainerSetUpHook = 20,
    rematchSetUpHook = 21,
    trainerCommandHook = 22,
    firstBranchHook = 23,
    lastBranchHook = 26,
};

template <typename Value> inline std::optional<Value> readGame(VeskCore& handle, std::uint32_t address)
{
    Value value {};
    if (vesk_core_read_memory(&handle, address, &value, sizeof value) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return value;
}

inline std::optional<PokemonRecord> readPokemon(VeskCore& handle, std::uint32_t address)
{
    PokemonRecord record {};
    if (vesk_core_read_memory(&handle, address, record.data(), record.size()) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return record;
}

inline std::optional<IdentityKey> keyOfPokemon(const PokemonRecord& record)
{
    IdentityKey key {};
    if (!nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize), key)) {
        return std::nullopt;
    }
    return key;
}

inline bool inEwram(std::uint32_t address, std::uint32_t room)
{
    return address >= ewramBase && address < ewramEnd && room <= ewramEnd - address;
}

// Everything a hook run knows: the layer, the CPU and the battle it runs in.
struct HookRun {
    VeskCore& handle;
    NuzlockeLayer& layer;
    ARMCore& cpu;
    const RunRulesAddresses& addresses;
    std::uint32_t flags = 0;
    bool inBattle = false;

    bool excluded() const { return (flags & addresses.excludedBattleTypes) != 0; }
    void fail() const { layer.failed = 1; }
    // The key of a record in the layout of the layer's cartridge.
    std::optional<IdentityKey> key(const PokemonRecord& record) const;
    std::uint32_t reg(int index) const { return static_cast<std::uint32_t>(cpu.gprs[index]); }
    void setReg(int index, std::uint32_t value) const { cpu.gprs[index] = static_cast<std::int32_t>(value); }
};

// A text in the game's character set, ended by 0xFF.
std::vector<std::uint8_t> gameText(std::string_view text);
// Writes bytes into the live cartridge.
void writeLive(VeskCore& handle, std::uint32_t address, std::span<const std::uint8_t> bytes);

// The hack games' table-driven layer: its attach after the retail rows found nothing, its hooks' step and
// the texts it takes back on removal.
VeskResult nzr_attach(VeskCore& handle, std::uint64_t generation);
void nzr_free_texts(VeskCore& handle, const NuzlockeLayer& layer);
void hackDelivery(const HookRun& run);

// Battles, catches and the Safari Zone.
void battleStart(const HookRun& run);
void hpStore(const HookRun& run);
void partyLost(const HookRun& run);
void caught(const HookRun& run);
void ballThrow(const HookRun& run);
// The enemy record the acting battler's opponent stands for.
std::optional<std::uint32_t> caughtThroughBattlers(const HookRun& run);
// The address when it is one of the enemy party's records.
std::optional<std::uint32_t> enemyRecordAt(const HookRun& run, std::uint32_t address);
void refusalMessage(const HookRun& run);
void battleEnd(const HookRun& run);
void safariThrow(const HookRun& run);
void safariScriptChoice(const HookRun& run);

// The storage system and the delivery of a catch.
void storageRefusal(const HookRun& run, std::uint32_t refusedResult);
void storageMessage(const HookRun& run);
void storageRelease(const HookRun& run);
void delivery(const HookRun& run);

// Liquid Crystal: a species passed on must be a real one.
void speciesCorrection(const HookRun& run, bool fromRecord);
// Liquid Crystal branch points: in a randomized run a zero r0 takes the hook's branch.
void branchPoint(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot);
// Keeps the trainer-battle command the script interpreter is about to run.
void trainerCommand(const HookRun& run);
// A battle set up against a trainer without a party is skipped, and the script goes on as after it.
void emptyTrainerSetUp(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot);

} // namespace veskcore::runrules
