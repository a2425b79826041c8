/*
 * Checks the account data that a service announces and the decisions drawn from it: login
 * sessions, capabilities, account security, ferry regions and policy acceptance. Most tests share
 * one pattern: a table pairs a small change with an expected outcome, and each row applies its
 * change to a fresh valid sample so that rows cannot affect one another. Failures are compared
 * either by exception type or, through failureOf, as text. Capabilities feed the later types:
 * security carries a copy of them and a policy review is made from them.
 */
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServicePolicyReview.hpp"

#include "ProfileSamples.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceAccountError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

using prylnetwork::ServiceProfileError;
using samples::Json;
using samples::now;
using samples::nowSeconds;

// Expires one second after the sample clock, the smallest whole step that still counts as valid.
ServiceLoginSession shortSession()
{
    return ServiceLoginSession { "account-1", "ash_k", "bearer-token-0123456789", nowSeconds + 1 };
}

// Turns both error types into text so that one table can expect either of them, with "none" for
// success. Exceptions of other types are not caught and fail the test.
template <typename Action> std::string failureOf(Action action)
{
    try {
        action();
    } catch (const ServiceProfileError& error) {
        return ServiceProfileError::text(error.kind());
    } catch (const ServiceAccountError& error) {
        return ServiceAccountError::message(error.errorCase());
    }
    return "none";
}

TEST(ServiceLoginSessionTests, ChecksIdentityExpiryAndToken)
{
    const std::string rejected = ServiceProfileError::text(ServiceProfileError::Case::credentialRejected);
    const std::string malformed = ServiceAccountError::message(ServiceAccountError::invalidCredential);
    // Expiry is exclusive: a session that ends exactly at nowSeconds is already refused. Bad
    // identity and expiry give the profile error, while a token of 15 characters gives the account
    // error, so callers have to handle both types.
    const std::pair<std::function<void(ServiceLoginSession&)>, std::string> cases[] = {
        { [](ServiceLoginSession&) {}, "none" },
        { [](ServiceLoginSession& s) { s.expiresAt = nowSeconds; }, rejected },
        { [](ServiceLoginSession& s) { s.expiresAt = 0; }, rejected },
        { [](ServiceLoginSession& s) { s.login = "ab"; }, rejected },
        { [](ServiceLoginSession& s) { s.login = "-ash"; }, rejected },
        { [](ServiceLoginSession& s) { s.account = "account 1"; }, rejected },
        { [](ServiceLoginSession& s) { s.token = std::string(15, 't'); }, malformed },
    };
    for (const auto& [change, expected] : cases) {
        auto changed = shortSession();
        change(changed);
        EXPECT_EQ(failureOf([&] { changed.validate(now); }), expected);
    }
    // The description is a fixed text, so printing a session reveals neither its token nor its
    // login.
    EXPECT_EQ(shortSession().description(), "ServiceLoginSession(<redacted>)");
    EXPECT_EQ(ServiceLoginSession::fromJson(shortSession().toJson()), shortSession());
}

TEST(ServiceAccountCapabilitiesTests, OptionalFlagsDefaultToOff)
{
    auto document = samples::capabilities();
    // An explicit null reads as off, the same as false.
    document["nuzlocke"] = nullptr;
    auto capabilities = ServiceAccountCapabilities::fromJson(document);
    EXPECT_FALSE(capabilities.nuzlocke() || capabilities.community() || capabilities.characterDeletion()
        || capabilities.nuzlockeReplacement() || capabilities.replacementRegionsLaunched());
    // Only the exact name "replacement-v1" counts as launched; a later-looking name does not imply
    // it.
    document["region_catalog"] = "replacement-v2";
    EXPECT_FALSE(ServiceAccountCapabilities::fromJson(document).replacementRegionsLaunched());
    document["region_catalog"] = "replacement-v1";
    document["community"] = true;
    capabilities = ServiceAccountCapabilities::fromJson(document);
    EXPECT_TRUE(capabilities.replacementRegionsLaunched() && capabilities.community());
}

TEST(ServiceAccountCapabilitiesTests, ValidatesTheAnnouncement)
{
    // The last two rows find the length limit. The link's beginning is 21 characters, so 2028 more
    // make 2049, which is refused, and 2027 more make 2048, which is accepted.
    const std::pair<std::function<void(Json&)>, bool> cases[] = {
        { [](Json&) {}, true },
        { [](Json& c) { c["email_recovery"] = false; }, false },
        { [](Json& c) { c["support_email"] = "help@example.org"; }, false },
        { [](Json& c) {
             // With policies_required off, the announcement is valid without version names.
             c["policies_required"] = false;
             c["terms_version"] = "";
             c["privacy_version"] = "";
         },
            true },
        { [](Json& c) { c["terms_version"] = "2026 01"; }, false },
        { [](Json& c) { c["terms_url"] = "https://tellurim.app/" + std::string(2028, 'a'); }, false },
        { [](Json& c) { c["terms_url"] = "https://tellurim.app/" + std::string(2027, 'a'); }, true },
    };
    for (const auto& [change, valid] : cases) {
        auto document = samples::capabilities();
        change(document);
        // Reading has to succeed even for the invalid rows, because the values are judged only by
        // validate() below.
        auto capabilities = ServiceAccountCapabilities::fromJson(document);
        if (valid)
            EXPECT_NO_THROW(capabilities.validate()) << document.dump();
        else
            EXPECT_THROW(capabilities.validate(), ServiceProfileError) << document.dump();
    }
}

TEST(ServiceAccountCapabilitiesTests, TrustsPolicyLinksOnKnownHostsOnly)
{
    struct LinkCase {
        const char* link;
        const char* origin;
        bool trusted;
    };
    // A link is accepted on the origin's own host when the ports agree, with a missing port
    // counting as 443 and letter case in the host ignored. It must use https and carry no user,
    // query or fragment. The two fixed hosts are accepted whatever the origin is, even when it is
    // not a URL, but only on port 443.
    const LinkCase cases[] = {
        { "https://play.example.org/terms", "https://play.example.org:443", true },
        { "https://play.example.org/terms", "https://play.example.org:8443", false },
        { "https://play.example.org:8443/terms", "https://play.example.org:8443", true },
        { "https://play.example.org/terms?v=1", "https://play.example.org", false },
        { "https://play.example.org/terms#top", "https://play.example.org", false },
        { "https://user@play.example.org/terms", "https://play.example.org", false },
        { "http://play.example.org/terms", "https://play.example.org", false },
        { "https://other.example.org/terms", "https://play.example.org", false },
        { "https://tellurim.app/terms", "https://play.example.org", true },
        { "https://www.tellurim.app:443/privacy", "not a url", true },
        { "https://www.tellurim.app:8443/privacy", "https://www.tellurim.app", false },
        { "https://PLAY.example.org/terms", "https://play.EXAMPLE.org", true },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(
            ServiceAccountCapabilities::trustedPolicyURL(entry.link, entry.origin).has_value(), entry.trusted)
            << entry.link << " from " << entry.origin;
}

TEST(ServiceAccountSecurityTests, ReadsTheFlatObjectAndJudgesAcceptance)
{
    auto document = samples::capabilities();
    // The security members lie beside the capability members in one flat object, so the sample is
    // extended rather than nested.
    document.update(
        Json { { "email_verified", false }, { "email_required", true }, { "policies_accepted", true } });
    auto security = ServiceAccountSecurity::fromJson(document);
    EXPECT_TRUE(security.requiresEmailBeforeJoining());
    EXPECT_FALSE(security.requiresPolicyForNewCharacter());
    // Without capabilities to compare with, policies_accepted alone is not enough.
    EXPECT_FALSE(security.hasAcceptedPolicies(std::nullopt));
    EXPECT_TRUE(security.hasAcceptedPolicies(security.capabilities));
    auto raised = security.capabilities;
    // Acceptance belongs to the announced versions, so a new terms version makes an earlier
    // acceptance count no longer.
    raised.termsVersion = "2026-03";
    EXPECT_FALSE(security.hasAcceptedPolicies(raised));

    document["email_verified"] = true;
    EXPECT_FALSE(ServiceAccountSecurity::fromJson(document).requiresEmailBeforeJoining());

    auto noRecovery = document;
    noRecovery["email_recovery"] = false;
    noRecovery["signup_email_required"] = false;
    // Here reading itself throws, unlike ServiceAccountCapabilities::fromJson, which reads the
    // same email_recovery of false and leaves the refusal to validate().
    EXPECT_THROW(ServiceAccountSecurity::fromJson(noRecovery), ServiceProfileError);
}

TEST(ServiceFerryCapabilitiesTests, RequiresTheStandardCartridges)
{
    // All three of these regions have to be present with exactly these hashes before any optional
    // region is considered.
    const Json standard { { "kanto", "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc" },
        { "johto", "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
        { "hoenn", "f3ae088181bf583e55daf962a92bb46f4f1d07b7" } };
    auto capabilities
        = ServiceFerryCapabilities::fromJson(Json { { "mode", "enabled" }, { "regions", standard } });
    EXPECT_TRUE(capabilities.permitsNewTravel());
    EXPECT_EQ(capabilities.advertised(),
        (std::set<ServiceGameRegion> {
            ServiceGameRegion::kanto, ServiceGameRegion::johto, ServiceGameRegion::hoenn }));
    EXPECT_EQ(ServiceFerryCapabilities::romSHA1(ServiceGameRegion::johtoRedux),
        "891496dd316484c2bc99d63abe64b35a13ba34ce");

    // Hashes compare as exact text, so the upper-case form fails. An optional region may be
    // absent, but if listed its hash must equal the one from romSHA1. A region name that is not
    // known is skipped along with its value.
    const std::pair<std::function<void(Json&)>, bool> cases[] = {
        { [](Json& r) { r.erase("johto"); }, false },
        { [](Json& r) { r["kanto"] = "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"; }, false },
        { [](Json& r) { r["johto-redux"] = "0000000000000000000000000000000000000000"; }, false },
        { [](Json& r) { r["johto-redux"] = "891496dd316484c2bc99d63abe64b35a13ba34ce"; }, true },
        { [](Json& r) { r["sinnoh"] = "anything"; }, true },
    };
    for (const auto& [change, valid] : cases) {
        auto regions = standard;
        change(regions);
        Json document { { "mode", "recovery" }, { "regions", regions } };
        if (valid) {
            auto read = ServiceFerryCapabilities::fromJson(document);
            // The recovery mode is readable but does not open new travel.
            EXPECT_FALSE(read.permitsNewTravel());
            EXPECT_FALSE(read.advertised().contains(ServiceGameRegion::kantoRadical));
        } else {
            EXPECT_THROW(ServiceFerryCapabilities::fromJson(document), ServiceProfileError) << regions.dump();
        }
    }
    // An unknown mode is a decoding failure, with a different exception type from a wrong region
    // table. The mode is case-sensitive.
    EXPECT_THROW(ServiceFerryCapabilities::fromJson(Json { { "mode", "Enabled" }, { "regions", standard } }),
        WireDecodeError);
}

TEST(ServicePolicyReviewTests, AcceptanceIsBuiltOnlyForTheCurrentReview)
{
    auto capabilities = ServiceAccountCapabilities::fromJson(samples::capabilities());
    auto review = ServicePolicyReview::make("account-1", capabilities, "https://play.example.org");
    ASSERT_TRUE(review);
    // make returns an empty optional instead of throwing, both for a malformed account name and
    // for an origin that does not fit the policy links.
    EXPECT_FALSE(ServicePolicyReview::make("account 1", capabilities, "https://play.example.org"));
    EXPECT_FALSE(ServicePolicyReview::make("account-1", capabilities, "https://elsewhere.example.org"));

    // Differs from the review in one link only, which is enough to make it another review.
    auto changedReview = *review;
    changedReview.privacyURL = QUrl("https://tellurim.app/privacy-2");
    const std::string changed = "policy_review_changed";
    // A missing current review is treated like a changed one: both give the server error with its
    // code.
    for (const auto& current : { std::optional<ServicePolicyReview>(), std::optional(changedReview) }) {
        try {
            review->acceptance(true, true, ServiceBetaEligibility::adult, current);
            ADD_FAILURE() << "accepted a stale review";
        } catch (const ServiceProfileError& error) {
            EXPECT_EQ(error.kind(), ServiceProfileError::Case::server);
            EXPECT_EQ(error.code(), changed);
        }
    }
    const std::string invalid = ServiceProfileError::text(ServiceProfileError::Case::invalidRequest);
    EXPECT_EQ(
        failureOf([&] { review->acceptance(false, true, ServiceBetaEligibility::adult, review); }), invalid);
    EXPECT_EQ(failureOf([&] { review->acceptance(true, true, std::nullopt, review); }), invalid);

    auto action = review->acceptance(true, true, ServiceBetaEligibility::minorWithParent, review);
    const auto* accept = action.as<ServiceProfileAction::AcceptPolicies>();
    // as<> yields a null pointer when the action is of another kind, so the test has to stop here
    // before reading through it.
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->terms, "2026-01");
    EXPECT_EQ(accept->privacy, "2026-02");
    EXPECT_EQ(accept->eligibility, ServiceBetaEligibility::minorWithParent);
}

} // namespace
} // namespace prylservices
