#pragma once

#include "ProfileClientFixture.hpp"

#include "Platform/Keychain.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fakeservice {

// A character "red" of a new account, joined on this device: the account holds the device credential the
// save, nuzlocke and shiny clients use.
class DeviceClientEndToEndTest : public ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        profiles = signedIn("ash_k");
        red = create(*profiles, "red", redRegion(), redPlaysNuzlocke());
        account = join(red);
    }

    // The region "red" plays in.
    virtual prylservices::ServiceGameRegion redRegion() const
    {
        return prylservices::ServiceGameRegion::kanto;
    }
    // Whether "red" plays a nuzlocke run.
    virtual bool redPlaysNuzlocke() const { return false; }

    std::shared_ptr<prylservices::ServiceAccount> join(const prylservices::ServiceGameProfile& character)
    {
        return joinThrough(character, *profiles).first;
    }

    // `character` of the account signed in on `through`, joined on a device of its own: its device credential
    // and the account the service keeps the character's saves under.
    std::pair<std::shared_ptr<prylservices::ServiceAccount>, std::string> joinThrough(
        const prylservices::ServiceGameProfile& character, prylservices::ServiceProfileClient& through)
    {
        auto joined = prylservices::ServiceAccount::create(
            std::make_shared<prylservices::KeychainServiceCredentialStorage>("app.tellurim.services",
                "game-profile-" + character.id, std::make_shared<platform::InMemoryKeychain>()));
        testsupport::runTask(joined->restore());
        const auto reply = expect<prylservices::ServiceProfileReply::Joined>(
            through, prylservices::ServiceProfileAction::Join { character.id, joinModes(character) });
        testsupport::runTask(joined->apply(reply.join.provisioning(fake.serverProfile(character.id))));
        return { joined, reply.join.authorityAccount };
    }

    // The rule modes a join of `character` names, as the app asks: a nuzlocke run's for its cartridge.
    static std::optional<std::string> joinModes(const prylservices::ServiceGameProfile& character)
    {
        if (!character.nuzlocke())
            return std::nullopt;
        return prylservices::ServiceNuzlockeModes::clientForROM(character.rom);
    }

    // Starts a request and waits for its one result.
    template <typename Result, typename Start> Result await(Start&& start)
    {
        std::optional<Result> result;
        start([&](Result outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        if (!result)
            throw std::runtime_error("The service did not answer.");
        return std::move(*result);
    }

    std::shared_ptr<prylservices::ServiceProfileClient> profiles;
    prylservices::ServiceGameProfile red;
    std::shared_ptr<prylservices::ServiceAccount> account;
};

} // namespace fakeservice
