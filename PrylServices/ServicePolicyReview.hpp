#pragma once

#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceProfileAction.hpp"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace prylservices {

// The policy versions and trusted links the signed-in account is asked to accept.
struct ServicePolicyReview {
    std::string account;
    std::string termsVersion;
    std::string privacyVersion;
    QUrl termsURL;
    QUrl privacyURL;

    // Nothing when there is nothing that may be reviewed: a malformed account, no policies required,
    // capabilities that fail their check, or a link that is not trusted.
    static std::optional<ServicePolicyReview> make(
        std::string account, const ServiceAccountCapabilities& capabilities, std::string_view serverOrigin);

    // The acceptance to send, only for the review that is still current. Throws ServiceProfileError
    // server("policy_review_changed") when it is not, invalidRequest when a box or the eligibility is
    // missing.
    ServiceProfileAction acceptance(bool termsAccepted, bool privacyAccepted,
        std::optional<ServiceBetaEligibility> eligibility,
        const std::optional<ServicePolicyReview>& current) const;

    bool operator==(const ServicePolicyReview&) const = default;
};

} // namespace prylservices
