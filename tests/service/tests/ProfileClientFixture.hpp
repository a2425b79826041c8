#pragma once

#include "tests/service/FakeProfileService.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServicePolicyReview.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ServiceProfileReply.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakeservice {

// How long a test waits for the service fake's answer; generous, for a machine whose every core is busy.
inline constexpr auto answerDeadline = std::chrono::seconds(60);

// Profile clients over the HTTPS client, with helpers that expect a reply.
class ProfileClientTest : public ::testing::Test {
protected:
    std::shared_ptr<prylservices::ServiceProfileClient> makeClient(const prylservices::ServiceProfile& server)
    {
        auto client = prylservices::ServiceProfileClient::create(server, http, clock);
        client->setActive(true);
        return client;
    }

    prylservices::ServiceProfileResult send(
        prylservices::ServiceProfileClient& client, prylservices::ServiceProfileAction action)
    {
        std::optional<prylservices::ServiceProfileResult> result;
        client.start(std::move(action),
            [&](prylservices::ServiceProfileResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        return result.value_or(
            prylservices::ServiceProfileError(prylservices::ServiceProfileError::Case::timedOut));
    }

    template <typename Reply>
    Reply expect(prylservices::ServiceProfileClient& client, prylservices::ServiceProfileAction action)
    {
        auto result = send(client, std::move(action));
        if (const auto* error = std::get_if<prylservices::ServiceProfileError>(&result))
            ADD_FAILURE() << error->what() << " " << error->code();
        const auto* reply = std::get_if<prylservices::ServiceProfileReply>(&result);
        const Reply* value = reply ? reply->as<Reply>() : nullptr;
        if (!value)
            throw std::runtime_error("The service gave another reply.");
        return *value;
    }

    prylservices::ServiceProfileError expectError(
        prylservices::ServiceProfileClient& client, prylservices::ServiceProfileAction action)
    {
        auto result = send(client, std::move(action));
        if (!std::holds_alternative<prylservices::ServiceProfileError>(result))
            throw std::runtime_error("The service accepted what it should refuse.");
        return std::get<prylservices::ServiceProfileError>(result);
    }

    // Signs up a new account, accepts the policies and returns a client signed in with it.
    std::shared_ptr<prylservices::ServiceProfileClient> signedIn(
        const prylservices::ServiceProfile& server, const std::string& login)
    {
        auto client = makeClient(server);
        auto session = expect<prylservices::ServiceLoginSession>(*client,
            prylservices::ServiceProfileAction::Signup {
                login, "a long password", std::nullopt, std::nullopt });
        client->setSession(session);
        auto capabilities = expect<prylservices::ServiceAccountCapabilities>(
            *client, prylservices::ServiceProfileAction::Capabilities {});
        auto review = prylservices::ServicePolicyReview::make(session.account, capabilities, server.origin);
        EXPECT_TRUE(review);
        expect<prylservices::ServiceProfileReply::PoliciesAccepted>(
            *client, review->acceptance(true, true, prylservices::ServiceBetaEligibility::adult, review));
        return client;
    }

    prylservices::ServiceGameProfile create(prylservices::ServiceProfileClient& client,
        const std::string& username,
        prylservices::ServiceGameRegion region = prylservices::ServiceGameRegion::kanto,
        bool nuzlocke = false)
    {
        return expect<prylservices::ServiceProfileReply::Profile>(
            client, prylservices::ServiceProfileAction::CreateProfile { username, region, nuzlocke })
            .profile;
    }

    // Posts `body` to `route` of `server` as the service's clients do, under the bearer `token` and with the
    // headers `more`, without a client's own checks. The reply body, or nothing when the connection dropped.
    std::optional<std::vector<std::uint8_t>> postBody(const prylservices::ServiceProfile& server,
        const std::string& route, std::vector<std::uint8_t> body, const std::string& token,
        const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        const auto endpoint = server.endpoint();
        prylnetwork::HTTPRequest raw;
        raw.url = *prylservices::requests::serviceURL(endpoint.url(), route);
        raw.method = "POST";
        raw.body = std::move(body);
        raw.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
            { "Accept-Encoding", "identity" }, { "Content-Length", std::to_string(raw.body.size()) },
            { "Authorization", "Bearer " + token } };
        raw.headers.insert(raw.headers.end(), more.begin(), more.end());
        std::vector<std::uint8_t> reply;
        std::optional<bool> complete;
        const auto cancellation = http->start(raw, endpoint.tls(), [&](const prylnetwork::HTTPEvent& event) {
            if (const auto* chunk = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value))
                reply.insert(reply.end(), chunk->bytes.begin(), chunk->bytes.end());
            if (const auto* done = std::get_if<prylnetwork::HTTPEvent::Completed>(&event.value))
                complete = !done->failure;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return complete.has_value(); }, answerDeadline));
        return complete.value_or(false) ? std::optional(reply) : std::nullopt;
    }

    std::shared_ptr<prylnetwork::URLSessionHTTPClient> http
        = std::make_shared<prylnetwork::URLSessionHTTPClient>();
    std::shared_ptr<prylnetwork::SystemSpeechScheduler> clock
        = std::make_shared<prylnetwork::SystemSpeechScheduler>();
};

// Profile clients talking to one in-process fake service.
class ProfileClientEndToEndTest : public ProfileClientTest {
protected:
    using ProfileClientTest::signedIn;
    std::shared_ptr<prylservices::ServiceProfileClient> signedIn(const std::string& login)
    {
        return signedIn(fake.serverProfile(), login);
    }

    // Posts `body` to "/v2/ferry" as the ferry client would, under the bearer `token`, without the
    // client's own checks: a journey can be begun without the destination's cartridge, which no test has.
    // The reply body, or nothing when the connection dropped.
    std::optional<std::vector<std::uint8_t>> postFerry(
        std::vector<std::uint8_t> body, const std::string& token)
    {
        return postBody(fake.serverProfile(), "/v2/ferry", std::move(body), token);
    }

    FakeProfileService fake;
};

} // namespace fakeservice
