#pragma once

#include "tests/service/FakeProfileService.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServicePolicyReview.hpp"
#include "PrylServices/ServiceProfileClient.hpp"
#include "PrylServices/ServiceProfileReply.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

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

    FakeProfileService fake;
};

} // namespace fakeservice
