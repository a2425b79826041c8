#pragma once

#include "ClientDoubles.hpp"
#include "CredentialStorageDoubles.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::doubles {

// An account signed in as "player-a" of "https://play.example.org/quor" with `token`, over a scripted
// transport and clock, and an active `Client` on them; tests collect its outcomes in `outcomes`.
template <typename Client> class SignedInClientTest : public ::testing::Test {
protected:
    explicit SignedInClientTest(const std::string& token)
    {
        testsupport::runTask(account->restore());
        testsupport::runTask(account->apply(
            ServiceProvisioning::make(ServiceProfile::make("Tellurim", "https://play.example.org", "player-a",
                                          ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor"),
                token)));
        client->setActive(true);
    }

    // The error of the one outcome, when there is exactly one and it is an error.
    std::optional<typename Client::Error> onlyError() const
    {
        EXPECT_EQ(outcomes.size(), 1u);
        if (outcomes.size() != 1)
            return std::nullopt;
        if (const auto* error = std::get_if<typename Client::Error>(&outcomes.front()))
            return *error;
        return std::nullopt;
    }

    std::shared_ptr<ScriptedCredentialStorage> storage = std::make_shared<ScriptedCredentialStorage>();
    std::shared_ptr<ServiceAccount> account = ServiceAccount::create(storage);
    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<Client> client = Client::create(account, http, clock);
    std::vector<typename Client::Outcome> outcomes;
};

} // namespace prylservices::doubles
