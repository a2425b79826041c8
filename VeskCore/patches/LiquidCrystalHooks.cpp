#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>

namespace veskcore::runrules {

namespace {

// Liquid Crystal trainers that a randomized run leaves without a party, and what its empty-trainer hooks
// read.
constexpr std::array<std::uint16_t, 7> emptyTrainers { 7, 255, 444, 556, 614, 618, 866 };
constexpr std::uint8_t trainerBattleCommand = 0x5C;
constexpr std::uint32_t trainerBattleMode = 0x020386AC; // u16
constexpr std::uint32_t trainerOpponent = 0x020386AE; // u16
constexpr std::uint32_t trainerPartySizes = 0x08ABFDA4; // 40 bytes a trainer, the size first
constexpr std::uint32_t scriptModeByte = 0x03000EA8; // must be 0
constexpr std::uint32_t scriptStateByte = 0x03000EB1; // must be 1
constexpr std::uint32_t rivalBattleCommand = 0x08853276;
constexpr std::uint32_t afterTrainerBattleScript = 0x081A501A;
constexpr std::uint16_t returnAtOnce = 0x4770; // bx lr

// The branch each branch-point hook takes instead of the game's instruction in a randomized run.
constexpr std::array<std::uint16_t, 4> branches { 0xE003, 0xE004, 0xE005, 0xE003 };

bool emptyTrainer(std::uint16_t trainer)
{
    return std::ranges::find(emptyTrainers, trainer) != emptyTrainers.end();
}

} // namespace

// Liquid Crystal: a species passed on must be a real one.
void speciesCorrection(const HookRun& run, bool fromRecord)
{
    if (run.layer.game != RunRulesGame::liquidCrystal) {
        return;
    }
    std::uint32_t species = run.reg(4);
    if (fromRecord) {
        const std::optional<std::uint16_t> stored
            = inEwram(run.reg(4), 14) ? readGame<std::uint16_t>(run.handle, run.reg(4) + 12) : std::nullopt;
        if (!stored) {
            return run.fail();
        }
        species = *stored;
    }
    if (species < 1 || species > lastSpeciesNumber) {
        return run.fail();
    }
    run.setReg(0, species);
}

// Liquid Crystal branch points: in a randomized run a zero r0 takes the hook's branch.
void branchPoint(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot)
{
    hook.setInstructionToExecute(slot.expected);
    if (run.handle.randomizer.randomized == 1 && (run.reg(0) & 0xFFFF) == 0) {
        run.setReg(0, 0);
        hook.setInstructionToExecute(branches[slot.index - firstBranchHook]);
    }
}

// Keeps the trainer-battle command the script interpreter is about to run.
void trainerCommand(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    layer.trainerSeen = 0;
    const std::uint32_t command = run.reg(0) - 1;
    std::array<std::uint8_t, 4> bytes {};
    if (command < romBase
        || vesk_core_read_memory(&run.handle, command, bytes.data(), bytes.size()) != VESK_RESULT_OK
        || bytes[0] != trainerBattleCommand) {
        return;
    }
    layer.trainerBattleType = bytes[1];
    layer.trainerOpponent = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    layer.trainerCommandAddress = command;
    layer.trainerSeen = 1;
}

// A battle set up against a trainer without a party is skipped, and the script goes on as after it.
void emptyTrainerSetUp(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot)
{
    NuzlockeLayer& layer = run.layer;
    hook.setInstructionToExecute(slot.expected);
    const auto mode = readGame<std::uint16_t>(run.handle, trainerBattleMode);
    const auto opponent = readGame<std::uint16_t>(run.handle, trainerOpponent);
    if (!mode || !opponent) {
        return run.fail();
    }
    const std::uint16_t kept = layer.trainerOpponent;
    if (!emptyTrainer(*opponent) && !(layer.trainerSeen && emptyTrainer(kept))) {
        return;
    }
    hook.setInstructionToExecute(returnAtOnce);
    const bool rematch = slot.index == rematchSetUpHook;
    const std::uint8_t type = layer.trainerBattleType;
    const bool typeExpected = rematch
        ? type == 5
        : type == 0 || (type == 1 && kept == 255 && layer.trainerCommandAddress == rivalBattleCommand);
    const bool opponentExpected = rematch && kept != 255 && kept != 556 ? *opponent == 0 : *opponent == kept;
    const auto partySize = static_cast<std::uint8_t>(
        run.handle.core->rawRead8(run.handle.core, trainerPartySizes + 40U * kept, -1));
    const auto scriptMode = readGame<std::uint8_t>(run.handle, scriptModeByte);
    const auto scriptState = readGame<std::uint8_t>(run.handle, scriptStateByte);
    const auto talked = readGame<std::uint16_t>(run.handle, run.addresses.lastTalkedObject);
    const auto saveBlock1 = readGame<std::uint32_t>(run.handle, run.addresses.saveBlock1Pointer);
    if (!layer.trainerSeen || !emptyTrainer(kept) || !typeExpected || *mode != type || !opponentExpected
        || partySize != 0 || scriptMode != 0 || scriptState != 1 || !talked || *talked > 99 || !saveBlock1
        || !inEwram(*saveBlock1, 1)) {
        return run.fail();
    }
    const std::uint32_t script = rematch ? layer.textSpace + emptyRematchScript
        : type == 1                      ? layer.textSpace + emptyContinueScript
                                         : afterTrainerBattleScript;
    run.handle.core->busWrite16(run.handle.core, trainerOpponent, kept);
    run.handle.core->busWrite32(run.handle.core, run.addresses.runningScript, script);
    layer.trainerSeen = 0;
}

} // namespace veskcore::runrules
