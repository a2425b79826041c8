/*
 * Checks who may use which feature, and how grants and their claims are validated. The policy gets
 * a feature, an optional grant, an account, a time and a verifier, and answers with an allowance
 * or a single denial reason. A table of cases fixes that answer and, where several things are
 * wrong, which reason wins. The remaining tests cover what the claims and grant constructors
 * refuse and which features need authentication.
 */
#include "PrylCore/ServiceEntitlementPolicy.hpp"

#include "PrylCore/tests/NonFinite.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using prylcore::AccessDenial;
using prylcore::AppFeature;
using prylcore::AuthenticatedFreeService;
using prylcore::FeatureAccess;
using prylcore::FreeLocalFeature;
using prylcore::ServiceEntitlementPolicy;
using prylcore::ServiceGrantClaims;
using prylcore::ServiceGrantError;
using prylcore::SignedServiceGrant;
using prylcoretests::infinity;
using prylcoretests::notANumber;
using prylcoretests::thrown;

// The cases step 0.001 outside or inside these limits. A double of this size still resolves steps
// far smaller than that, so the shifted times are really different values.
constexpr double notBefore = 1'700'000'000;
constexpr double expiresAt = 1'700'003'600;

// Grants are signed by the service; these tests stand in for its signature check with a table of the
// tokens it accepts.
class TableVerifier : public prylcore::ServiceGrantVerifier {
public:
    ServiceGrantClaims verify(const SignedServiceGrant& grant) const override
    {
        // Accepts exactly these two bytes and returns the same claims each time, so the cases vary
        // only the account and the time around them.
        if (grant.token() == std::vector<std::uint8_t> { 'o', 'k' })
            return ServiceGrantClaims("player-7", notBefore, expiresAt);
        // An ordinary standard exception, not a grant error: the policy has to turn a verifier's
        // failure into an invalidGrant denial instead of letting it escape.
        throw std::runtime_error("signature does not verify");
    }
};

const SignedServiceGrant goodGrant({ 'o', 'k' });
const SignedServiceGrant forgedGrant({ 'x' });

struct AccessCase {
    const char* name;
    AppFeature feature;
    // Empty means that no grant was presented, which is a different denial from a grant that fails
    // to verify.
    std::optional<SignedServiceGrant> grant;
    std::string accountID;
    double now;
    FeatureAccess expected;
};

class ServiceEntitlementAccess : public testing::TestWithParam<AccessCase> { };

TEST_P(ServiceEntitlementAccess, FirstMatchingRuleDecides)
{
    const AccessCase& example = GetParam();
    const FeatureAccess access = ServiceEntitlementPolicy {}.access(
        example.feature, example.grant, example.accountID, example.now, TableVerifier {});
    EXPECT_EQ(access, example.expected);
    // The yes-or-no answer must agree with the kind of outcome, since callers may look at either.
    EXPECT_EQ(
        access.isAllowed(), std::holds_alternative<prylcore::AccessAllowance>(example.expected.outcome));
}

const FeatureAccess local = FeatureAccess::allowed(FreeLocalFeature {});
// The allowance carries the expiry taken from the verified claims, so a wrong time in it fails the
// comparison too.
const FeatureAccess service = FeatureAccess::allowed(AuthenticatedFreeService { expiresAt });

// Local features pass before anything else is looked at, even with a forged grant or a time that
// is not a number. For service features, a missing account and an unusable time are both reported
// ahead of a missing grant. Spaces, including U+00A0 and U+3000, do not count as an account, yet a
// real account is compared exactly, so a leading space is a mismatch. The start of validity is
// inside the window and the expiry is outside it.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceEntitlementAccess,
    testing::Values(
        AccessCase { "LocalFeatureNeedsNothing", AppFeature::readAloud, std::nullopt, "", notANumber, local },
        AccessCase { "OfflineGameplay", AppFeature::offlineGameplay, forgedGrant, " ", 0, local },
        AccessCase { "LocalSaves", AppFeature::localSaves, std::nullopt, "", 0, local },
        AccessCase { "AccountBeforeGrant", AppFeature::aiReader, std::nullopt, "", notBefore,
            FeatureAccess::denied(AccessDenial::missingAccount) },
        AccessCase { "BlankAccount", AppFeature::multiplayer, goodGrant, " \t\n\u00a0\u3000", notBefore,
            FeatureAccess::denied(AccessDenial::missingAccount) },
        AccessCase { "TimeNotFinite", AppFeature::cloudServices, goodGrant, "player-7", infinity,
            FeatureAccess::denied(AccessDenial::invalidEvaluationTime) },
        AccessCase { "TimeNotANumber", AppFeature::cloudServices, std::nullopt, "player-7", notANumber,
            FeatureAccess::denied(AccessDenial::invalidEvaluationTime) },
        AccessCase { "NoGrant", AppFeature::multiplayer, std::nullopt, "player-7", notBefore,
            FeatureAccess::denied(AccessDenial::missingGrant) },
        AccessCase { "VerifierRefuses", AppFeature::multiplayer, forgedGrant, "player-7", notBefore,
            FeatureAccess::denied(AccessDenial::invalidGrant) },
        AccessCase { "UntrimmedAccountDoesNotMatch", AppFeature::multiplayer, goodGrant, " player-7",
            notBefore, FeatureAccess::denied(AccessDenial::accountMismatch) },
        AccessCase { "OtherAccount", AppFeature::multiplayer, goodGrant, "player-8", notBefore,
            FeatureAccess::denied(AccessDenial::accountMismatch) },
        AccessCase { "BeforeValidity", AppFeature::multiplayer, goodGrant, "player-7", notBefore - 0.001,
            FeatureAccess::denied(AccessDenial::notYetValid) },
        AccessCase { "AtStartOfValidity", AppFeature::aiReader, goodGrant, "player-7", notBefore, service },
        AccessCase { "JustBeforeExpiry", AppFeature::cloudServices, goodGrant, "player-7", expiresAt - 0.001,
            service },
        AccessCase { "AtExpiry", AppFeature::cloudServices, goodGrant, "player-7", expiresAt,
            FeatureAccess::denied(AccessDenial::expired) }),
    [](const auto& info) { return info.param.name; });

TEST(ServiceGrantClaims, NeedAnAccountAndAFiniteNonEmptyWindow)
{
    using Case = ServiceGrantError::Case;
    struct ClaimsCase {
        std::string accountID;
        double notBefore;
        double expiresAt;
        // Empty when the claims must be accepted.
        std::optional<Case> error;
    };
    // With both an empty account and a reversed window, the account is the error reported. The
    // window must have its end after its start, so 2 to 2 is refused, and both ends must be finite
    // even where the order would be right, as with minus infinity to 1.
    const ClaimsCase cases[] = {
        { "a", 1, 2, std::nullopt },
        { " a\n", 1, 2, std::nullopt },
        { "", 1, 2, Case::emptyAccountID },
        { "\r\n\u2028", 1, 2, Case::emptyAccountID },
        { "", 2, 1, Case::emptyAccountID },
        { "a", 2, 2, Case::invalidValidityWindow },
        { "a", 2, 1, Case::invalidValidityWindow },
        { "a", -infinity, 1, Case::invalidValidityWindow },
        { "a", 1, infinity, Case::invalidValidityWindow },
        { "a", notANumber, 1, Case::invalidValidityWindow },
    };
    for (const ClaimsCase& example : cases) {
        EXPECT_EQ(thrown<ServiceGrantError>(
                      [&] { ServiceGrantClaims(example.accountID, example.notBefore, example.expiresAt); }),
            example.error ? std::optional(ServiceGrantError(*example.error)) : std::nullopt)
            << example.accountID << " " << example.notBefore << " " << example.expiresAt;
    }
    // Blank characters matter only for deciding whether an account is empty; the stored text keeps
    // them, which the exact comparison in the policy depends on.
    EXPECT_EQ(ServiceGrantClaims(" a\n", 1, 2).accountID(), " a\n");
}

TEST(SignedServiceGrant, NeedsAToken)
{
    // Refused on construction, so a grant without a token never gets as far as a verifier.
    EXPECT_EQ(thrown<ServiceGrantError>([] { SignedServiceGrant({}); }),
        ServiceGrantError(ServiceGrantError::Case::emptyToken));
}

TEST(AppFeature, OnlyServiceFeaturesRequireAuthentication)
{
    // Walks the full list, so a feature added to it is expected to be free until it is also named
    // in the condition below.
    for (AppFeature feature : prylcore::allAppFeatures) {
        const bool service = feature == AppFeature::aiReader || feature == AppFeature::multiplayer
            || feature == AppFeature::cloudServices;
        EXPECT_EQ(prylcore::requiresAuthentication(feature), service);
    }
}

} // namespace
