#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/KeyScript.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace prylfeatures {

class SaveGuardReads;
struct GameSaveSymbols;

// A key script, the frame it must start on and the bytes that must still hold when it starts; field for
// field the runtime's guarded input batch.
struct FireRedAutoSaveInput {
    std::uint64_t expectedFrameSequence = 0;
    std::vector<prylcore::RAMExpectation> expectations;
    prylcore::KeyScript script;

    bool operator==(const FireRedAutoSaveInput&) const = default;
};

// The save is in the game's hands: no more keys; the caller looks for the completed save.
struct AwaitCompletionEvidence {
    bool operator==(const AwaitCompletionEvidence&) const = default;
};

using FireRedAutoSaveAction = std::variant<FireRedAutoSaveInput, AwaitCompletionEvidence>;

// Makes the running game save itself through its own start menu and save dialog (or the native direct
// save), one guarded key script per captured frame. Any error retires the driver; a new attempt needs a
// new driver.
struct FireRedAutoSaveDriver {
    enum class Stage { start, opening, navigating, dialogue, awaitingEvidence, failed };

    static constexpr std::uint64_t maximumFrames = 3600;
    static constexpr int maximumPromptAttempts = 30;

    // Throws FireRedAutoSaveError.requiresReservedObservation unless the observation is ready, of the
    // owner's frame and of a supported cartridge.
    FireRedAutoSaveDriver(const GameAutoSaveObservation& observation, std::uint64_t ownerFrameSequence);
    // The save that proves a trade delivery: from the trade session's ready, revalidated observation of a
    // cartridge with a native trade adapter; the party to keep is the plan's delivered party. Throws
    // requiresReservedObservation and invalidDeliveryPlan.
    FireRedAutoSaveDriver(const GameTradeObservation& observation, std::uint64_t ownerFrameSequence,
        const std::optional<pryltrade::TradeDeliveryPlan>& deliveryPlan,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave);

    // One step. Throws FireRedAutoSaveError, the snapshot's read errors and the key and guard builders'
    // errors; every error leaves the driver failed.
    FireRedAutoSaveAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);
    // One step of a trade delivery's save, for the delivery `tradeDelivery`.
    FireRedAutoSaveAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence,
        const pryltrade::TradeDeliveryIdentity& tradeDelivery);
    // Once a delivery's save has completed with `saveCounter`: eight still frames, guarded by the saved
    // state the game must show. Changes nothing in the driver. Throws FireRedAutoSaveError (wrongIdentity,
    // unsafeWorld, changedParty, unknownDialogue, unknownMenu) and the reads' errors.
    FireRedAutoSaveInput completionTailInput(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence,
        const pryltrade::TradeDeliveryIdentity& tradeDelivery, std::uint32_t saveCounter) const;
    void cancel() { stage = Stage::failed; }
    // Once a run gave up, whatever failed: the keys that close the start menu and save dialogue the driver
    // opened, as a player leaves them with B, waiting out a save the game is writing; none once the field
    // is free again, or when the driver opened nothing. Throws FireRedAutoSaveError.deadline when the menu
    // did not close in time, and the reads' errors.
    std::optional<FireRedAutoSaveInput> retreat(
        const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence);

    // One step through a hack's own grid start menu and the save dialogue behind it.
    FireRedAutoSaveAction nextHackMenu(const profile::AutoSaveLayout::HackMenu& grid,
        const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence);

    bool savedStatusAllowed(std::uint16_t status, std::uint8_t different, std::uint32_t counter,
        std::uint64_t frameSequence, bool savingSuccessor) const;

    Stage stage = Stage::start;
    GameAutoSaveIdentity identity;
    std::optional<pryltrade::TradeDeliveryIdentity> tradeIdentity;
    GameProfile profile;
    bool firstSave = false;
    std::optional<GameAcknowledgedSave> acknowledgedSave;
    pryltrade::TradePartyImage party;
    std::vector<prylcore::RAMExpectation> initialGuards;
    std::uint64_t firstSequence = 0;
    std::uint64_t expectedSequence = 0;
    std::uint32_t block1 = 0;
    std::uint32_t block2 = 0;
    std::vector<std::uint8_t> map;
    int navigationCount = 0;
    std::map<std::uint32_t, int> promptAttempts;
    bool sawResultStage = false;
    std::uint64_t hackMenuSince = 0;
    std::optional<std::uint32_t> directBaseline;
    bool menuOpened = false;
    std::optional<std::uint64_t> retreatSince;

private:
    using ScriptPlan = std::vector<std::pair<prylcore::GBAKeys, std::uint32_t>>;

    // Fails the driver when `identityHolds` is false or the step throws.
    FireRedAutoSaveAction checkedStep(bool identityHolds, const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence);
    FireRedAutoSaveAction step(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);
    FireRedAutoSaveAction nextMenu(const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence);
    FireRedAutoSaveAction nextDirect(const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence);
    ScriptPlan cursorRule(SaveGuardReads& reads, const GameSaveSymbols& symbols, std::uint8_t locked,
        std::uint8_t window, std::uint32_t callback);
    ScriptPlan dialogueRule(SaveGuardReads& reads, const GameSaveSymbols& symbols, bool inputReady,
        std::uint8_t locked, std::uint16_t flash, std::uint32_t callback, std::uint32_t dialogStep);
    // The save dialogue's answer once a grid menu has closed; an empty plan when the save is done.
    ScriptPlan gridDialogue(SaveGuardReads& reads, int dialogueTasks, int menuTasks, std::uint8_t locked,
        std::uint16_t flash, std::uint64_t since);
    void requireInitialGuards(SaveGuardReads& reads) const;
    void requireSavedState(SaveGuardReads& reads, std::uint64_t frameSequence, bool savingSuccessor) const;
    // Whether neither the start menu nor its save dialogue is open and the field is free.
    bool menuClosed(SaveGuardReads& reads) const;
    bool hackMenuClosed(const profile::AutoSaveLayout::HackMenu& grid, SaveGuardReads& reads) const;
    // Whether the game is writing its save or showing the result, which no key may hurry.
    bool saveBeingWritten(SaveGuardReads& reads) const;
    FireRedAutoSaveInput scriptInput(const SaveGuardReads& reads, std::uint64_t frameSequence,
        const ScriptPlan& plan, std::uint32_t maximumScriptFrames);
};

} // namespace prylfeatures
