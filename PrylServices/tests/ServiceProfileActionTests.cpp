#include "PrylServices/ServiceProfileAction.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceAccountError.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using A = ServiceProfileAction;
using prylnetwork::ServiceProfileError;
using R = ServiceGameRegion;

const std::string password = "correct horse";
const std::string token = "legacy-token-0123456789";
const std::string friendA = "friend-a";

std::string body(const ServiceProfileAction& action)
{
    auto bytes = action.encoded();
    return std::string(bytes.begin(), bytes.end());
}

struct BodyCase {
    ServiceProfileAction action;
    std::string expected;
};

TEST(ServiceProfileActionTests, EncodesCompactSortedBodies)
{
    const BodyCase cases[] = {
        { A::Signup { "ash", password, std::nullopt, std::nullopt },
            R"({"action":"signup","login":"ash","password":"correct horse"})" },
        { A::Signup { "ash", password, token, "ash@example.org" },
            R"({"action":"signup","email":"ash@example.org","legacy_token":"legacy-token-0123456789","login":"ash","password":"correct horse"})" },
        { A::FriendAccept { "me", friendA },
            R"({"action":"friend_accept","friend":"friend-a","profile":"me"})" },
        { A::DirectMessage { "me", friendA, "hi/there", "n1" },
            R"({"action":"direct_message","friend":"friend-a","nonce":"n1","profile":"me","text":"hi\/there"})" },
        { A::AcceptPolicies { "t1", "p1", ServiceBetaEligibility::minorWithParent },
            R"({"action":"accept_policies","eligibility":"us-minor-parent-approved","privacy":"p1","terms":"t1"})" },
        { A::CreateProfile { "misty", R::kanto, false },
            R"({"action":"create_profile","region":"kanto","username":"misty"})" },
        { A::CreateProfile { "misty", R::johtoRedux, true },
            R"({"action":"create_profile","modes":"nuzlocke-replacement-v1","nuzlocke":true,"region":"johto-redux","username":"misty"})" },
        { A::CreateProfile { "misty", R::johto, true },
            R"({"action":"create_profile","modes":"nuzlocke-area-pools-v1","nuzlocke":true,"region":"johto","username":"misty"})" },
        { A::Join { "c1", std::nullopt }, R"({"action":"join","profile":"c1"})" },
        { A::RecoverNuzlocke { "c1" },
            R"({"action":"join","modes":"nuzlocke-area-pools-recovery-v1","profile":"c1"})" },
        { A::NuzlockeLeaderboard { 100, 0 }, R"({"action":"leaderboard","after":0,"limit":100,"v":1})" },
        { A::BattleRankings { std::nullopt, 50, 0, std::nullopt },
            R"({"limit":50,"offset":0,"region":"all","v":1})" },
        { A::BattleRankings { R::hoenn, 50, 10, "c1" },
            R"({"limit":50,"offset":10,"profile":"c1","region":"hoenn","v":1})" },
        { A::ClaimLegacy { token, R::kantoRadical },
            R"({"action":"claim_legacy","legacy_token":"legacy-token-0123456789","region":"kanto-radical"})" },
        { A::DeleteProfile { std::string(32, 'a'), "misty" },
            R"({"action":"delete_profile","confirm_username":"misty","profile":")" + std::string(32, 'a')
                + R"("})" },
        { A::Logout {}, R"({"action":"logout"})" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(body(entry.action), entry.expected);
}

TEST(ServiceProfileActionTests, RefusesActionsThatFailTheirChecks)
{
    const ServiceProfileAction refused[] = {
        A::NuzlockeLeaderboard { 0, 0 },
        A::NuzlockeLeaderboard { 101, 0 },
        A::NuzlockeLeaderboard { 10, -1 },
        A::BattleRankings { std::nullopt, 50, -1, std::nullopt },
        A::DirectMessage { "me", "me", "hello", "n1" },
        A::DirectMessage { "me", friendA, "line\nbreak", "n1" },
        A::DirectMessage { "me", friendA, "hello", "bad nonce" },
        A::FriendAccept { "me", "me" },
        A::FriendRemove { "me", "not valid" },
        A::Friends { "" },
        A::DeleteProfile { std::string(31, 'a'), "misty" },
        A::DeleteProfile { std::string(33, 'a'), "misty" },
        A::DeleteProfile { std::string(31, 'a') + "A", "misty" },
        A::FriendRequest { "me", "x" },
        A::Login { "ash", "elevenchars" },
        A::Login { "ash", std::string(1025, 'p') },
        A::Login { std::string(385, 'l'), password },
        A::Join { "c1", "nuzlocke-area-pools-recovery-v1" },
        A::RequestPasswordReset { "ash", "not-an-email" },
        A::AcceptPolicies { "t 1", "p1", ServiceBetaEligibility::adult },
        A::DirectMessage { "me", friendA, std::string(281, 'x'), "n1" },
        A::CreateProfile { std::string(385, 'u'), R::kanto, false },
        A::Signup { "ash", password, std::nullopt, "not-an-email" },
    };
    for (const auto& action : refused) {
        try {
            action.encoded();
            ADD_FAILURE() << "encoded " << action.payload().index();
        } catch (const ServiceProfileError& error) {
            EXPECT_EQ(error.kind(), ServiceProfileError::Case::invalidRequest) << action.payload().index();
        }
    }
    EXPECT_THROW(A(A::ClaimLegacy { "short", R::kanto }).encoded(), ServiceAccountError);
    EXPECT_THROW(A(A::Signup { "a", "short", "short", std::nullopt }).encoded(), ServiceAccountError);
}

TEST(ServiceProfileActionTests, AcceptsTheBoundaries)
{
    const ServiceProfileAction accepted[] = {
        A::Login { "ash", "twelve chars" },
        A::Login { "ash", std::string(1024, 'p') },
        A::Login { "ash",
            "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
            "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600" },
        A::DirectMessage { "me", friendA, std::string(280, 'x'), "n1" },
        A::Join { "c1", "nuzlocke-replacement-v1" },
        A::CreateProfile { std::string(384, 'u'), R::kanto, false },
    };
    for (const auto& action : accepted)
        EXPECT_NO_THROW(action.encoded()) << action.payload().index();
}

TEST(ServiceProfileActionTests, BodyOfExactly8192BytesIsSentAndOneMoreIsNot)
{
    // Escaped slashes cost two bytes each, so a long legacy token of slashes is what can outgrow the limit.
    auto signup = [](std::size_t slashes, std::size_t letters) {
        return A(A::Signup {
            "ash", password, std::string(slashes, '/') + std::string(letters, 'a'), std::nullopt });
    };
    auto overhead = signup(0, 16).encoded().size() - 16;
    auto room = 8192 - overhead;
    auto slashes = room / 2;
    EXPECT_EQ(signup(slashes, room - 2 * slashes).encoded().size(), 8192u);
    try {
        signup(slashes, room - 2 * slashes + 1).encoded();
        ADD_FAILURE() << "sent a body of 8,193 bytes";
    } catch (const ServiceProfileError& error) {
        EXPECT_EQ(error.kind(), ServiceProfileError::Case::invalidRequest);
    }
}

TEST(ServiceProfileActionTests, KnowsPathsAccountNeedsAndNeverPrintsItself)
{
    EXPECT_EQ(A(A::NuzlockeLeaderboard { 1, 0 }).endpointPath(), "/v3/nuzlocke");
    EXPECT_EQ(A(A::BattleRankings { std::nullopt, 1, 0, std::nullopt }).endpointPath(), "/v3/rankings");
    EXPECT_EQ(A(A::Profiles {}).endpointPath(), "/v3/account");
    for (const A& action : { A(A::Capabilities {}), A(A::FerryCapabilities {}), A(A::TradeCapabilities {}),
             A(A::Signup { "a", password, std::nullopt, std::nullopt }), A(A::Login { "a", password }),
             A(A::RequestPasswordReset { "a", "a@b.c" }) })
        EXPECT_FALSE(action.requiresAccount());
    for (const A& action :
        { A(A::Community {}), A(A::SecurityStatus {}), A(A::Profiles {}), A(A::Logout {}) }) {
        EXPECT_TRUE(action.requiresAccount());
        EXPECT_TRUE(action.requiresLogin());
    }
    A secret = A::Login { "ash", password };
    EXPECT_EQ(secret.description(), "ServiceProfileAction(<redacted>)");
    EXPECT_EQ(secret.debugDescription(), "ServiceProfileAction(<redacted>)");
}

} // namespace
} // namespace prylservices
