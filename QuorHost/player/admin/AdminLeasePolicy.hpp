#pragma once

#include <exception>

namespace quorhost {

// Which failed confirmation of an operator's grant ends what the grant holds: a stop of the task, a refusal
// by the service, a changed session or a rejected login. Anything else (the network, a time-out, a status, a
// busy client, a broken reply, errors of other types) leaves it standing, to be confirmed again later.
struct QuorAdminLeasePolicy {
    static bool revokeAfterRefreshFailure(const std::exception_ptr& failure) noexcept;
};

} // namespace quorhost
