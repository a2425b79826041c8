#pragma once

#include "QuorHost/trading/QuorTradeModel.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace quorhost::testing {

// A row of a party list with the given id and slot, tradeable.
QuorTradePokemon tradeRow(const std::string& id, int slot, const std::string& species = "PIKACHU");

// A ready snapshot with a party of two, one nearby player "misty" with a party of two, and no request.
QuorTradeSnapshot readySnapshot();

// An incoming request that allows every answer, offering row "own-0" for "peer-1".
QuorTradeRequest pendingRequest(
    QuorTradeRequest::Direction direction = QuorTradeRequest::Direction::incoming);

// The controller's side of the model, scripted: every call is recorded as "name" or "name:argument",
// each waits while `held` is set, then fails with `failure` or returns `quoteReply`.
class ScriptedTradeActions {
public:
    QuorTradeActions actions();

    // Makes the next calls wait until release().
    void hold();
    void release();

    std::vector<std::string> calls;
    std::exception_ptr failure;
    std::optional<QuorTradeQuote> quoteReply;
    std::optional<QuorTradeQuote> sentQuote;

private:
    QCoro::Task<> step(std::string call);

    std::shared_ptr<QPromise<void>> m_held;
};

// The quote that matches the model's current choices exactly.
QuorTradeQuote matchingQuote(const QuorTradeModel& model, bool needsConfirmation = false);

} // namespace quorhost::testing
