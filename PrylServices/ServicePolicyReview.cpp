/*
 * Turns an account's capabilities into a policy review, and an answered review into the action
 * that accepts it. The review keeps the versions it was made with, and acceptance() compares it
 * with the current one, so consent goes only to what was shown.
 */
#include "PrylServices/ServicePolicyReview.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ProfileFailures.hpp"

namespace prylservices {

std::optional<ServicePolicyReview> ServicePolicyReview::make(
    std::string account, const ServiceAccountCapabilities& capabilities, std::string_view serverOrigin)
{
    if (!prylnetwork::ProfileWire::identifier(account) || !capabilities.policiesRequired)
        return std::nullopt;
    // Only this error type becomes an empty result; any other exception still reaches the caller.
    try {
        capabilities.validate();
    } catch (const prylnetwork::ServiceProfileError&) {
        return std::nullopt;
    }
    auto terms = ServiceAccountCapabilities::trustedPolicyURL(capabilities.termsURL, serverOrigin);
    auto privacy = ServiceAccountCapabilities::trustedPolicyURL(capabilities.privacyURL, serverOrigin);
    if (!terms || !privacy)
        return std::nullopt;
    return ServicePolicyReview { std::move(account), capabilities.termsVersion, capabilities.privacyVersion,
        *terms, *privacy };
}

ServiceProfileAction ServicePolicyReview::acceptance(bool termsAccepted, bool privacyAccepted,
    std::optional<ServiceBetaEligibility> eligibility,
    const std::optional<ServicePolicyReview>& current) const
{
    // An empty current also differs from this review, so it throws as well. Testing this first
    // means an outdated review is reported as changed even when a box is unticked.
    if (current != *this)
        throw prylnetwork::ServiceProfileError::server("policy_review_changed");
    if (!termsAccepted || !privacyAccepted || !eligibility)
        failInvalidRequest();
    return ServiceProfileAction::AcceptPolicies { termsVersion, privacyVersion, *eligibility };
}

} // namespace prylservices
