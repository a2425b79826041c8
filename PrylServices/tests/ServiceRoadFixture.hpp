/*
 * Gives each derived test an account that is already connected, restored from a stored record,
 * together with a scripted HTTP client and a hand-driven clock. The test hands these to the client
 * it examines.
 */
#pragma once

#include "ClientDoubles.hpp"
#include "CredentialStorageDoubles.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A connected account over scripted transport and clock, for the clients of the save service's road.
namespace prylservices::doubles {

class ServiceRoadTest : public ::testing::Test {
public:
    // One line per error, so tests compare outcomes as text.
    static std::string errorText(const pryltrade::ServiceSaveError& error)
    {
        std::string text = "error " + std::to_string(static_cast<int>(error.errorCase()));
        using Case = pryltrade::ServiceSaveError::Case;
        // Just these two cases add their code; the others compare by case number alone.
        if (error.errorCase() == Case::httpStatus || error.errorCase() == Case::network)
            text += " " + std::to_string(error.code());
        return text;
    }

protected:
    void SetUp() override
    {
        // The record has to be in the storage before restore() runs, which takes the profile and
        // token from there.
        storage->record = ServiceAccount::Stored { profile(), token }.encoded();
        testsupport::runTask(account->restore());
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(account->state(), ServiceAccount::State::connected);
    }

    static ServiceProfile profile()
    {
        return ServiceProfile::make("Quor West", "https://play.example.org", "player-1",
            ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
    }

    const std::string token = "bearer-token-0123456789";
    // Must stay declared before the account, whose initializer uses it; members are initialized in
    // declaration order.
    std::shared_ptr<ScriptedCredentialStorage> storage = std::make_shared<ScriptedCredentialStorage>();
    std::shared_ptr<ServiceAccount> account = ServiceAccount::create(storage);
    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
};

} // namespace prylservices::doubles
