#pragma once

#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"

#include <QCoro/QCoroTask>

#include <memory>

namespace prylsavecoordinator {

// One save action through the save client as an awaitable request: the decoded reply, or the client's
// ServiceSaveError thrown. Main thread only.
QCoro::Task<pryltrade::ServiceSaveReply> sendSaveAction(
    std::shared_ptr<prylservices::ServiceSaveClient> client, pryltrade::ServiceSaveAction action);

// One ledger trade action, with the save session's id where the action needs one: the decoded reply, or
// the client's ServiceLedgerTradeError thrown. Main thread only.
QCoro::Task<pryltrade::ServiceLedgerTradeReply> sendLedgerTradeAction(
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client,
    pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID = std::nullopt);

// One profile action through the profile client: the decoded reply, or the client's ServiceProfileError
// thrown. Main thread only.
QCoro::Task<prylservices::ServiceProfileReply> sendProfileAction(
    std::shared_ptr<prylservices::ServiceProfileClient> client, prylservices::ServiceProfileAction action);

} // namespace prylsavecoordinator
