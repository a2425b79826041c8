/*
 * Runs RegionalManifestClient against a test HTTP double, from the request it posts to the outcome
 * it reports. The fixture's constructor signs in and starts the client, so one request is already
 * waiting when a test body begins. The test answers it through http->reply(), and the callback
 * collects the result in `outcomes`.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylServices/tests/SignedInClientTest.hpp"

#include <gtest/gtest.h>

namespace prylregionalpolicy {
namespace {

using namespace fixtures;
using pryltrade::ServiceSaveError;

// The manifest client over the regional manifest's own types, signed in with the token whose digest the
// fixtures' replies carry.
class RegionalManifestClientTest : public prylservices::doubles::SignedInClientTest<RegionalManifestClient> {
protected:
    RegionalManifestClientTest()
        : SignedInClientTest(bearerToken)
    {
        client->start(request(),
            [this](RegionalManifestClient::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
    }
};

TEST_F(RegionalManifestClientTest, PostsTheCanonicalRequestAndIssuesTheCheckedManifest)
{
    ASSERT_EQ(http->sent.size(), 1u);
    EXPECT_EQ(http->sent[0].request.url.toString().toStdString(),
        "https://play.example.org/quor/v2/regional-manifest");
    EXPECT_EQ(http->sent[0].request.body, request().encoded());

    // The token signed in with and the digest named in the reply both come from bearerToken;
    // otherwise the credential check would refuse this manifest.
    http->reply(200, text(body(reply(request(), nlohmann::json::array({ holding("party:0", '1') })))));
    ASSERT_EQ(outcomes.size(), 1u);
    const auto issued = std::get<std::shared_ptr<RegionalManifestClient::Manifest>>(outcomes[0]);
    EXPECT_EQ(issued->manifest().request(), request());
    EXPECT_EQ(issued->manifest().holdings().size(), 1u);
    EXPECT_TRUE(client->isCurrent(issued));
}

TEST_F(RegionalManifestClientTest, AReplyToAnotherRequestIsAnInvalidResponse)
{
    // Sealed and well formed, with only the nonce differing from the request sent. The decoder's
    // scopeChanged reaches the caller as invalidResponse.
    nlohmann::json other = reply(RegionalManifestRequest(save(), 2, hex('f', 32), std::nullopt));
    http->reply(200, text(body(other)));
    EXPECT_EQ(onlyError(), ServiceSaveError(ServiceSaveError::Case::invalidResponse));
}

} // namespace
} // namespace prylregionalpolicy
