#include "PrylSaveCoordinator/ServiceRequests.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <variant>

namespace prylsavecoordinator {
namespace {

// Awaits the one outcome a client's completion delivers and throws it when it is the client's error.
template <typename Reply, typename Error, typename Start> QCoro::Task<Reply> awaitOutcome(Start start)
{
    using Outcome = std::variant<Reply, Error>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    start([promise](Outcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    Outcome outcome = co_await future;
    if (auto* error = std::get_if<Error>(&outcome))
        throw *error;
    co_return std::get<Reply>(std::move(outcome));
}

} // namespace

QCoro::Task<pryltrade::ServiceSaveReply> sendSaveAction(
    std::shared_ptr<prylservices::ServiceSaveClient> client, pryltrade::ServiceSaveAction action)
{
    co_return co_await awaitOutcome<pryltrade::ServiceSaveReply, pryltrade::ServiceSaveError>(
        [&](auto completion) { client->start(std::move(action), completion); });
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> sendLedgerTradeAction(
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client,
    pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID)
{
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
