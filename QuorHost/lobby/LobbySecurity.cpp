/*
 * Runs the account steps for email verification, password reset and policy acceptance, and reports
 * their outcome through the security message. The requests run as steps handed to perform and
 * check the type of the reply before they report success; a reply of another type is raised as
 * invalidResponse. Verification and policy acceptance then end in loadSecurityIfAvailable, which
 * brings the stored status and capabilities up to date.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

namespace quorhost {

using prylnetwork::ServiceProfileError;

namespace {

// Kept as one constant because loadSecurityIfAvailable recognises the pending state by comparing
// the message with this text.
constexpr const char* verificationPendingText
    = "Check your email for a verification link, then return here and choose Check Verification. Your "
      "characters and saves stay on this account.";

} // namespace

QCoro::Task<> QuorProfileLobbyModel::loadSecurityIfAvailable()
{
    // Capabilities that are not known yet count as absent, so nothing is asked until a
    // capabilities reply has been stored.
    if (!m_accountCapabilities
        || (!m_accountCapabilities->emailRecovery && !m_accountCapabilities->policiesRequired))
        co_return;
    try {
        auto reply = co_await request(Action::SecurityStatus {});
        if (const auto* security = reply.as<prylservices::ServiceAccountSecurity>()) {
            auto status = *security;
            setAccountSecurity(status);
            setAccountCapabilities(status.capabilities);
            // Once the address is verified there is no link left to wait for.
            if (status.emailVerified && m_securityMessage == verificationPendingText)
                setSecurityMessage("");
        } else {
            setSecurityMessage(describe(
                std::make_exception_ptr(ServiceProfileError(ServiceProfileError::Case::invalidResponse))));
        }
    } catch (...) {
        // A failure becomes text here and goes no further, so work the caller has already done,
        // such as loading profiles or requesting a mail, stands.
        setSecurityMessage(describe(std::current_exception()));
    }
}

QCoro::Task<> QuorProfileLobbyModel::refreshAccountSecurity()
{
    co_await perform([this]() -> QCoro::Task<> {
        // Cleared first, so whatever message shows afterwards comes from this load.
        setSecurityMessage("");
        co_await loadSecurityIfAvailable();
    });
}

QCoro::Task<> QuorProfileLobbyModel::requestRecoveryEmail(std::string password, std::string email)
{
    co_await perform([this, password, email]() -> QCoro::Task<> {
        if (!m_accountCapabilities || !m_accountCapabilities->emailRecovery)
            throw ServiceProfileError(ServiceProfileError::Case::unavailable);
        auto reply = co_await request(Action::RequestEmailVerification { password, email });
        if (!reply.as<Reply::VerificationRequested>())
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        // Set before the status is loaded: if the reply says the address is already verified, the
        // load removes this text again. In the other order it would stay.
        setSecurityMessage(verificationPendingText);
        co_await loadSecurityIfAvailable();
    });
}

QCoro::Task<> QuorProfileLobbyModel::requestPasswordReset(std::string login, std::string email)
{
    co_await perform([this, login, email]() -> QCoro::Task<> {
        if (!m_accountCapabilities || !m_accountCapabilities->emailRecovery)
            throw ServiceProfileError(ServiceProfileError::Case::unavailable);
        auto reply = co_await request(Action::RequestPasswordReset { login, email });
        if (!reply.as<Reply::ResetRequested>())
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        setSecurityMessage(
            "If the account has that verified email address, a password-reset link will arrive "
            "shortly. Check your inbox and spam folder.");
    });
}

QCoro::Task<> QuorProfileLobbyModel::acceptPolicies(bool termsAccepted, bool privacyAccepted,
    std::optional<prylservices::ServiceBetaEligibility> eligibility, prylservices::ServicePolicyReview review)
{
    co_await perform([this, termsAccepted, privacyAccepted, eligibility, review]() -> QCoro::Task<> {
        // The acceptance is built from the review passed in and the one the model holds now, so
        // both versions take part.
        auto action = review.acceptance(termsAccepted, privacyAccepted, eligibility, policyReview());
        auto reply = co_await request(action);
        if (!reply.as<Reply::PoliciesAccepted>())
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        // The model's review may have been replaced while the request was awaited. In that case
        // the step ends with an error and the saved text is not shown.
        if (policyReview() != review)
            throw ServiceProfileError::server("policy_review_changed");
        setSecurityMessage("Your policy acceptance has been saved.");
        co_await loadSecurityIfAvailable();
    });
}

} // namespace quorhost
