#pragma once

#include "PrylCore/CaseError.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylcore {

// Times are seconds since the Unix epoch held as doubles, so that a time that is not finite can be
// recognised and refused.

struct ServiceGrantErrorCases {
    enum class Case { emptyToken, emptyAccountID, invalidValidityWindow };
    static const char* text(Case errorCase) noexcept;
};
using ServiceGrantError = CaseError<ServiceGrantErrorCases>;

enum class AppFeature { offlineGameplay, localSaves, readAloud, aiReader, multiplayer, cloudServices };

inline constexpr std::array<AppFeature, 6> allAppFeatures {
    AppFeature::offlineGameplay,
    AppFeature::localSaves,
    AppFeature::readAloud,
    AppFeature::aiReader,
    AppFeature::multiplayer,
    AppFeature::cloudServices,
};

// Features that need the service; the others work on this machine alone.
bool requiresAuthentication(AppFeature feature);

// The opaque signed grant as the service issued it.
class SignedServiceGrant {
public:
    // Throws ServiceGrantError (emptyToken).
    explicit SignedServiceGrant(std::vector<std::uint8_t> token);

    const std::vector<std::uint8_t>& token() const { return m_token; }

    bool operator==(const SignedServiceGrant&) const = default;

private:
    std::vector<std::uint8_t> m_token;
};

// What a verified grant says: whose it is and when it holds.
class ServiceGrantClaims {
public:
    // The account ID is kept untrimmed. Throws ServiceGrantError: emptyAccountID when it is only white
    // space and line breaks, else invalidValidityWindow unless both times are finite and notBefore is
    // earlier than expiresAt.
    ServiceGrantClaims(std::string accountID, double notBefore, double expiresAt);

    const std::string& accountID() const { return m_accountID; }
    double notBefore() const { return m_notBefore; }
    double expiresAt() const { return m_expiresAt; }

    bool operator==(const ServiceGrantClaims&) const = default;

private:
    std::string m_accountID;
    double m_notBefore;
    double m_expiresAt;
};

// Checks a grant's signature and form; supplied by the caller, which knows how grants are signed.
class ServiceGrantVerifier {
public:
    virtual ~ServiceGrantVerifier() = default;
    // Throws (any exception) when the grant is not acceptable.
    virtual ServiceGrantClaims verify(const SignedServiceGrant& grant) const = 0;
};

// A service feature allowed until the grant expires.
struct AuthenticatedFreeService {
    double expiresAt;
    bool operator==(const AuthenticatedFreeService&) const = default;
};
struct FreeLocalFeature {
    bool operator==(const FreeLocalFeature&) const = default;
};
using AccessAllowance = std::variant<AuthenticatedFreeService, FreeLocalFeature>;

enum class AccessDenial {
    missingGrant,
    invalidGrant,
    missingAccount,
    accountMismatch,
    invalidEvaluationTime,
    notYetValid,
    expired,
};

struct FeatureAccess {
    std::variant<AccessAllowance, AccessDenial> outcome;

    static FeatureAccess allowed(AccessAllowance allowance) { return { allowance }; }
    static FeatureAccess denied(AccessDenial denial) { return { denial }; }
    bool isAllowed() const { return std::holds_alternative<AccessAllowance>(outcome); }

    bool operator==(const FeatureAccess&) const = default;
};

// Whether a feature may be used now: local features always, service features only with a verified grant
// of the signed-in account that holds at the moment of asking. Keeps no state.
struct ServiceEntitlementPolicy {
    // Never throws; the first rule that applies decides.
    FeatureAccess access(AppFeature feature, const std::optional<SignedServiceGrant>& grant,
        std::string_view accountID, double now, const ServiceGrantVerifier& verifier) const;
};

} // namespace prylcore
