/*
 * Writes a controlled game's battery save to the local store, one write at a time.
 * commitControlledBattery checks the save against the controlled identity, its proof and, if
 * required, the input reservation. It then joins an identical write in progress or starts one
 * through writeControlledBattery and shares the outcome by a promise. m_controlledWriter and
 * m_controlledWriterImage are set together before the write and cleared together after it, whether
 * it succeeded or failed.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "QuorHost/support/OffThread.hpp"

namespace quorhost {

namespace {

using prylsavecoordinator::ControlledBatteryCommit;
using prylsavecoordinator::ControlledGameplayError;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::requireGameplay;
using prylsavecoordinator::SaveReconciliationError;

} // namespace

QCoro::Task<ControlledBatteryCommit> PlayerModel::commitControlledBattery(
    prylruntime::CompletedBatterySave completed, prylruntime::CompletedGameSave proof,
    prylruntime::Reservation reservation, bool requiresReservation)
{
    const auto& identity = m_controlledNativeIdentity;
    // The save and its proof must carry the same bytes, ROM and generation, and the proof may not
    // come from a later frame: a save at frame 500 passes with a proof from 480 but not from 510.
    // A null reservation is accepted only when none is required.
    requireGameplay(identity && !m_saves->commitRunning()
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
    if (m_controlledWriter) {
        // The frame sequence counts as well as the image, so equal bytes completed at another
        // frame are a different save and are refused as busy.
        requireGameplay(m_controlledWriterImage && m_controlledWriterImage->image == completed.image
                && m_controlledWriterImage->sessionGeneration == identity->nativeGeneration()
                && m_controlledWriterImage->frameSequence == completed.frameSequence,
            GameplayCase::busy);
        QFuture<ControlledBatteryCommit> running = m_controlledWriter->future();
        co_return co_await running;
    }

    QPointer<PlayerModel> self(this);
    publish(m_saving, true, &PlayerModel::savingChanged);
    // Made once per write, so callers that join it receive the same commit id.
    const prylcore::Uuid commitID
        = prylsavecoordinator::SaveReconciliationSelection::bytesOf(QUuid::createUuid());
    // This coroutine shares ownership of the promise, so callers that joined still get their
    // outcome if the model is destroyed during the write.
    auto writer = std::make_shared<QPromise<ControlledBatteryCommit>>();
    writer->start();
    m_controlledWriter = writer;
    m_controlledWriterImage = completed;
    std::exception_ptr failure;
    std::optional<ControlledBatteryCommit> commit;
    try {
        commit = co_await writeControlledBattery(std::move(completed), commitID);
        writer->addResult(*commit);
    } catch (...) {
        // The exception is kept for later so that finishing the promise and clearing the writer
        // happen on both paths; joined callers receive the same failure.
        failure = std::current_exception();
        writer->setException(failure);
    }
    writer->finish();
    if (self) {
        m_controlledWriter.reset();
        m_controlledWriterImage.reset();
        publish(m_saving, false, &PlayerModel::savingChanged);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return *commit;
}

QCoro::Task<ControlledBatteryCommit> PlayerModel::writeControlledBattery(
    prylruntime::CompletedBatterySave completed, prylcore::Uuid commitID)
{
    // A copy of the pointer keeps the store alive on the worker thread, whatever happens to the
    // model meanwhile.
    const std::shared_ptr<prylruntime::BatterySaveStore> store = m_batterySaveStore;
    // A nuzlocke run records what its game holds before any save of that game is kept.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_nuzlocke->owner()) {
        QPointer<PlayerModel> self(this);
        co_await owner->beforeLocalSaveCommit();
        // Stops before the store is touched, so a model that went away during the wait commits
        // nothing.
        if (!self)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    }
    prylruntime::LoadedBatterySave stored
        = co_await offThread([store, completed] { return store->commit(completed); });
    // The store's returned image is compared with the one handed in, and a difference fails the
    // commit rather than being reported as saved.
    requireGameplay(stored.image == completed.image, GameplayCase::invalidStoredImage);
    co_return ControlledBatteryCommit { std::move(completed), std::move(stored), commitID };
}

} // namespace quorhost
