/*
 * Takes two signed-in players, and then one with an unknown token, through
 * ServicePresenceController and sessions from tlsPresenceSessionFactory to a fake service. An
 * account object supplies the fake's origin, pin and token as the presence configuration, and
 * receives the refusal when the service turns the token down. Results arrive asynchronously, so
 * the tests poll snapshots and counters with waitUntil before they go on. Each test declares the
 * fake first, so it is destroyed after the controllers and accounts that depend on it.
 */
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylServices/ServiceWorldRoster.hpp"
#include "tests/service/FakePresenceService.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using fakeservice::FakePresenceService;
using prylservices::PresenceAccount;
using prylservices::PresenceStatus;
using prylservices::ServicePresenceController;

const std::string wiringROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// A signed-in account whose presence configuration pins the fake service.
class PinnedAccount final : public PresenceAccount {
public:
    PinnedAccount(const FakePresenceService& fake, std::string playerID, std::string token)
        : fake_(fake)
        , token_(std::move(token))
    {
        profile_.playerID = std::move(playerID);
    }

    State state() const override { return State::connected; }
    std::optional<prylservices::ServiceProfile> profile() const override { return profile_; }
    // The same revision that presenceConfiguration passes to make(), so the configuration belongs
    // to the credential this account reports.
    std::uint64_t credentialRevision() const override { return 1; }
    std::optional<prylservices::PresenceConfiguration> presenceConfiguration() const override
    {
        return prylservices::PresenceConfiguration::make(fake_.origin(),
            prylnetwork::SpeechTLSPolicy::pinnedSPKI({ fake_.pin() }), profile_.playerID, token_, 1, "");
    }
    // Only counts the call: state() and the token stay as they were, so the account goes on
    // offering the same credential.
    void rejectPresenceCredential(std::uint64_t, const std::string&) override { ++rejections; }

    int rejections = 0;

private:
    // A reference, so the fake must outlive the account. The origin and pin are read from it again
    // at each presenceConfiguration call.
    const FakePresenceService& fake_;
    prylservices::ServiceProfile profile_;
    std::string token_;
};

// The controller comes back active and in a game, but possibly not connected yet, so callers must
// wait for the status they need. Controller and session factory get the same ROM set, which holds
// the game chosen here.
std::shared_ptr<ServicePresenceController> runningController(
    const std::shared_ptr<PresenceAccount>& account, const std::string& name)
{
    auto controller = ServicePresenceController::create(
        account, { wiringROM }, prylpresence::tlsPresenceSessionFactory(name, { wiringROM }));
    controller->setActive(true);
    controller->setGame(wiringROM, 1);
    return controller;
}

TEST(PresenceControllerWiring, ControllersMeetThroughTheFakeService)
{
    FakePresenceService fake;
    fake.acceptToken("brock-token-00000001", { "brock", "Brock" });
    fake.acceptToken("misty-token-00000001", { "misty", "Misty" });
    auto brock
        = runningController(std::make_shared<PinnedAccount>(fake, "brock", "brock-token-00000001"), "Brock");
    auto misty
        = runningController(std::make_shared<PinnedAccount>(fake, "misty", "misty-token-00000001"), "Misty");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return brock->snapshot().status == PresenceStatus::connected
            && misty->snapshot().status == PresenceStatus::connected;
    }));

    prylservices::PresencePosition position;
    position.inOverworld = true;
    position.x = 12;
    position.y = 3;
    ASSERT_TRUE(brock->publish(position, brock->context().value()));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // One snapshot serves all three conditions, and the size check comes first so that
        // peers[0] is never read from an empty list.
        auto peers = misty->snapshot().peers;
        return peers.size() == 1 && peers[0].id == "brock" && peers[0].position.x == 12;
    }));
    brock->shutdown();
    // Brock's shutdown is judged from Misty's side: her roster has to lose him.
    ASSERT_TRUE(testsupport::waitUntil([&] { return misty->snapshot().peers.empty(); }));
}

TEST(PresenceControllerWiring, RejectedTokenReachesTheAccount)
{
    FakePresenceService fake;
    // This token was never given to acceptToken, so the service refuses it.
    auto account = std::make_shared<PinnedAccount>(fake, "brock", "revoked-token-000001");
    auto controller = runningController(account, "Brock");
    ASSERT_TRUE(testsupport::waitUntil([&] { return account->rejections == 1; }));
}

} // namespace
