/*
 * Drives the reserved, paused game one guarded input batch at a time until a battery save appears,
 * then checks that save and keeps it. Each turn of drive() judges the latest snapshot, asks
 * nextBatch() for input and replaces the snapshot with the one the batch returns. A continued save
 * moves from the continue driver to the planner, a new game from the introduction to the
 * first-save driver, and both end in still frames while the save is awaited. complete() then fills
 * m_pending and m_pendingBattery, which sealing needs.
 */
#include "QuorHost/ferry/QuorFerryNativeBoot.hpp"
#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/session/StillFrame.hpp"

#include <QCoro/QCoroTimer>
#include <QUuid>

#include <algorithm>
#include <array>

namespace quorhost {

namespace {

using prylferry::FerryError;

// Frames a boot may use, counted from its first snapshot: when that is frame 120, frame 40,119 is
// accepted and 40,120 refused. It bounds emulated frames, while the deadline in guard() bounds
// elapsed time.
constexpr std::uint64_t frameWindow = 40'000;

// Where a game keeps its main callback, and the two callbacks at which a new game's trainer is written.
struct NamedCallbacks {
    std::uint32_t address;
    std::array<std::uint32_t, 2> values;
};
constexpr NamedCallbacks fireRedNamedCallbacks { 0x030030F4, { 0x0809D9E1, 0x0809FB71 } };
constexpr NamedCallbacks emeraldNamedCallbacks { 0x030022C4, { 0x080E2E05, 0x080E4F59 } };

// A fresh random token naming this boot's cartridge to the continue driver.
prylcore::Uuid newCartridgeToken()
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    prylcore::Uuid token {};
    std::copy(bytes.begin(), bytes.end(), token.begin());
    return token;
}

std::vector<std::uint8_t> littleEndian(std::uint32_t value)
{
    // Low byte first whatever the host's own order: 0x11223344 becomes 44 33 22 11.
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

} // namespace

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::drive(std::shared_ptr<Boot> run)
{
    // successor() supplies a candidate and fresh() a trainer, never both. With neither, no driver
    // is set up and nextBatch() throws.
    if (run->candidate) {
        run->lineage = prylfeatures::lineageText(littleEndian(run->candidate->lineage));
        run->identity
            = pryltrade::TradeDeliveryIdentity(m_romSHA1, run->lineage, newCartridgeToken(), run->generation);
        run->continueDriver.emplace(*run->identity, run->firstFrame, run->candidate->generation);
    } else if (run->trainer) {
        run->intro.emplace(
            m_romSHA1, run->generation, run->firstFrame, run->trainer->name, run->trainer->identity.gender());
    }

    while (true) {
        guard(*run);
        // Refers into run->snapshot, which the end of the turn overwrites, so it must not be read
        // after that as if it were the old frame.
        const prylruntime::ReservedEmulatorSnapshot& snapshot = *run->snapshot;
        m_diagnostic["step"] = "native-input";
        m_diagnostic["frame"] = std::to_string(snapshot.frameSequence);
        // The frame numbers are unsigned: the test against firstFrame comes before the subtraction
        // so that an earlier frame cannot wrap round to a huge distance.
        if (!m_reservation || !m_reservation->isActive() || snapshot.generation != run->generation
            || snapshot.romID != m_romSHA1 || snapshot.frameSequence < run->firstFrame
            || snapshot.frameSequence - run->firstFrame >= frameWindow)
            throw FerryError(FerryError::Case::scopeChanged);
        // Looked at before input is chosen, so a save that appeared during the last batch is not
        // followed by more keys.
        if (const auto battery = m_session->pendingBatterySave())
            co_return co_await complete(run, *battery);
        co_await armTrainerWhenNamed(run);

        std::optional<prylruntime::GuardedInputBatch> batch = nextBatch(*run);
        if (!batch)
            continue;
        // Read before the batch is moved into the call below; nextBatch() guards its still frames
        // with these expectations.
        run->previousGuards = batch->expectations();
        // A save the game finished during the batch holds it: the next turn looks at that save.
        run->snapshot = co_await advanceOrSeePendingSave(*m_session, std::move(*batch), m_reservation);
        // A zero sleep goes back to the event loop, which lets an invalidate() run between two
        // batches.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

QCoro::Task<> QuorFerryNativeDestination::armTrainerWhenNamed(std::shared_ptr<Boot> run)
{
    if (!run->trainer || run->armed)
        co_return;
    // Hoenn alone takes the Emerald entry; Kanto and Johto share the FireRed one. There, the word
    // at 0x030030F4 must read 0x0809D9E1 or 0x0809FB71; with any other value the write waits for a
    // later turn.
    const auto& callbacks
        = m_region == prylferry::FerryRegion::hoenn ? emeraldNamedCallbacks : fireRedNamedCallbacks;
    const std::uint32_t callback = run->snapshot->memory.read32(callbacks.address);
    if (callback != callbacks.values[0] && callback != callbacks.values[1])
        co_return;
    co_await m_session->armTrainerIdentity(run->trainer->identity, m_reservation);
    // Set once the session has taken the identity, so later turns return at the top and do not arm
    // it twice.
    run->armed = true;
}

std::optional<prylruntime::GuardedInputBatch> QuorFerryNativeDestination::nextBatch(Boot& run)
{
    const prylruntime::ReservedEmulatorSnapshot& snapshot = *run.snapshot;
    // Nothing clears this flag, so the drivers are not asked again: still frames follow until a
    // battery save shows up or a check ends the boot.
    if (run.waitingForEvidence)
        return prylruntime::stillFrame(snapshot, run.previousGuards);
    if (run.continueDriver && run.identity) {
        const auto action = run.continueDriver->next(
            snapshot.memory, run.generation, snapshot.romID, snapshot.frameSequence, *run.identity);
        if (const auto* input = std::get_if<prylfeatures::FireRedContinueInput>(&action))
            return batchOf(*input);
        // In the overworld: the continued game is now made to save by itself.
        run.continueDriver.reset();
        // Starts from the candidate's lineage and generation; complete() later expects that
        // generation raised by one.
        run.planner.emplace(*run.reader, run.generation, snapshot.romID, run.lineage,
            run.candidate->generation, snapshot.frameSequence, std::nullopt);
        return std::nullopt;
    }
    if (run.intro) {
        const auto action
            = run.intro->next(snapshot.memory, run.generation, snapshot.romID, snapshot.frameSequence);
        if (const auto* input = std::get_if<prylfeatures::FireRedContinueInput>(&action))
            return batchOf(*input);
        // The introduction is over: the new game is made to save for the first time.
        run.firstSaveObservation = std::get<prylfeatures::GameAutoSaveObservation>(action);
        run.intro.reset();
        // The observation is kept after this, because its RAM expectations guard the first still
        // frame once the save is under way.
        run.firstSave.emplace(*run.firstSaveObservation, snapshot.frameSequence);
        return std::nullopt;
    }
    std::optional<prylfeatures::FireRedAutoSaveAction> action;
    if (run.firstSave)
        action = run.firstSave->next(snapshot.memory, run.generation, snapshot.romID, snapshot.frameSequence);
    else if (run.planner)
        action = run.planner->next(snapshot.memory, run.generation, snapshot.romID, snapshot.frameSequence);
    else
        throw FerryError(FerryError::Case::scopeChanged);
    if (const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&*action))
        return batchOf(*input);
    // The game was told to save: from now on single still frames, guarded by what the drive last read.
    run.waitingForEvidence = true;
    // drive() then stores this batch's expectations as previousGuards, which guard the still
    // frames that follow.
    return prylruntime::stillFrame(
        snapshot, run.firstSaveObservation ? run.firstSaveObservation->ramExpectations : run.previousGuards);
}

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::complete(
    std::shared_ptr<Boot> run, prylruntime::CompletedBatterySave battery)
{
    // Two views of the save must agree: the completion seen by the observation and the battery
    // image caught by the session. A candidate of generation 7 needs a completion of generation 8
    // whose previous digest is the candidate's; a new game needs generation 1 and no previous
    // digest.
    const std::optional<prylruntime::CompletedGameSave> completion = run->observation->latestCompletion();
    // A continued game's save follows the candidate; a new game's save is its very first.
    const bool follows = completion
        && (run->candidate ? completion->image.generation == run->candidate->generation + 1
                    && completion->previousDigest == run->candidate->digest
                           : completion->image.generation == 1 && !completion->previousDigest);
    // !follows must stay first: it is true for an empty completion and so keeps the later tests
    // from dereferencing one.
    if (!follows || completion->sessionGeneration != run->generation
        || completion->frameSequence <= run->firstFrame || completion->frameSequence > battery.frameSequence
        || completion->image.bytes != battery.image.bytes())
        throw FerryError(FerryError::Case::invalidResponse);
    // Done before anything is kept, and while m_reservation, which the status query needs, is
    // still set.
    if (run->trainer)
        co_await confirmTrainer(run, completion->image);

    m_pending = *completion;
    m_pendingBattery = battery;
    co_await m_session->pause();
    run->observation->cancel();
    // Forgotten, not cancelled: the cartridge stays held until its seal, and close() unloads it.
    m_reservation = nullptr;
    run->permit->revoke();
    m_active = false;
    co_return *completion;
}

QCoro::Task<> QuorFerryNativeDestination::confirmTrainer(
    std::shared_ptr<Boot> run, prylruntime::ValidatedSaveImage save)
{
    const prylruntime::TrainerIdentityInitializationStatus status
        = co_await m_session->trainerIdentityStatus(m_reservation);
    const prylruntime::CanonicalTrainerIdentity& identity = run->trainer->identity;
    // The layout fresh() read from the source save. Byte 9 is not compared, as it was not taken
    // from there either.
    const std::vector<std::uint8_t> saved = save.logicalPayload(0, 0, 14);
    const bool holds = std::equal(identity.nativeName().begin(), identity.nativeName().end(), saved.begin())
        && saved[8] == identity.gender()
        && std::equal(identity.trainerID().begin(), identity.trainerID().end(), saved.begin() + 10);
    if (status.phase != prylruntime::TrainerIdentityInitializationStatus::Phase::completed
        || status.writtenBytes != 4 || !holds)
        throw prylruntime::TrainerIdentityError(prylruntime::TrainerIdentityError::Case::invalidIdentity);
}

} // namespace quorhost
