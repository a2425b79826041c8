#include "QuorHost/player/AdminNativeScope.hpp"

namespace quorhost {

AdminNativeScope::AdminNativeScope(QUuid token, std::uint64_t lifecycle)
    : token(token)
    , lifecycle(lifecycle)
{
}

void AdminNativeScope::revoke()
{
    if (cheatPermit)
        cheatPermit->revoke();
    if (mutationPermit)
        mutationPermit->revoke();
    if (reservation)
        reservation->cancel();
}

} // namespace quorhost
