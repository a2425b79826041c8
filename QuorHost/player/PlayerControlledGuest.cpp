/*
 * Takes control of the loaded game for a trade delivery and plays it from the title screen through
 * its continue by scripted input. prepareControlledGuest claims the game in
 * m_controlledNativeIdentity, quiets it and confirms its cartridge. continueControlledGuest then
 * waits for a first frame, reserves the input and alternates between asking the driver for a step
 * and running it. The model can be destroyed or move on during a wait, so its existence, identity
 * and lifecycle are checked again between steps.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/PlayerStartChecks.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include <QCoro/QCoroTimer>

#include <chrono>

namespace quorhost {

namespace {

using prylsavecoordinator::ControlledGameplayError;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::requireGameplay;

// The whole continue from the title screen.
constexpr std::chrono::seconds continueBudget { 45 };

} // namespace

void PlayerModel::requireControlledGuest(
    const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t lifecycle) const
{
    // A caller passes the generation it started under: if that was 7 and playback has since been
    // reconciled to 8, the work stops here as retired.
    requireGameplay(m_core.lifecycleGeneration == lifecycle && m_controlledNativeIdentity == identity
            && m_core.sceneActive
            && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online,
        GameplayCase::retired);
}

QCoro::Task<> PlayerModel::prepareControlledGuest(pryltrade::TradeDeliveryIdentity identity)
{
    QPointer<PlayerModel> self(this);
    const QUuid token = prylsavecoordinator::SaveReconciliationSelection::tokenOf(identity.cartridgeToken());
    // The claim needs a quiet game: no commit running, no save pending and no other controlled
    // identity. The owned cartridge must also match by load token, so the same ROM loaded again
    // does not pass for the one named in the identity.
    requireGameplay(m_core.sceneActive && m_loaded && !m_busy && !m_showingLibrary && !m_importerPresented
            && !m_audioInterruptionPending
            && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online
            && !m_saves->commitRunning() && !m_controlledWriter && !m_controlledNativeIdentity
            && !m_core.session->pendingCompletedSave() && !m_core.session->pendingBatterySave()
            && m_core.ownedCartridge && m_core.ownedCartridge->token == token
            && m_core.ownedCartridge->romID == identity.romSHA1(),
        GameplayCase::retired);

    // Set before the first wait, so a second call made meanwhile finds the game already claimed.
    m_controlledNativeIdentity = identity;
    closeSaveAdmission(false);
    // Read after closing save admission, which advances the generation. A value taken earlier
    // would be outdated and make the next check fail.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    m_core.companions.worldPresence->holdSampling();

    // The local pointer keeps the session alive across the waits even if the model goes away.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    co_await session->cancelScriptAndReleaseKeys();
    const prylruntime::EmulatorCartridgeIdentity running = co_await session->cartridgeIdentity();
    // Must come before requireControlledGuest, which reads the model's members.
    requireGameplay(self != nullptr, GameplayCase::retired);
    requireControlledGuest(identity, lifecycle);
    requireGameplay(
        running.generation == identity.nativeGeneration() && running.romSHA1 == identity.romSHA1(),
        GameplayCase::retired);

    co_await session->resume();
    requireGameplay(self != nullptr, GameplayCase::retired);
    co_await continueControlledGuest(identity, lifecycle, std::nullopt);
    requireGameplay(self != nullptr, GameplayCase::retired);
    requireControlledGuest(identity, lifecycle);
}

QCoro::Task<> PlayerModel::continueControlledGuest(pryltrade::TradeDeliveryIdentity identity,
    std::uint64_t lifecycle, std::optional<std::uint32_t> saveCounter)
{
    QPointer<PlayerModel> self(this);
    const auto check = [&] {
        requireGameplay(self != nullptr, GameplayCase::retired);
        requireControlledGuest(identity, lifecycle);
    };
    check();
    // Without a counter from the caller, the save hub's expected one is used. If the hub is gone
    // or has none, the continue fails before any input is sent.
    if (!saveCounter)
        if (const auto hub = m_saveTrade.lock())
            saveCounter = hub->controlledExpectedCounter();
    requireGameplay(saveCounter.has_value(), GameplayCase::invalidSaveProof);
    // One deadline covers both the wait for a frame and the scripted input: 10 seconds spent
    // waiting leave 35 for the script.
    const auto deadline = std::chrono::steady_clock::now() + continueBudget;
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;

    // The guest must be running before a key is scripted into it.
    for (;;) {
        const prylruntime::EmulatorCartridgeIdentity running = co_await session->cartridgeIdentity();
        check();
        requireGameplay(
            running.generation == identity.nativeGeneration() && running.romSHA1 == identity.romSHA1(),
            GameplayCase::changedIdentity);
        if (running.lastFrameSequence)
            break;
        requireGameplay(std::chrono::steady_clock::now() < deadline, GameplayCase::deadline);
        co_await QCoro::sleepFor(firstFramePoll);
        check();
    }

    // Taken outside the try block: if reserving fails, there is no reservation to cancel or
    // release, and the error goes straight to the caller.
    const prylruntime::Reservation reservation
        = co_await session->reserveInput(identity.nativeGeneration(), identity.romSHA1());
    std::exception_ptr failure;
    try {
        if (self)
            m_controlledBootstrapReservation = reservation;
        check();
        prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
        check();
        prylfeatures::FireRedContinueDriver driver(identity, snapshot.frameSequence, *saveCounter);
        for (;;) {
            check();
            requireGameplay(reservation->isActive() && std::chrono::steady_clock::now() < deadline,
                GameplayCase::deadline);
            const prylfeatures::FireRedContinueAction action = driver.next(
                snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence, identity);
            const auto* input = std::get_if<prylfeatures::FireRedContinueInput>(&action);
            // Any action other than input ends the script. Success releases the reservation but
            // does not pause the game, unlike the failure path.
            if (!input) {
                co_await session->releaseInputReservation(reservation);
                if (self)
                    m_controlledBootstrapReservation.reset();
                // If this throws, the cleanup below still runs; an error from its second release
                // is ignored and the game is paused.
                check();
                co_return;
            }
            const std::uint64_t before = snapshot.frameSequence;
            const std::uint32_t frames = input->script.totalFrames();
            snapshot = co_await session->advanceReservedInput(batchOf(*input), reservation);
            check();
            // The batch must have run in full and nothing else may have advanced the game: from
            // frame 1200, a 16-frame script has to end at exactly 1216. The driver's next decision
            // relies on that snapshot.
            requireGameplay(snapshot.frameSequence == before + frames, GameplayCase::partialBatch);
        }
    } catch (...) {
        // A catch handler cannot contain co_await, so the exception is kept and the cleanup that
        // has to wait follows outside it.
        failure = std::current_exception();
    }
    // A failed continue leaves no reservation behind and the guest paused. The session keeps a cancelled
    // reservation until it is released, so it is released as well.
    reservation->cancel();
    if (self)
        m_controlledBootstrapReservation.reset();
    try {
        co_await session->releaseInputReservation(reservation);
    } catch (const std::exception&) {
        // Already let go of: the first failure is the one reported.
    }
    try {
        co_await session->pause();
    } catch (const std::exception&) {
        // The first failure is the one reported.
    }
    std::rethrow_exception(failure);
}

} // namespace quorhost
