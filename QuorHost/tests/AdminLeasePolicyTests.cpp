/*
 * Runs a table of refresh failures through QuorAdminLeasePolicy::revokeAfterRefreshFailure and
 * compares the verdict on each with the expected one. The policy receives only an exception_ptr,
 * so it has to tell failures apart by exception type and, for ServiceProfileError, by case.
 */
#include "QuorHost/player/admin/AdminLeasePolicy.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorhost {
namespace {

using prylnetwork::ServiceProfileError;
using Case = ServiceProfileError::Case;

TEST(QuorAdminLeasePolicy, onlyAStopARefusalAChangedSessionOrARejectedLoginEndALease)
{
    struct Failure {
        const char* name;
        std::exception_ptr error;
        bool revokes;
    };
    // The two cancellations differ: platform::CancellationError revokes, while
    // ServiceProfileError's own cancelled case does not. Transport failures such as status 502
    // leave the lease alone, as does an unrelated type. The last row is a null pointer, which must
    // be tested for before any rethrow, because std::rethrow_exception requires a non-null one.
    const std::vector<Failure> failures {
        { "task stopped", std::make_exception_ptr(platform::CancellationError()), true },
        { "service refusal", std::make_exception_ptr(ServiceProfileError::server("not_operator")), true },
        { "session changed", std::make_exception_ptr(ServiceProfileError(Case::sessionChanged)), true },
        { "login rejected", std::make_exception_ptr(ServiceProfileError(Case::credentialRejected)), true },
        { "network", std::make_exception_ptr(ServiceProfileError::network(7)), false },
        { "http status", std::make_exception_ptr(ServiceProfileError::httpStatus(502)), false },
        { "timed out", std::make_exception_ptr(ServiceProfileError(Case::timedOut)), false },
        { "busy", std::make_exception_ptr(ServiceProfileError(Case::busy)), false },
        { "ended by the client", std::make_exception_ptr(ServiceProfileError(Case::cancelled)), false },
        { "broken reply", std::make_exception_ptr(ServiceProfileError(Case::invalidResponse)), false },
        { "another type", std::make_exception_ptr(std::runtime_error("disk")), false },
        { "none", std::exception_ptr(), false },
    };
    for (const Failure& failure : failures)
        EXPECT_EQ(QuorAdminLeasePolicy::revokeAfterRefreshFailure(failure.error), failure.revokes)
            << failure.name;
}

} // namespace
} // namespace quorhost
