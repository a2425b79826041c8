/*
 * Sends two game settings as mailbox requests. Neither returns a value, so plain request() is
 * enough and EmulatorSessionRequest.hpp is not included.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"

namespace prylruntime {

namespace op = sessionoperation;

QCoro::Task<> EmulatorSession::setSharedDex(Bytes seen, Bytes caught)
{
    auto answer = request(op::SetSharedDex { { std::move(seen), std::move(caught) } });
    co_await answer;
}

QCoro::Task<> EmulatorSession::setRadicalRedAdmin(bool on)
{
    auto answer = request(op::SetRadicalRedAdmin { on });
    co_await answer;
}

} // namespace prylruntime
