#pragma once

#include "ClientDoubles.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace prylservices::doubles {

// A signed-in client of one of the service's endpoints, active, over scripted HTTP and a manual clock;
// tests keep each outcome as one line of text in `results`.
template <typename Client> class LoginSessionClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto server = ServiceProfile::make("Tellurim", "https://play.example.org:8443", "account-1",
            ServiceProfile::Trust::pinnedSPKI, { std::string(64, 'b') }, "af_heart", "/quor");
        client = Client::create(server, http, clock, [this] { return wallClock; });
        client->setActive(true);
        client->setSession(session());
    }

    ServiceLoginSession session(std::int64_t lifetime = 3600) const
    {
        return ServiceLoginSession { "account-1", "ash_k", "bearer-token-0123456789",
            std::chrono::duration_cast<std::chrono::seconds>(wallClock.time_since_epoch()).count()
                + lifetime };
    }

    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::chrono::system_clock::time_point wallClock { std::chrono::seconds(1800000000) };
    std::shared_ptr<Client> client;
    std::vector<std::string> results;
};

} // namespace prylservices::doubles
