/*
 * Wraps three callback-based service clients as coroutines, each handing awaitOutcome a lambda
 * that starts the action with the completion it receives.
 */
#include "PrylSaveCoordinator/ServiceRequests.hpp"

#include "PrylSaveCoordinator/AwaitedOutcome.hpp"

namespace prylsavecoordinator {

QCoro::Task<pryltrade::ServiceSaveReply> sendSaveAction(
    std::shared_ptr<prylservices::ServiceSaveClient> client, pryltrade::ServiceSaveAction action)
{
    // Capturing by reference works because client and action are taken by value: they live in the
    // coroutine frame until the wait is over.
    co_return co_await awaitOutcome<pryltrade::ServiceSaveReply, pryltrade::ServiceSaveError>(
        [&](auto completion) { client->start(std::move(action), completion); });
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> sendLedgerTradeAction(
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client,
    pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID)
{
    // An empty sessionID is passed on as it is; nothing here checks whether the action needs one.
    co_return co_await awaitOutcome<pryltrade::ServiceLedgerTradeReply, pryltrade::ServiceLedgerTradeError>(
        [&](auto completion) { client->start(std::move(action), std::move(sessionID), completion); });
}

QCoro::Task<prylservices::ServiceProfileReply> sendProfileAction(
    std::shared_ptr<prylservices::ServiceProfileClient> client, prylservices::ServiceProfileAction action)
{
    co_return co_await awaitOutcome<prylservices::ServiceProfileReply, prylservices::ServiceProfileError>(
        [&](auto completion) { client->start(std::move(action), completion); });
}

} // namespace prylsavecoordinator
