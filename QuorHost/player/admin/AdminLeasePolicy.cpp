/*
 * Rethrows the stored exception and matches its type, so the battle and encounter watches share
 * one rule for ending or keeping a lease.
 */
#include "QuorHost/player/admin/AdminLeasePolicy.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"

namespace quorhost {

bool QuorAdminLeasePolicy::revokeAfterRefreshFailure(const std::exception_ptr& failure) noexcept
{
    using Case = prylnetwork::ServiceProfileError::Case;
    try {
        // A null pointer skips the rethrow and falls through to false.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (const prylnetwork::ServiceProfileError& error) {
        return error.kind() == Case::server || error.kind() == Case::sessionChanged
            || error.kind() == Case::credentialRejected;
    } catch (...) {
    }
    return false;
}

} // namespace quorhost
