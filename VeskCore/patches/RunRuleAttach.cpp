/*
 * Attaches the run rules to a loaded cartridge and routes each hook hit to its handler. The attach
 * looks up a row by ROM hash, or hands over to nzr_attach when there is none, and checks the hook
 * sites and text space before it changes anything. It then stores the layer in the handle,
 * installs one CheatHook for each nonzero address and writes the texts and scripts. From then on
 * nuz_refresh builds a fresh HookRun on each hit and picks the handler by slot index. State that
 * outlives a hit sits in the NuzlockeLayer, whose failed flag and generation decide whether a hit
 * is handled.
 */
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/patches/RunRulesRows.hpp"

#include <new>
#include <string_view>

namespace veskcore::runrules {

namespace {

constexpr std::uint8_t inBattleBit = 0x02;
constexpr std::array<std::uint8_t, 12> nuz_empty_rematch_script { 0x23, 0xE9, 0xCD, 0x10, 0x08, 0x23, 0xF9,
    0x38, 0x11, 0x08, 0x6B, 0x02 };
constexpr std::array<std::uint8_t, 4> nuz_empty_continue_script { 0x25, 0x8F, 0x01, 0x5F };

// Hooks 2 to 8 and 14 leave battles of the excluded types alone.
bool skippedInExcludedBattles(std::uint8_t index)
{
    // Indexes 0 and 1 still reach their handlers in an excluded battle, as do the storage hooks 9
    // to 13.
    return (index >= partyLostHook && index <= safariScriptHook) || index == deliveryHook;
}

void nuz_refresh(CheatHook& hook, void* context)
{
    const auto& slot = *static_cast<const RunRuleHookSlot*>(context);
    VeskCore& handle = *slot.handle;
    NuzlockeLayer* layer = handle.nuzlocke.get();
    // A layer that has failed, or that was attached for another packet generation, lets the game
    // run on untouched.
    if (!layer || layer->failed || layer->generation != handle.packet.generation) {
        return;
    }
    HookRun run { handle, *layer, *static_cast<ARMCore*>(handle.core->cpu), runRulesAddresses(layer->game) };
    // Hooks 0 to 14 need the battle flags and the in-battle bit, so a failed read of either one
    // fails the layer. Later hooks skip the reads and run with flags at 0 and inBattle false.
    if (slot.index <= deliveryHook) {
        const auto flags = readGame<std::uint32_t>(handle, run.addresses.battleFlags);
        const auto mainState = readGame<std::uint8_t>(handle, run.addresses.mainState);
        if (!flags || !mainState) {
            return run.fail();
        }
        run.flags = *flags;
        run.inBattle = (*mainState & inBattleBit) != 0;
        if (skippedInExcludedBattles(slot.index) && run.excluded()) {
            return;
        }
    }
    switch (slot.index) {
    case battleStartHook:
        return battleStart(run);
    case hpStoreHook:
        return hpStore(run);
    case partyLostHook:
        return partyLost(run);
    case catchHook:
        return caught(run);
    case ballThrowHook:
        return ballThrow(run);
    case refusalMessageHook:
        return refusalMessage(run);
    case battleEndHook:
        return battleEnd(run);
    case safariThrowHook:
        return safariThrow(run);
    case safariScriptHook:
        return safariScriptChoice(run);
    case storageMoveHook:
        // The second argument is the value a refusal puts in r0, which differs by call site: 1
        // here, 6 for the action hook and 0 for the deposit hook.
        return storageRefusal(run, 1);
    case storageActionHook:
        return storageRefusal(run, 6);
    case storageMessageHook:
        return storageMessage(run);
    case storageReleaseHook:
        return storageRelease(run);
    case storageDepositHook:
        return storageRefusal(run, 0);
    case deliveryHook:
        return delivery(run);
    case deliveryRepairHook:
        // The repair is tried only for a recorded catch whose word, saved at the time of the
        // catch, was exactly 1. A repair that returns false fails the layer.
        if (layer->game == RunRulesGame::liquidCrystal && layer->catchRecorded
            && layer->liquidCrystalWordAtCatch == 1 && !nuz_lc_repair_delivery(handle)) {
            run.fail();
        }
        return;
    case speciesFromR4Hook:
    case speciesFromR4AgainHook:
        return speciesCorrection(run, false);
    case speciesFromRecordHook:
    case speciesFromRecordAgainHook:
        return speciesCorrection(run, true);
    case trainerSetUpHook:
    case rematchSetUpHook:
        if (handle.randomizer.randomized == 1) {
            emptyTrainerSetUp(run, hook, slot);
        }
        return;
    case trainerCommandHook:
        if (handle.randomizer.randomized == 1) {
            trainerCommand(run);
        }
        return;
    default:
        if (slot.index >= firstBranchHook && slot.index <= lastBranchHook) {
            branchPoint(run, hook, slot);
        }
        return;
    }
}

std::uint16_t halfwordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Compares the halfword at each used site twice, in the ROM image and in the core's live memory,
// so a site already altered in either place stops the attach.
bool hookSitesMatch(const VeskCore& handle, const RunRulesRow& row)
{
    for (std::size_t index = 0; index < row.hooks.size(); ++index) {
        const std::uint32_t address = row.hooks[index];
        if (address == 0) {
            continue;
        }
        // For an address below romBase this subtraction wraps, but the first test below rejects
        // such an address before the offset is used. The 64-bit type keeps offset + 2 from
        // wrapping.
        const std::uint64_t offset = address - romBase;
        if (address < romBase || offset + 2 > handle.rom_size
            || halfwordAt(handle.rom + offset) != row.expected[index]
            || handle.core->rawRead16(handle.core, address, -1) != row.expected[index]) {
            return false;
        }
    }
    return true;
}

bool textSpaceBlank(const VeskCore& handle, std::uint32_t textSpace)
{
    for (std::uint32_t i = 0; i < runRulesTextSpaceLength; ++i) {
        if (static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, textSpace + i, -1)) != 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace

// A text in the game's character set, ended by 0xFF.
std::vector<std::uint8_t> gameText(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            // Capitals start at 0xBB and small letters at 0xD5: 'A' is 65 + 122 = 187, and 'a' is
            // 97 + 116 = 213.
            bytes.push_back(static_cast<std::uint8_t>(c + 122));
        } else if (c >= 'a' && c <= 'z') {
            bytes.push_back(static_cast<std::uint8_t>(c + 116));
        } else {
            bytes.push_back(c == '.' ? 0xAD : c == '?' ? 0xAC : 0x00);
        }
    }
    bytes.push_back(0xFF);
    return bytes;
}

void writeLive(VeskCore& handle, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        handle.core->rawWrite8(
            handle.core, address + static_cast<std::uint32_t>(i), -1, static_cast<std::int8_t>(bytes[i]));
    }
}

} // namespace veskcore::runrules

using namespace veskcore;
using namespace veskcore::runrules;

extern "C" VeskResult vesk_core_nuzlocke_attach(VeskCore* handle, uint64_t generation)
{
    // An existing layer is refused too, so a second attach cannot replace one whose slots the
    // installed hooks point to.
    if (!handle || !handle->loaded || handle->crashed || generation != handle->packet.generation
        || handle->nuzlocke) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<RunRulesRow> row = runRulesRow(handle->rom_sha1);
    if (!row) {
        return nzr_attach(*handle, generation);
    }
    if (!hookSitesMatch(*handle, *row) || !textSpaceBlank(*handle, row->textSpace)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto layer = std::unique_ptr<NuzlockeLayer>(new (std::nothrow) NuzlockeLayer);
    if (!layer) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    layer->game = row->game;
    layer->generation = generation;
    handle->nuzlocke = std::move(layer);
    NuzlockeLayer& attached = *handle->nuzlocke;
    for (std::uint8_t index = 0; index < runRuleHookCount; ++index) {
        if (row->hooks[index] == 0) {
            continue;
        }
        // The slot is filled before install because the hook receives its address as context. The
        // layer is on the heap and owned by the handle, so that address holds for as long as the
        // layer lives.
        attached.hookSlots[index] = { handle, index, row->expected[index] };
        attached.cheatSets[index] = CheatHook::install(
            handle->core, runRulesSetName, row->hooks[index], true, &nuz_refresh, &attached.hookSlots[index]);
        if (!attached.cheatSets[index]) {
            nuzlocke_free(*handle);
            return VESK_RESULT_OUT_OF_MEMORY;
        }
    }
    // The text takes 33 bytes with its end byte, 0x00 to 0x20, and so stops short of the Safari
    // script at 0x40.
    writeLive(*handle, row->textSpace + throwRefusalText, gameText("This encounter cannot be caught."));
    writeLive(*handle, row->textSpace + storageRefusalText,
        gameText("Run rules prevent moving or releasing this Pokemon."));
    writeLive(*handle, row->textSpace + safariScript, nzr_safari_script);
    if (row->game == RunRulesGame::liquidCrystal) {
        writeLive(*handle, row->textSpace + emptyRematchScript, nuz_empty_rematch_script);
        writeLive(*handle, row->textSpace + emptyContinueScript, nuz_empty_continue_script);
    }
    attached.textSpace = row->textSpace;
    return VESK_RESULT_OK;
}
