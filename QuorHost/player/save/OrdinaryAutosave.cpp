/*
 * Carries out one automatic save by driving the game's input under a reservation until the game
 * has written its save. runOrdinaryAutosave prepares the game, steps the driver frame by frame,
 * proves the resulting battery save and stores it. A direct save may leave that loop early and
 * finish in awaitBackgroundWrite while the game runs on. Each failure meets in one path that
 * closes the menu, releases the reservation, stores what was written and tells the scheduler.
 */
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylRuntime/session/StillFrame.hpp"

#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace quorhost {

namespace {

using prylfeatures::FireRedAutoSaveError;
using prylfeatures::GameAutoSaveReason;
using Clock = std::chrono::steady_clock;

// How long the run may hold the game, and how much longer a direct save may write in the background.
constexpr auto reservedLimit = std::chrono::seconds(90);
// Added to the reserved deadline, not to the moment the write goes to the background. A save that
// does so after 20 s may therefore last until 90 + 150 = 240 s after the deadline was taken, 220 s
// more.
constexpr auto backgroundLimit = std::chrono::seconds(150);
constexpr auto backgroundPoll = std::chrono::milliseconds(16);

// The run may no longer go on: the scene, the cartridge, the lifecycle or the hub moved on.
class AutosaveWithdrawn : public std::runtime_error {
public:
    AutosaveWithdrawn()
        : std::runtime_error("The automatic save was withdrawn.")
    {
    }
};

} // namespace

// A background permit stands in for an active scene and outweighs an audio interruption. The
// loaded game, cartridge load, lifecycle and hub must hold in either case.
bool PlayerSaves::mayContinueOrdinaryAutosave(const QUuid& token, std::uint64_t lifecycle) const
{
    const bool background = permitsBackgroundSave();
    const Screen screen = m_surroundings.screen();
    return (m_core.sceneActive || background) && screen.loaded
        && (!screen.audioInterruptionPending || background) && !screen.importerPresented
        && m_core.ownedCartridge && m_core.ownedCartridge->token == token
        && m_core.lifecycleGeneration == lifecycle
        && m_core.companions.saveHub->canStartOrdinaryAutosave(token, m_core.ownedCartridge->romID);
}

// When the player plays on, only the keys are withdrawn; observation, admission and companions
// stay as they are. Otherwise the game is held as a whole.
void PlayerSaves::prepareGameForAutosave(bool playsThrough)
{
    if (!playsThrough) {
        m_surroundings.stopObservation();
        m_surroundings.withholdSaveAdmission();
        m_surroundings.setPaused(true);
    }
    // Playing through, the player's held keys reach the game again once the reservation ends.
    m_surroundings.withdrawKeys(playsThrough);
    if (playsThrough)
        return;
    quietCompanions();
    m_core.companions.worldPresence->holdSampling();
}

// Returns true once the save is proven and no longer pending, even if storing it reported that
// synchronization is outstanding. Every failure ends in false.
QCoro::Task<bool> PlayerSaves::runOrdinaryAutosave(
    GameAutoSaveReason reason, prylfeatures::GameAutoSaveSession observer, QUuid token)
{
    QPointer<PlayerSaves> self(this);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const bool leaving = reason == GameAutoSaveReason::leaving;
    // Playing on needs a game with direct saves, an active scene and no nuzlocke owner, whose
    // preparation changes the party. A leave excludes it from the start.
    const bool playsThrough = !leaving && !m_autoSaveLeaving && !m_surroundings.nuzlockeOwner()
        && m_core.sceneActive && m_core.ownedCartridge
        && prylfeatures::GameAutoSaveSession::usesDirectSave(m_core.ownedCartridge->romID);
    m_autoSavePlaysThrough = playsThrough;
    // Repeated after waits, because the object, cartridge or lifecycle may have changed while the
    // coroutine was suspended. `self` is tested first, as the rest reads members.
    const auto check = [&] {
        if (!self || !mayContinueOrdinaryAutosave(token, lifecycle))
            throw AutosaveWithdrawn();
    };

    // Both outlive the try block: C++ allows no co_await inside a handler, so cleanup happens
    // after it and still needs the driver to close an open menu.
    std::exception_ptr failure;
    std::optional<prylfeatures::FireRedAutoSaveDriver> driver;
    try {
        prepareGameForAutosave(playsThrough);
        m_surroundings.setSaveStatus(QStringLiteral("Saving your game…"));
        check();
        if (!playsThrough) {
            co_await m_core.session->cancelScriptAndReleaseKeys();
            if (!self)
                throw AutosaveWithdrawn();
            co_await m_core.session->pause();
            check();
        }
        const auto identity = co_await m_core.session->cartridgeIdentity();
        check();
        const auto reservation = co_await m_core.session->reserveInput(identity.generation, identity.romSHA1);
        if (!self) {
            // The failure path returns at once when the object is gone, so the reservation has to
            // be given up here.
            reservation->cancel();
            throw AutosaveWithdrawn();
        }
        // Kept as a member so that closeMenuLeftOpen and the failure path can find it.
        m_autoSaveReservation = reservation;
        // A nuzlocke run settles its held events and moves its dead out of the party before the game saves.
        if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_surroundings.nuzlockeOwner()) {
            co_await owner->prepareSave(reservation);
            check();
        }
        auto frame = co_await m_core.session->captureReservedMemory(reservation);
        check();
        const std::uint64_t startSequence = frame.frameSequence;
        // The frame that asked for the save has passed by now, so the world is judged again on
        // memory captured under the reservation.
        const auto observation = observer.revalidateReserved(
            frame.memory, frame.generation, frame.romID, frame.frameSequence, std::nullopt);
        if (!observation)
            throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
        const auto saves = co_await m_core.companions.saveHub->observeOrdinaryAutosave(
            token, identity.romSHA1, identity.generation);
        check();
        // Separates this run's direct save from earlier ones. If the last request was 4, only 5 or
        // higher counts; with no earlier state the baseline is 0.
        const auto baseline = m_core.session->directSaveState();
        const std::uint64_t baselineRequest = baseline ? baseline->request : 0;
        driver.emplace(*observation, startSequence);
        const auto deadline = Clock::now() + reservedLimit;

        // Steps under the reservation until the game wrote its save or a direct save writes on its own.
        std::optional<std::uint64_t> backgroundRequest;
        while (true) {
            // Three bounds end a run that makes no headway: a lost reservation, elapsed time and
            // the number of frames since the start.
            if (!reservation->isActive() || Clock::now() >= deadline
                || frame.frameSequence - startSequence > prylfeatures::FireRedAutoSaveDriver::maximumFrames)
                throw FireRedAutoSaveError(FireRedAutoSaveError::Case::deadline);
            // A battery save the game wrote ends the stepping: it is proven or the run fails.
            if (m_core.session->pendingBatterySave())
                break;
            const auto action
                = driver->next(frame.memory, frame.generation, frame.romID, frame.frameSequence);
            std::optional<prylruntime::GuardedInputBatch> batch;
            if (const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&action)) {
                batch.emplace(input->expectedFrameSequence, input->expectations, input->script);
            } else {
                const auto evidence = m_core.session->directSaveState();
                if (evidence && evidence->request > baselineRequest) {
                    // Reached only with no battery save seen this round, so a request that has
                    // ended is treated as failed.
                    if (evidence->ended())
                        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
                    // A leaving player needs the finished save, so the stepping then goes on until
                    // the battery save appears.
                    if (!leaving && evidence->writingInBackground() && !m_autoSaveLeaving) {
                        backgroundRequest = evidence->request;
                        break;
                    }
                }
                // With no input to send, the game still has to advance, under the expectations
                // taken at the start.
                batch = prylruntime::stillFrame(frame, observation->ramExpectations);
            }
            // A completed save waiting for its acknowledgement runs no frame; the next round proves it.
            frame = co_await advanceOrSeePendingSave(*m_core.session, *batch, reservation);
            check();
        }

        // Remembers whether the reservation is still held, so that it is not released a second
        // time below.
        bool reserved = true;
        if (backgroundRequest) {
            co_await m_core.session->releaseInputReservation(reservation);
            if (!self)
                throw AutosaveWithdrawn();
            // Cleared so the failure path does not release it again. The flag after it lets
            // observeOrdinaryAutosave follow frames once more if the player plays on.
            m_autoSaveReservation.reset();
            m_autoSaveBackgroundWrite = true;
            reserved = false;
            if (playsThrough) {
                m_surroundings.handKeysBack();
            } else {
                co_await m_surroundings.reconcilePlayback();
            }
            co_await awaitBackgroundWrite(token, *backgroundRequest, deadline + backgroundLimit);
        }

        const auto battery = m_core.session->pendingBatterySave();
        const auto completion = saves->latestCompletion();
        // The counter must be exactly one above that of the start: from 12, only 13 proves this
        // run's save. A mismatch fails the run, though the failure path still tries to store what
        // was written.
        if (!battery
            || !provesDrivenSave(completion, *battery, identity.generation, startSequence,
                observation->sample.saveCounter + 1u))
            throw std::runtime_error("The game's save does not match the save it was seen to complete.");
        if (reserved)
            co_await m_core.session->releaseInputReservation(reservation);
        if (!self)
            throw AutosaveWithdrawn();
        m_autoSaveReservation.reset();
        m_autoSaveBackgroundWrite = playsThrough;
        // After a background write the keys were already handed back above.
        if (reserved && playsThrough) {
            m_surroundings.handKeysBack();
        }
        const bool persisted = co_await persistPendingSave(playsThrough);
        if (!self)
            throw AutosaveWithdrawn();
        if (m_core.session->pendingBatterySave())
            throw std::runtime_error("The game's save is still waiting to be stored.");
        // The save that holds a private edit is the one its synchronisation must show.
        m_surroundings.noteCompletedSave(token, completion->image);
        const auto sample = observer.completionSample(
            frame.memory, frame.generation, frame.romID, frame.frameSequence, uptime());
        // Without a sample the scheduler cannot be told now; the flag has the next suitable
        // observed sample do it.
        if (sample)
            m_autoSaveScheduler.completed(sample->savedAs(completion->image.generation), uptime());
        else
            m_autoSaveCompleted = true;
        // A ferry departure preparing its source waits for exactly this save.
        if (auto* source = m_core.companions.ferry->ferrySource(); source && persisted)
            source->recordNativeProof(*completion);
        if (!persisted)
            m_surroundings.setSaveStatus(
                QStringLiteral("Saved on this computer · server synchronization pending"));
        // Tells runAutosaveTask to hand the keys back instead of reconciling playback.
        m_autoSavePlayedThrough = persisted && playsThrough;
    } catch (const std::exception&) {
        // Every failure gives the game back the same way; what failed is not the player's concern.
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    if (!self)
        co_return false;
    logShownFailure(saveLog(), autosaveRetryText, failure);
    // Stops observeOrdinaryAutosave from following frames while the cleanup runs.
    m_autoSaveBackgroundWrite = false;
    // Done before the cancellation below, because closing the menu reuses the reservation while it
    // is still active.
    if (driver)
        co_await closeMenuLeftOpen(*driver, token);
    if (!self)
        co_return false;
    if (m_autoSaveReservation)
        m_autoSaveReservation->cancel();
    try {
        co_await m_core.session->pause();
    } catch (const std::exception&) {
        // The caller reconciles playback afterwards.
    }
    if (!self)
        co_return false;
    // Taken out of the member before the wait, so no other code can release it meanwhile. It may
    // be empty already if closing the menu gave it up.
    if (const auto reservation = std::exchange(m_autoSaveReservation, nullptr)) {
        try {
            co_await m_core.session->releaseInputReservation(reservation);
        } catch (const std::exception&) {
            // Cancelled above: the session lets go of it either way.
        }
    }
    if (!self)
        co_return false;
    // A save the game did write is still stored.
    co_await persistPendingSave(false);
    if (!self)
        co_return false;
    // Answers the attemptStarted call made when the run was launched.
    m_autoSaveScheduler.attemptFailed();
    m_surroundings.setSaveStatus(QString::fromUtf8(autosaveRetryText));
    co_return false;
}

// Returns when a battery save is pending and throws in every other ending: withdrawal, deadline or
// a request that ended without one.
QCoro::Task<> PlayerSaves::awaitBackgroundWrite(
    QUuid token, std::uint64_t request, std::chrono::steady_clock::time_point deadline)
{
    QPointer<PlayerSaves> self(this);
    while (true) {
        if (!self || !(m_core.sceneActive || permitsBackgroundSave()) || !m_surroundings.screen().loaded
            || !m_core.ownedCartridge || m_core.ownedCartridge->token != token)
            throw AutosaveWithdrawn();
        if (Clock::now() >= deadline)
            throw FireRedAutoSaveError(FireRedAutoSaveError::Case::deadline);
        // Looked at before the request's end, so a write that has ended and left its save counts
        // as success.
        if (m_core.session->pendingBatterySave())
            co_return;
        const auto evidence = m_core.session->directSaveState();
        if (evidence && evidence->request == request && evidence->ended())
            throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
        QTimer wait;
        wait.setTimerType(Qt::PreciseTimer);
        wait.setSingleShot(true);
        wait.start(backgroundPoll);
        // Hands control back to the event loop, so the game and its observers run between two
        // looks.
        co_await wait;
    }
}

} // namespace quorhost
