/*
 * Builds a RegionalInventoryRefresh whose callbacks reach the hub through a weak pointer, so the
 * refresh does not keep the hub alive. It reads the admission, sends saves through requestSave,
 * and on acceptance moves the hub's admission to the new head.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"

namespace prylsavecoordinator {

namespace {

void retired()
{
    throw SaveReconciliationError(SaveReconciliationError::Case::retired);
}

} // namespace

std::shared_ptr<RegionalInventoryRefresh> SaveTradeCoordinator::regionalRefresh(
    std::shared_ptr<RegionalPolicyController> policy,
    std::function<QCoro::Task<ControlledBatteryCommit>(
        prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave)>
        commit,
    std::function<bool(const ReconciledSaveSession&)> nativeOwnerCurrent)
{
    const std::weak_ptr<SaveTradeCoordinator> weak = weak_from_this();
    RegionalInventoryRefreshPorts ports(
        [weak]() -> std::optional<ReconciledSaveSession> {
            const auto hub = weak.lock();
            return hub ? hub->m_admission : std::nullopt;
        },
        std::move(commit),
        [weak](pryltrade::ServiceSaveAction action) -> QCoro::Task<pryltrade::ServiceSaveReply> {
            const auto hub = weak.lock();
            if (!hub)
                retired();
            co_return co_await hub->requestSave(std::move(action));
        },
        [weak](pryltrade::ServiceSaveReceipt receipt, pryltrade::ServiceSaveIntent intent,
            ReconciledSaveSession session) {
            const auto hub = weak.lock();
            // The receipt may arrive after the session ended. Admission, account and presence must
            // all still match, or it would put an ended session's head over the current one.
            // currentAccount itself throws retired when the policy is not online or no profile is
            // there.
            if (!hub || hub->m_admission != session || hub->currentAccount() != session.account
                || hub->m_services->presence()->context() != session.presence)
                retired();
            // This callback is no coroutine: nothing can suspend between the checks above and the
            // admission set here.
            ReconciledSaveSession accepted
                = hub->reconciliation().acceptedOrdinarySave(receipt, intent, session.sessionID, session);
            hub->setAdmission(accepted);
            return accepted;
        },
        std::move(nativeOwnerCurrent));
    return std::make_shared<RegionalInventoryRefresh>(
        RegionalPolicySession::of(m_session), std::move(policy), m_ordinarySaves, std::move(ports));
}

} // namespace prylsavecoordinator
