/*
 * Decides whether a joined game needs the geography continue, arms it from the stored save and
 * reads its outcome. continuePending() comes first, armContinue() ties the stored battery to the
 * admitted head, and continueRepaired() is for after the continue has run. No state is kept here:
 * the progress lives in the session's status, whose generation tells one load from another. The
 * coroutines take their arguments by value, so these outlast a suspension.
 */
#include "QuorHost/player/LiquidCrystalGeography.hpp"

#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicyController.hpp"
#include "PrylSaveCoordinator/regional/RegionalRestrictionBinding.hpp"
#include "PrylServices/ServiceGameProfile.hpp"

namespace quorhost {

namespace {

using prylsavecoordinator::SaveReconciliationError;
using Status = prylruntime::LiquidCrystalGeographyStatus;

void require(bool condition, SaveReconciliationError::Case failure)
{
    if (!condition)
        throw SaveReconciliationError(failure);
}

} // namespace

bool LiquidCrystalGeography::required(const prylservices::ServiceGameProfile* joined)
{
    return joined && joined->region == prylservices::ServiceGameRegion::johto
        && joined->rom == prylruntime::GameSaveProfile::liquidCrystal().romSHA1();
}

QCoro::Task<bool> LiquidCrystalGeography::continuePending(bool required,
    std::shared_ptr<prylruntime::EmulatorSession> session,
    prylsavecoordinator::ReconciledSaveSession admitted)
{
    if (!required)
        co_return false;
    const Status status = co_await session->liquidCrystalGeographyStatus();
    // Checked before the phase is read, since the phase of another load says nothing about the
    // admitted one.
    require(status.generation == admitted.selection.generation, SaveReconciliationError::Case::retired);
    // Any phase other than `none` means the continue has been armed already, so the answer is
    // false.
    co_return status.continuePhase == Status::ContinuePhase::none;
}

QCoro::Task<> LiquidCrystalGeography::armContinue(std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<prylruntime::BatterySaveStore> store, prylsavecoordinator::ReconciledSaveSession admitted,
    prylservices::ServiceGameProfile joined, std::string authorityAccount)
{
    using Case = SaveReconciliationError::Case;
    const pryltrade::ServiceSaveReceipt& head = admitted.head;
    // Player and account must both match the head; this is settled before the store is read.
    require(joined.id == head.scope.playerID && authorityAccount == head.scope.accountID, Case::invalidReply);
    const std::int64_t regionRevision = joined.regionRevision;
    // Loading runs off the main thread; the lambda owns the store pointer and a copy of the ROM
    // id.
    const std::optional<prylruntime::LoadedBatterySave> stored
        = co_await offThread([store, romID = admitted.selection.romSHA1] { return store->load(romID); });
    // An absent save fails just like one that does not match the head.
    require(stored && prylsavecoordinator::RegionalRestrictionBinding::acceptsBattery(stored->image, head),
        Case::invalidReply);
    // The controller only arms the continue here; the regional policy of the game is installed once play may
    // begin.
    prylsavecoordinator::RegionalPolicyController controller(
        prylsavecoordinator::RegionalPolicySession::of(session), admitted.selection.generation,
        prylsavecoordinator::RegionalRestrictionBinding::saveBinding(head), regionRevision);
    // Arms with the bytes of the very image accepted above, not with a second read of the store.
    co_await controller.armLiquidCrystalContinue(stored->image.bytes());
}

QCoro::Task<bool> LiquidCrystalGeography::continueRepaired(
    std::shared_ptr<prylruntime::EmulatorSession> session,
    prylsavecoordinator::SaveReconciliationSelection selection)
{
    const Status status = co_await session->liquidCrystalGeographyStatus();
    // Only the two finished phases pass, so false means that the continue ran and changed nothing,
    // not that it is still waiting.
    require(status.generation == selection.generation && status.phase == Status::Phase::active
            && (status.continuePhase == Status::ContinuePhase::unchanged
                || status.continuePhase == Status::ContinuePhase::repaired),
        SaveReconciliationError::Case::invalidReply);
    co_return status.continuePhase == Status::ContinuePhase::repaired;
}

} // namespace quorhost
