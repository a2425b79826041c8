/*
 * Holds the hub's requests about saves: it sends save actions with the Nuzlocke hooks around those
 * that commit an image, and works out the current account. It also vouches for the synchronized
 * head a ferry starts from, and sets the time of the next sync retry.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <algorithm>
#include <cmath>

namespace prylsavecoordinator {

namespace {

using Action = pryltrade::ServiceSaveAction;
using Reply = pryltrade::ServiceSaveReply;

bool commitsImage(const Action& action)
{
    return std::holds_alternative<Action::Enroll>(action.value)
        || std::holds_alternative<Action::ReplaceCampaign>(action.value)
        || std::holds_alternative<Action::Upload>(action.value);
}

// The new head an enrolment, a campaign replacement or an upload was accepted with.
std::optional<pryltrade::ServiceSaveReceipt> acceptedHead(const Reply& reply)
{
    if (const auto* enrolled = std::get_if<Reply::Enrolled>(&reply.state))
        return enrolled->receipt;
    if (const auto* replaced = std::get_if<Reply::Replaced>(&reply.state))
        return replaced->receipt;
    if (const auto* accepted = std::get_if<Reply::Accepted>(&reply.state))
        return accepted->receipt;
    return std::nullopt;
}

} // namespace

// Throws retired rather than returning an empty account, so a caller that only wants to compare
// accounts must catch it. A missing path prefix counts as an empty one.
SaveReconciliationAccount SaveTradeCoordinator::currentAccount() const
{
    const std::optional<prylservices::ServiceProfile> profile = m_services->account()->profile();
    if (m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online || !profile)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    return SaveReconciliationAccount::make(m_services->account()->credentialRevision(), profile->playerID,
        profile->origin, profile->pathPrefix.value_or(""));
}

QCoro::Task<pryltrade::ServiceSaveReply> SaveTradeCoordinator::requestSave(
    pryltrade::ServiceSaveAction action)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    // Decided once at entry. With neither hook set, a changed revision does not stop the request,
    // and the reply is returned all the same.
    const bool guarded = beforeNuzlockeSaveCommit || afterNuzlockeSaveCommit;
    const auto current = [&] {
        if (guarded && m_revision != epoch)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    };
    if (commitsImage(action)) {
        if (beforeNuzlockeSaveCommit)
            co_await beforeNuzlockeSaveCommit();
        // A session that ended while the hook ran stops here, before anything is sent.
        current();
    }
    Reply reply = co_await sendSaveAction(m_services->saves(), std::move(action));
    // The service has answered by now: throwing keeps the reply from the caller but undoes nothing
    // at the service.
    current();
    // Goes by the reply, not the action, so a commit the service did not accept runs no hook.
    if (const std::optional<pryltrade::ServiceSaveReceipt> head = acceptedHead(reply);
        head && afterNuzlockeSaveCommit) {
        co_await afterNuzlockeSaveCommit(*head);
        current();
    }
    co_return Reply(reply);
}

pryltrade::ServiceSaveReceipt SaveTradeCoordinator::ferrySourceReceipt(
    const SaveReconciliationSelection& selection) const
{
    const auto notSynchronized = [] {
        return prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::saveNotSynchronized);
    };
    if (!m_admission || m_admission->selection != selection)
        throw notSynchronized();
    // The hub must also be ready for an ordinary autosave, not merely admitted. Without an online
    // account the caller gets currentAccount's retired error instead of this one.
    if (m_admission->account != currentAccount()
        || !canStartOrdinaryAutosave(selection.token, selection.romSHA1))
        throw notSynchronized();
    return m_admission->head;
}

void SaveTradeCoordinator::deferSyncRetry(bool refused)
{
    static constexpr int mostFailures = 6;
    static constexpr double longestDelay = 120;
    m_syncRetryFailures = std::min(m_syncRetryFailures + 1, mostFailures);
    // Doubles from 5 with each failure: 5, 10, 20, 40, 80, and at the sixth 160, cut to 120. The
    // count stops at six, so the delay stays there.
    double delay = std::min(5 * std::ldexp(1.0, m_syncRetryFailures - 1), longestDelay);
    if (refused) {
        ++m_syncRefusals;
        // Refusals have a count of their own, without that cap, and the longer of the two delays
        // wins.
        delay = std::max(delay, SaveRefusalBackoff::delay(m_syncRefusals));
    }
    m_syncRetryAt = m_ports.uptime() + delay;
}

} // namespace prylsavecoordinator
