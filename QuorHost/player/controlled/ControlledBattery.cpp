/*
 * Commits a battery save of the held game through a single writer. commitBattery checks the save
 * against the guest and its proof, publishes a promise in m_writer with the save in m_writerImage,
 * and hands the work to writeBattery, which writes away from this thread. The two members are set
 * and cleared together, and the outcome, result or exception, reaches both the first caller and
 * those that joined it.
 */
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"

#include "QuorHost/companions/NuzlockeOwner.hpp"

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "QuorHost/support/OffThread.hpp"
#include <QCoro/QCoroFuture>

namespace quorhost {

namespace {

using prylsavecoordinator::ControlledBatteryCommit;
using prylsavecoordinator::ControlledGameplayError;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::requireGameplay;
using prylsavecoordinator::SaveReconciliationError;

} // namespace

QCoro::Task<ControlledBatteryCommit> PlayerControlledGameplay::commitBattery(
    prylruntime::CompletedBatterySave completed, prylruntime::CompletedGameSave proof,
    prylruntime::Reservation reservation, bool requiresReservation)
{
    // A reference to the member, which may change while this coroutine is suspended; it is read
    // only before the first co_await.
    const auto& identity = m_guest;
    // The battery may be read later than the game completed its save, not earlier: with a proof at
    // frame 500, a battery at 520 can pass and one at 480 is refused. The bytes must match in
    // either case.
    requireGameplay(identity && !m_surroundings.saveRunning()
            && completed.sessionGeneration == identity->nativeGeneration()
            && completed.image.romSHA1() == identity->romSHA1()
            && proof.sessionGeneration == identity->nativeGeneration()
            && proof.image.bytes == completed.image.bytes()
            && proof.image.romSHA1 == completed.image.romSHA1()
            && completed.frameSequence >= proof.frameSequence
            && (!requiresReservation
                || (reservation && reservation->isActive()
                    && reservation->generation() == identity->nativeGeneration()
                    && reservation->romID() == identity->romSHA1())),
        GameplayCase::unprovenBattery);

    // One writer: the same save joins the commit in flight, another one waits its turn elsewhere.
    if (m_writer) {
        // The frame counts too: equal bytes completed at another frame are another save, and busy.
        requireGameplay(m_writerImage && m_writerImage->image == completed.image
                && m_writerImage->sessionGeneration == identity->nativeGeneration()
                && m_writerImage->frameSequence == completed.frameSequence,
            GameplayCase::busy);
        // A future of its own, since the first caller resets m_writer while this one may still
        // wait.
        QFuture<ControlledBatteryCommit> running = m_writer->future();
        co_return co_await running;
    }

    QPointer<PlayerControlledGameplay> self(this);
    m_surroundings.setSaving(true);
    const prylcore::Uuid commitID
        = prylsavecoordinator::SaveReconciliationSelection::bytesOf(QUuid::createUuid());
    auto writer = std::make_shared<QPromise<ControlledBatteryCommit>>();
    writer->start();
    // Set before the first co_await, so a call that arrives during the write finds it. The image
    // is copied here because `completed` is moved away below.
    m_writer = writer;
    m_writerImage = completed;
    std::exception_ptr failure;
    std::optional<ControlledBatteryCommit> commit;
    try {
        commit = co_await writeBattery(std::move(completed), commitID);
        writer->addResult(*commit);
    } catch (...) {
        failure = std::current_exception();
        writer->setException(failure);
    }
    // The local `writer` finishes the promise even when this object is gone, so joined callers
    // still get their answer.
    writer->finish();
    if (self) {
        m_writer.reset();
        m_writerImage.reset();
        m_surroundings.setSaving(false);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return *commit;
}

QCoro::Task<ControlledBatteryCommit> PlayerControlledGameplay::writeBattery(
    prylruntime::CompletedBatterySave completed, prylcore::Uuid commitID)
{
    // Fetched before any suspension, so the commit below needs nothing of this object.
    const std::shared_ptr<prylruntime::BatterySaveStore> store = m_surroundings.batteryStore();
    // A nuzlocke run records what its game holds before any save of that game is kept.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_surroundings.nuzlockeOwner()) {
        QPointer<PlayerControlledGameplay> self(this);
        co_await owner->beforeLocalSaveCommit();
        if (!self)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    }
    // The lambda holds copies because it runs on another thread and `completed` is still needed
    // for the result.
    prylruntime::LoadedBatterySave stored
        = co_await offThread([store, completed] { return store->commit(completed); });
    requireGameplay(stored.image == completed.image, GameplayCase::invalidStoredImage);
    co_return ControlledBatteryCommit { std::move(completed), std::move(stored), commitID };
}

} // namespace quorhost
