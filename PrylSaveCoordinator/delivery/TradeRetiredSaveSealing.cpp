/*
 * Journals a completed save from its handoff, proof and battery commit, without gameplay returning
 * a completion itself. The coordinator is occupied first, then the session is validated, the
 * handoff compared with the proof, and the journal read again for persist, which returns the save
 * with its unsent deliver intent.
 */
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"

namespace prylsavecoordinator {

namespace {

// Every field of the two saves, the validated image included.
bool sameCompletedSave(const prylruntime::CompletedGameSave& a, const prylruntime::CompletedGameSave& b)
{
    // The fields are listed by hand, so a field added to the type has to be added here to be
    // compared.
    return a.image == b.image && a.sessionGeneration == b.sessionGeneration
        && a.frameSequence == b.frameSequence && a.previousDigest == b.previousDigest
        && a.previousLineage == b.previousLineage;
}

} // namespace

QCoro::Task<TradeDeliveryPendingSave> TradeDeliveryCoordinator::sealRetiredSave(
    RecoveredTradeSession recovered, std::shared_ptr<ControlledSaveHandoff> handoff,
    prylruntime::CompletedGameSave proof, ControlledBatteryCommit battery)
{
    // Held until the coroutine ends, so no other occupying operation interleaves with these checks
    // and writes.
    OperationOccupation occupation(m_occupied, TradeDeliveryError(TradeDeliveryError::Case::busy));
    validate(recovered);
    const auto require = [](bool condition) {
        if (!condition)
            throw TradeDeliveryError(TradeDeliveryError::Case::invalidCompletion);
    };
    require(recovered.recovery.stage == pryltrade::ServiceLedgerTradeStage::committed);
    require(handoff->plan.has_value());
    require(handoff->ramReceipt().has_value());
    const auto latest = handoff->latestProof();
    require(latest.has_value());
    require(sameCompletedSave(*latest, proof));
    // Strictly later: with a first frame of 120, a proof at frame 120 is refused and one at 121
    // passes.
    require(handoff->firstFrame < proof.frameSequence);
    const auto& plan = *handoff->plan;
    require(handoff->identity == plan.identity);
    require(handoff->expectedParty == plan.postimage);

    const ControlledSaveCompletion completion { handoff->identity, std::move(proof), std::move(battery),
        handoff->expectedParty, plan, handoff->ramReceipt() };
    // Read afresh because the plan may have been sealed after recovery took its snapshot; persist
    // needs that plan and the current token.
    const auto snapshot = current(recovered);
    co_return persist(completion, recovered, snapshot);
}

} // namespace prylsavecoordinator
