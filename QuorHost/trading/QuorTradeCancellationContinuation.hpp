#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace quorhost {

// The order of settling a request the other player withdrew: the screen is proven current before the
// settlement and again before the presentation completes, and a settlement that found the request changed
// ends quietly. Main thread only.
namespace TradeCancellationContinuation {

using Step = std::function<QCoro::Task<>()>;

QCoro::Task<> run(Step verifyCurrent, Step settle, Step complete);

} // namespace TradeCancellationContinuation

} // namespace quorhost
