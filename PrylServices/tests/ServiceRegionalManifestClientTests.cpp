#include "PrylServices/regional/ServiceRegionalManifestClient.hpp"

#include "PrylServices/WireJson.hpp"
#include "PrylServices/tests/SignedInClientTest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace regionalmanifesttests {

using namespace prylservices;
using pryltrade::ServiceSaveError;
using ErrorCase = ServiceSaveError::Case;

const std::string token = "manifest-token-0123456789";
const std::string nonce = "00112233445566778899aabbccddeeff";

// A manifest that answers exactly one request and credential: the smallest stand-in for the regional
// policy's manifest that lets the client's checks show.
struct Regional {
    struct Request {
        std::string profile;
        std::string nonce;
    };
    struct Manifest {
        std::string nonce;
        std::string credentialDigest;
    };
    static constexpr std::size_t maximumBytes = 131072;

    static std::string profile(const Request& request) { return request.profile; }
    static std::vector<std::uint8_t> encoded(const Request& request)
    {
        const std::string text
            = nlohmann::json { { "nonce", request.nonce }, { "profile", request.profile } }.dump();
        return { text.begin(), text.end() };
    }
    static Manifest decode(
        std::span<const std::uint8_t> body, const Request& request, const std::string& digest)
    {
        const auto json = wirejson::parse(body);
        Manifest manifest { wirejson::required(json, "nonce", wirejson::asText),
            wirejson::required(json, "credential_digest", wirejson::asText) };
        if (manifest.nonce != request.nonce
            || wirejson::required(json, "profile", wirejson::asText) != request.profile
            || manifest.credentialDigest != digest)
            throw std::runtime_error("Not the manifest of this request.");
        return manifest;
    }
    static const std::string& credentialDigest(const Manifest& manifest) { return manifest.credentialDigest; }
};

using Client = regional::ServiceRegionalManifestClient<Regional>;

std::string manifestJson(const std::string& forToken = token, const std::string& answeredNonce = nonce)
{
    return R"({"credential_digest":")" + platform::sha256Hex(forToken) + R"(","nonce":")" + answeredNonce
        + R"(","profile":"player-a"})";
}

class ManifestClientTest : public doubles::SignedInClientTest<Client> {
protected:
    ManifestClientTest()
        : SignedInClientTest(token)
    {
    }

    prylnetwork::SpeechCancellation start(const std::string& profile = "player-a")
    {
        return client->start(
            { profile, nonce }, [this](Client::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
    }

    std::shared_ptr<Client::Manifest> issue()
    {
        const std::size_t before = outcomes.size();
        start();
        http->reply(200, manifestJson());
        if (outcomes.size() != before + 1
            || !std::holds_alternative<std::shared_ptr<Client::Manifest>>(outcomes.back()))
            throw std::runtime_error("No manifest was issued.");
        return std::get<std::shared_ptr<Client::Manifest>>(outcomes.back());
    }

    std::optional<ServiceSaveError> lastError() const
    {
        if (outcomes.empty())
            return std::nullopt;
        if (const auto* error = std::get_if<ServiceSaveError>(&outcomes.back()))
            return *error;
        return std::nullopt;
    }

    void replaceToken(const std::string& replacement)
    {
        testsupport::runTask(account->apply(ServiceProvisioning::make(*account->profile(), replacement)));
    }
};

TEST_F(ManifestClientTest, postsTheRequestWithTheBearerAndIssuesTheManifestOfThatCredential)
{
    start();
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent[0].request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v2/regional-manifest");
    const std::string body = R"({"nonce":")" + nonce + R"(","profile":"player-a"})";
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), body);
    const std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" },
        { "Accept", "application/json" }, { "Accept-Encoding", "identity" },
        { "Content-Length", std::to_string(body.size()) }, { "Authorization", "Bearer " + token } };
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.timeout, std::chrono::seconds(15));

    http->head(200, { { "Content-Type", "APPLICATION/JSON; charset=utf-8" } });
    http->body(manifestJson());
    http->complete();
    ASSERT_EQ(outcomes.size(), 1u);
    const auto manifest = std::get<std::shared_ptr<Client::Manifest>>(outcomes[0]);
    EXPECT_EQ(manifest->manifest().nonce, nonce);
    EXPECT_EQ(manifest->credentialRevision(), account->credentialRevision());
    EXPECT_TRUE(manifest->isActive());
    EXPECT_TRUE(client->isCurrent(manifest));
}

TEST_F(ManifestClientTest, aNewClientRefusesAtOnceWithAnInertToken)
{
    auto fresh = Client::create(account, http, clock);
    std::optional<Client::Outcome> outcome;
    const auto handle
        = fresh->start({ "player-a", nonce }, [&](Client::Outcome result) { outcome = result; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(std::get<ServiceSaveError>(*outcome), ServiceSaveError(ErrorCase::unavailable));
    handle.cancel();
    EXPECT_TRUE(http->sent.empty());
}

TEST_F(ManifestClientTest, aRequestForAnotherCharacterIsRefusedAndLeavesTheIssuedManifest)
{
    const auto manifest = issue();
    start("player-b");
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::invalidRequest));
    EXPECT_EQ(http->sent.size(), 1u);
    EXPECT_TRUE(client->isCurrent(manifest));
}

TEST_F(ManifestClientTest, aReplyForAnotherCredentialIsRefusedAndNothingIsIssued)
{
    start();
    http->reply(200, manifestJson("another-token-0123456789"));
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::invalidResponse));
    start();
    http->reply(200, manifestJson(token, std::string(32, 'f')));
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::invalidResponse));
}

TEST_F(ManifestClientTest, aSecondStartIsBusyUnlessTheFirstLostItsCredential)
{
    start();
    start();
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::busy));
    EXPECT_FALSE(*http->sent[0].cancelled);

    replaceToken("replaced-token-0123456789");
    start();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::accountChanged));
    EXPECT_TRUE(*http->sent[0].cancelled);
    ASSERT_EQ(http->sent.size(), 2u);
    http->reply(200, manifestJson("replaced-token-0123456789"));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Client::Manifest>>(outcomes.back()));
}

TEST_F(ManifestClientTest, onlyAnExactRejectionDropsTheCredential)
{
    start();
    http->head(401, { { "X-Tellurim-Auth", "Rejected" } });
    EXPECT_EQ(lastError(), ServiceSaveError::httpStatus(401));
    EXPECT_EQ(account->state(), ServiceAccountState::connected);

    start();
    http->head(401, { { "X-Tellurim-Auth", "rejected" } });
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::credentialRejected));
    EXPECT_EQ(account->state(), ServiceAccountState::needsCredential);
}

TEST_F(ManifestClientTest, aValidReplyAfterTheDeadlineIssuesNothing)
{
    start();
    http->head(200, { { "Content-Type", "application/json" } });
    http->body(manifestJson());
    clock->jump(Client::requestTimeout);
    http->complete();
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::timedOut));

    start();
    clock->advance(Client::requestTimeout);
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::timedOut));
    EXPECT_TRUE(*http->sent.back().cancelled);
}

TEST_F(ManifestClientTest, bodiesUpToTheLimitAreRead)
{
    const std::string padded
        = manifestJson() + std::string(Regional::maximumBytes - manifestJson().size(), ' ');
    start();
    http->head(200, { { "Content-Type", "application/json" } });
    http->body(padded);
    http->complete();
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Client::Manifest>>(outcomes.back()));

    start();
    http->head(200, { { "Content-Type", "application/json" } });
    http->body(padded + " ");
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::responseTooLarge));
    start();
    http->head(200, { { "Content-Type", "application/json" }, { "Content-Length", "131073" } });
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::responseTooLarge));
}

TEST_F(ManifestClientTest, deactivationCancelsTheRequestAndRevokesTheManifest)
{
    const auto manifest = issue();
    int revocations = 0;
    manifest->bindRevocation([&] { ++revocations; });
    start();
    EXPECT_EQ(revocations, 1);
    EXPECT_FALSE(manifest->isActive());
    client->setActive(false);
    EXPECT_EQ(lastError(), ServiceSaveError(ErrorCase::cancelled));
    EXPECT_FALSE(client->isCurrent(manifest));

    client->setActive(true);
    const auto second = issue();
    second->bindRevocation([&] { ++revocations; });
    client->setActive(false);
    EXPECT_EQ(revocations, 2);
    EXPECT_FALSE(client->isCurrent(second));
}

TEST_F(ManifestClientTest, aManifestStopsBeingCurrentWhenItsCredentialOrConnectionChanges)
{
    const auto first = issue();
    const auto second = issue();
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(client->isCurrent(first));
    EXPECT_TRUE(client->isCurrent(second));

    client->resetConnection();
    EXPECT_FALSE(client->isCurrent(second));

    const auto third = issue();
    replaceToken("replaced-token-0123456789");
    EXPECT_FALSE(client->isCurrent(third));
    EXPECT_FALSE(third->isActive());
}

TEST_F(ManifestClientTest, aRevocationIsBoundOnceAndRunsOnce)
{
    const auto manifest = issue();
    int runs = 0;
    manifest->bindRevocation([&] { ++runs; });
    try {
        manifest->bindRevocation([&] { runs += 10; });
        ADD_FAILURE() << "A second binding was taken.";
    } catch (const ServiceSaveError& error) {
        EXPECT_EQ(error, ServiceSaveError(ErrorCase::invalidRequest));
    }
    client->resetConnection();
    client->resetConnection();
    EXPECT_EQ(runs, 1);

    const auto revoked = issue();
    client->shutdown();
    try {
        revoked->bindRevocation([&] { runs += 100; });
        ADD_FAILURE() << "A binding to a revoked manifest was taken.";
    } catch (const ServiceSaveError& error) {
        EXPECT_EQ(error, ServiceSaveError(ErrorCase::cancelled));
    }
    EXPECT_EQ(runs, 101);
}

TEST_F(ManifestClientTest, releasingTheClientRevokesItsManifest)
{
    const auto manifest = issue();
    client.reset();
    EXPECT_FALSE(manifest->isActive());
}

} // namespace regionalmanifesttests
