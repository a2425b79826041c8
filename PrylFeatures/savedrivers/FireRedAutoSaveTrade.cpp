/*
 * Ties the save driver to one trade: it is built from a trade observation, steps only for the
 * matching delivery and, after the save, holds the game still under full guards. The constructor
 * takes the save block addresses, the map and the party from the observation and its recorded
 * guards instead of reading memory again. next compares identities and leaves the stepping to
 * checkedStep. completionTailInput changes no driver state; it checks the world again from scratch
 * and returns a few frames without keys.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"
#include "PrylFeatures/trade/GameTradeROMs.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::uint32_t tailFrames = 8;

// Returns its argument so that the check can run inside the constructor's initializer list. It
// also proves that GameProfile::forROM has a value, which the constructor then dereferences.
const GameTradeObservation& deliverable(
    const GameTradeObservation& observation, std::uint64_t ownerFrameSequence)
{
    require(observation.readyForDelivery() && observation.ownerRAMRevalidated && ownerFrameSequence != 0
            && ownerFrameSequence >= observation.capture.sequence
            && GameTradeROMs::hasNativeAdapter(observation.identity.romSHA1())
            && GameProfile::forROM(observation.identity.romSHA1()),
        DriverCase::requiresReservedObservation);
    return observation;
}

// With a plan, the driver expects the party as it is after delivery, and the plan must start from
// exactly the observed party. Without one, the observed party must stay unchanged.
pryltrade::TradePartyImage partyToKeep(
    const GameTradeObservation& observation, const std::optional<pryltrade::TradeDeliveryPlan>& plan)
{
    if (!plan)
        return observation.party;
    require(plan->identity == observation.identity && plan->preimage == observation.party,
        DriverCase::invalidDeliveryPlan);
    return plan->postimage;
}

// The bytes of the observation's guard with exactly this address and length.
const std::vector<std::uint8_t>& guardAt(const std::vector<prylcore::RAMExpectation>& guards,
    std::optional<std::uint32_t> address, std::size_t length)
{
    // Only an exact match counts: a 4-byte guard at an address does not satisfy a request for 2
    // bytes there. An empty address matches nothing and so ends in the error below.
    const auto found = std::find_if(guards.begin(), guards.end(), [&](const prylcore::RAMExpectation& guard) {
        return address && guard.address() == *address && guard.bytes().size() == length;
    });
    require(found != guards.end(), DriverCase::requiresReservedObservation);
    // The reference points into `guards` and is valid only as long as that vector is.
    return found->bytes();
}

// Gives the block's address as it was when observed: the pointer's four guarded bytes, read as a
// word.
std::uint32_t guardedBlock(const GameTradeObservation& observation, const profile::BlockLocation& location)
{
    return wordAt(guardAt(observation.ramExpectations, location.pointer(), 4), 0);
}

// How many active tasks run `function`.
int tasksRunning(const std::vector<std::uint8_t>& tasks, std::uint32_t function)
{
    int count = 0;
    // Steps by the 40-byte task entry, so the buffer's length must be a multiple of 40.
    for (std::size_t at = 0; at < tasks.size(); at += 40)
        count += tasks[at + 4] != 0 && wordAt(tasks, at) == function ? 1 : 0;
    return count;
}

} // namespace

// Members initialize in the order of their declaration, not of this list: `identity` must come
// first for its check to precede the rest, `profile` before the blocks, and `block1` before `map`,
// whose address is computed from it.
FireRedAutoSaveDriver::FireRedAutoSaveDriver(const GameTradeObservation& observation,
    std::uint64_t ownerFrameSequence, const std::optional<pryltrade::TradeDeliveryPlan>& deliveryPlan,
    const std::optional<GameAcknowledgedSave>& acknowledged)
    : identity { deliverable(observation, ownerFrameSequence).identity.nativeGeneration(),
        observation.identity.romSHA1(), observation.identity.lineage() }
    , tradeIdentity(observation.identity)
    , profile(*GameProfile::forROM(observation.identity.romSHA1()))
    , acknowledgedSave(acknowledged)
    , party(partyToKeep(observation, deliveryPlan))
    , initialGuards(observation.ramExpectations)
    , firstSequence(ownerFrameSequence)
    , expectedSequence(ownerFrameSequence)
    , block1(guardedBlock(observation, profile.saveBlocks.block1))
    , block2(guardedBlock(observation, profile.saveBlocks.block2))
    , map(guardAt(observation.ramExpectations, block1 + profile::SaveBlocks::location, 2))
{
}

FireRedAutoSaveAction FireRedAutoSaveDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
    const pryltrade::TradeDeliveryIdentity& tradeDelivery)
{
    // A mismatch is not thrown here but passed on as a flag for checkedStep to judge. Without a
    // stored trade identity, a matching generation, ROM and lineage are enough.
    const bool same = (!tradeIdentity || *tradeIdentity == tradeDelivery)
        && tradeDelivery.nativeGeneration() == identity.generation
        && tradeDelivery.romSHA1() == identity.romSHA1 && tradeDelivery.lineage() == identity.lineage;
    return checkedStep(same, memory, generation, romSHA1, frameSequence);
}

FireRedAutoSaveInput FireRedAutoSaveDriver::completionTailInput(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
    const pryltrade::TradeDeliveryIdentity& tradeDelivery, std::uint32_t saveCounter) const
{
    // Stricter than next about the trade, since an empty `tradeIdentity` fails here, but looser
    // about time: any frame from the first one on is accepted, not just the expected one.
    require((stage == Stage::dialogue || stage == Stage::awaitingEvidence) && tradeIdentity == tradeDelivery
            && generation == identity.generation && romSHA1 == identity.romSHA1
            && tradeDelivery.lineage() == identity.lineage && frameSequence >= firstSequence,
        DriverCase::wrongIdentity);
    SaveGuardReads reads(memory);
    require(reads.word(profile.main.callback2()) == profile.main.overworldCB2, DriverCase::unsafeWorld);
    require((reads.byte(profile.main.inBattleByte) & 2) == 0, DriverCase::unsafeWorld);
    require(reads.byte(profile.idle.scriptContextStatus) == 2, DriverCase::unsafeWorld);
    require((reads.byte(profile.world.paletteFadeActive) & 0x80) == 0, DriverCase::unsafeWorld);
    require(reads.half(profile.idle.flashRemaining) == 0, DriverCase::unsafeWorld);
    // The game's counter must equal the one the caller passes in, which ties these frames to that
    // particular save.
    require(reads.word(profile.idle.saveCounter) == saveCounter, DriverCase::unsafeWorld);
    const auto pointer1 = profile.saveBlocks.block1.pointer();
    const auto pointer2 = profile.saveBlocks.block2.pointer();
    require(pointer1 && pointer2, DriverCase::unsafeWorld);
    require(reads.word(*pointer1) == block1 && reads.word(*pointer2) == block2, DriverCase::unsafeWorld);
    require(reads.bytes(block1 + profile::SaveBlocks::location, 2) == map, DriverCase::unsafeWorld);
    require(saveworld::lineageAt(reads, profile, block2) == tradeDelivery.lineage(), DriverCase::unsafeWorld);
    require(reads.byte(profile.autoSave.differentSaveFile) == 0, DriverCase::unsafeWorld);
    const std::uint16_t status = reads.half(profile.autoSave.saveFileStatus);
    // Status 1 is accepted as it is. Status 0 passes only if an acknowledged save permits it for
    // this same generation, ROM, lineage, frame and counter.
    require(status == 1
            || (status == 0 && acknowledgedSave
                && acknowledgedSave->permitsEmptyStatus(identity.generation, identity.romSHA1,
                    identity.lineage, frameSequence, saveCounter, true)),
        DriverCase::unsafeWorld);
    // `party` is the delivered party if there was a plan, so a save made with the old party in
    // memory fails here.
    require(reads.bytes(profile.party.party, pryltrade::TradePartyImage::partyBytes) == party.bytes()
            && reads.byte(profile.party.count) == party.countByte(),
        DriverCase::changedParty);
    require(saveworld::frlgScreensClear(reads, profile), DriverCase::unsafeWorld);
    require(saveworld::playerReady(reads, profile, false), DriverCase::unsafeWorld);

    const auto tasks = reads.bytes(profile.world.tasks, 640);
    const std::uint8_t locked = reads.byte(profile.idle.lockFieldControls);
    const GameSaveSymbols symbols(profile);
    const int build = tasksRunning(tasks, symbols.buildTask);
    const int input = tasksRunning(tasks, symbols.inputTask);
    // Both checks are lambdas so that their bytes are read, and thereby guarded, only in the
    // branches that depend on them.
    const auto quiet = [&] { return reads.byte(profile.world.fieldMessageBox) == 0; };
    const auto resultShown
        = [&] { return symbols.resultStages.contains(reads.word(profile.autoSave.saveDialog.dialogStep)); };
    const auto& menuOpen = profile.autoSave.menuOpen.value;
    // Tested before the menu kinds: a direct save opens no menu, so the controls must be free and
    // no menu task may run.
    if (profile.autoSave.directSave) {
        require(locked == 0 && build == 0 && input == 0 && quiet(), DriverCase::unknownDialogue);
    } else if (const auto* grid = std::get_if<profile::AutoSaveLayout::HackMenu>(&menuOpen)) {
        require(build == 0 && input == 0 && tasksRunning(tasks, grid->task) == 0
                && tasksRunning(tasks, grid->saveTask) == 0,
            DriverCase::unknownMenu);
        // Two states are accepted: controls locked with one dialogue task still showing a result,
        // or controls free with the dialogue gone and no message box.
        const int dialogue = tasksRunning(tasks, grid->saveDialogTask);
        if (locked != 0)
            require(dialogue == 1 && resultShown(), DriverCase::unknownDialogue);
        else
            require(dialogue == 0 && quiet(), DriverCase::unknownMenu);
    } else if (const auto* window = std::get_if<profile::AutoSaveLayout::MenuOpen::WindowId>(&menuOpen)) {
        // Same two states for a start menu with a window. While locked, the input task must be
        // running the dialogue; once free, the window byte must be back at 0xFF.
        if (locked != 0)
            require(build == 0 && input == 1
                    && reads.word(profile.autoSave.saveDialog.startMenuCallback)
                        == profile.autoSave.saveDialog.dialogRunning
                    && resultShown(),
                DriverCase::unknownDialogue);
        else
            require(build == 0 && input == 0 && reads.byte(window->address) == 0xFF && quiet(),
                DriverCase::unknownMenu);
    } else {
        // No other way of opening the menu has a known finished state, so it is refused instead of
        // assumed closed.
        throw FireRedAutoSaveError(DriverCase::unknownMenu);
    }
    prylcore::KeyScript script({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, tailFrames) }, tailFrames);
    // The expectations are collected after the last check, so everything read above guards the
    // eight empty frames.
    return { frameSequence, reads.expectations(), std::move(script) };
}

} // namespace prylfeatures
