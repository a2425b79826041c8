/*
 * Runs the scripted in-game save of a held game and stores the battery save it produces. Each pass
 * of driveSave looks for a finished battery through persistPending, then advances one batch: the
 * save driver's inputs first and, once the driver waits for evidence, neutral frames. The lease's
 * boundary carries the latest snapshot between batches and gives the frame count. The handoff
 * receives the watch, the pending battery and the commit as they appear, before later checks can
 * throw.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"

#include <algorithm>
#include <exception>
#include <variant>

namespace prylsavecoordinator {
namespace {

// Tells the save just committed from a newer one: the same image from another frame or over
// another previous digest does not count as the same save.
bool sameBatterySave(
    const prylruntime::CompletedBatterySave& one, const prylruntime::CompletedBatterySave& other)
{
    return one.sessionGeneration == other.sessionGeneration && one.frameSequence == other.frameSequence
        && one.image == other.image && one.previousDigest == other.previousDigest;
}

// A snapshot of the held cartridge: the watched generation, the held ROM, a running frame.
bool heldSnapshot(const prylruntime::ReservedEmulatorSnapshot& snapshot, std::uint64_t generation,
    const pryltrade::TradeDeliveryIdentity& identity)
{
    return snapshot.generation == generation && snapshot.romID == identity.romSHA1()
        && snapshot.frameSequence != 0;
}

} // namespace

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::driveSave(Lease lease,
    prylfeatures::GameTradeObservation observation, std::optional<pryltrade::TradeDeliveryPlan> plan,
    std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    owns(lease, revision);
    const auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    const auto watch = co_await m_ports.beginSaveObservation(identity, permit);
    // Handed over before the ownership check, so the handoff already has the watch and permit
    // should that check throw.
    recovery->observe(watch, permit);
    owns(lease, revision);
    if (watch->generation() != identity.nativeGeneration() || watch->romID() != identity.romSHA1()) {
        recovery->finishObservation();
        throw ControlledGameplayError(GameplayCase::changedIdentity);
    }
    const auto generation = watch->generation();
    m_worker.beginSave(observation, lease->boundary, plan);
    owns(lease, revision);
    transition(State::saving, revision);

    const double start = m_ports.now();
    const std::uint64_t startFrame = lease->boundary.frameSequence;
    bool awaitingEvidence = false;
    for (;;) {
        const std::uint64_t elapsed = lease->boundary.frameSequence - startFrame;
        // Elapsed frames may equal the limit, while the clock must stay below its own. A save
        // finished on the last allowed frame is thus still collected by persistPending before the
        // evidence branch gives up.
        requireGameplay(elapsed <= saveFrameLimit, GameplayCase::deadline);
        checkRevision(revision);
        requireGameplay(m_ports.now() < start + saveLimitSeconds, GameplayCase::deadline);
        checkRevision(revision);
        owns(lease, revision);
        if (auto completion = co_await persistPending(lease, recovery, revision)) {
            recovery->finishObservation();
            transition(State::complete, revision);
            co_return std::move(*completion);
        }

        std::optional<prylruntime::GuardedInputBatch> batch;
        if (awaitingEvidence) {
            const auto remaining = saveFrameLimit - elapsed;
            requireGameplay(remaining != 0, GameplayCase::deadline);
            transition(State::awaitingBattery, revision);
            // If 50 frames remain and the batch limit were 30, this would run 30, then 20, and the
            // pass after that would end with the deadline unless a battery had appeared.
            batch = neutral(
                *lease, static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, neutralBatchLimit)));
        } else {
            auto action = m_worker.next(lease->boundary, identity);
            owns(lease, revision);
            if (std::holds_alternative<prylfeatures::AwaitCompletionEvidence>(action)) {
                awaitingEvidence = true;
                // Goes back to the top so the limits and the pending battery are checked before
                // the first neutral batch. The driver is not stepped again after this.
                continue;
            }
            auto& input = std::get<prylfeatures::FireRedAutoSaveInput>(action);
            batch.emplace(
                input.expectedFrameSequence, std::move(input.expectations), std::move(input.script));
        }

        // The start frame and length are read before advance, because the batch is moved into it
        // and the boundary is replaced by its result.
        const std::uint64_t from = lease->boundary.frameSequence;
        const std::uint32_t frames = batch->script().totalFrames();
        // The failure is stored because co_await is not allowed inside a catch handler, and the
        // recovery below has to await.
        std::exception_ptr deferred;
        try {
            auto after = co_await m_ports.advance(std::move(*batch), lease->reservation);
            if (!heldSnapshot(after, generation, identity))
                throw ControlledGameplayError(GameplayCase::changedIdentity);
            // Stored before the count is checked: from frame 1000 with a 60-frame batch, a stop at
            // 1040 becomes the boundary and still raises partialBatch.
            lease->boundary = std::move(after);
            requireGameplay(lease->boundary.frameSequence == from + frames, GameplayCase::partialBatch);
        } catch (...) {
            deferred = std::current_exception();
        }
        if (!deferred) {
            owns(lease, revision);
            lease->channel->drain();
            continue;
        }

        // A batch that failed may still have let the game finish its save: the save then counts when
        // the game stands where that batch could have left it.
        auto completion = co_await persistPending(lease, recovery, revision);
        // With no finished save the batch's own error goes out; an error from persistPending
        // itself takes its place.
        if (!completion)
            std::rethrow_exception(deferred);
        owns(lease, revision);
        auto fresh = co_await m_ports.capture(lease->reservation);
        owns(lease, revision);
        requireGameplay(heldSnapshot(fresh, generation, identity), GameplayCase::changedIdentity);
        // For a batch of 60 frames from 1000 and a battery completed at 1030, a capture at 1030 to
        // 1060 is accepted, and 1029 or 1061 is refused.
        requireGameplay(fresh.frameSequence >= completion->battery.completed.frameSequence
                && fresh.frameSequence >= from && fresh.frameSequence <= from + frames,
            GameplayCase::changedBoundary);
        lease->boundary = std::move(fresh);
        recovery->finishObservation();
        transition(State::complete, revision);
        co_return std::move(*completion);
    }
}

QCoro::Task<std::optional<ControlledSaveCompletion>> ControlledTradeGameplay::persistPending(
    Lease lease, std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    const auto proof = validProof(recovery->latestProof(), *lease, *recovery);
    const auto pending = m_ports.pendingBattery();
    if (!pending) {
        owns(lease, revision);
        co_return std::nullopt;
    }
    requireGameplay(pending->sessionGeneration == identity.nativeGeneration()
            && pending->image.romSHA1() == identity.romSHA1(),
        GameplayCase::changedIdentity);
    // Retained before the proof is required, so a battery that cannot be proven still stays with
    // the handoff.
    recovery->retain(*pending);
    requireGameplay(proof.has_value(), GameplayCase::unprovenBattery);
    // With a proof at frame 500, a battery from 499 is refused, and one from 500 or later passes
    // only with identical bytes.
    requireGameplay(
        pending->frameSequence >= proof->frameSequence && pending->image.bytes() == proof->image.bytes,
        GameplayCase::unprovenBattery);

    owns(lease, revision);
    auto commit = co_await m_ports.commitBattery(*pending, *proof, lease->reservation);
    requireGameplay(commit.completed.sessionGeneration == pending->sessionGeneration
            && commit.completed.frameSequence == pending->frameSequence
            && commit.completed.image == pending->image && commit.stored.image == pending->image,
        GameplayCase::invalidStoredImage);
    recovery->retain(commit);
    owns(lease, revision);

    // The port may still report the battery just stored. That one is accepted, while a different
    // save means newer data is waiting.
    if (const auto still = m_ports.pendingBattery()) {
        requireGameplay(sameBatterySave(*still, *pending), GameplayCase::pendingBattery);
        recovery->retain(*still);
    }
    owns(lease, revision);
    lease->completed(proof->image.generation);
    co_return ControlledSaveCompletion { identity, *proof, std::move(commit), recovery->expectedParty,
        recovery->plan, recovery->ramReceipt() };
}

} // namespace prylsavecoordinator
