#include "PrylServices/ServicePresenceController.hpp"

#include "PresenceDoubles.hpp"
#include "PrylServices/ServiceWorldRoster.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using doubles::ScriptedPresenceSession;

const std::string rom = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
const std::string otherROM = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";

class ServicePresenceControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = ServicePresenceController::create(account, { rom, otherROM }, [this] {
            sessions.push_back(std::make_shared<ScriptedPresenceSession>());
            return sessions.back();
        });
        controller->onChange
            = [this](const ServicePresenceSnapshot& snapshot) { published.push_back(snapshot); };
        controller->onChatChange = [this](const PresenceChatSnapshot& chat) { chats.push_back(chat); };
    }

    // Activates the controller for the cartridge and lets the session report a connection.
    ServicePresenceContext connect(std::uint64_t generation = 1)
    {
        controller->setActive(true);
        controller->setGame(rom, generation);
        auto& session = *sessions.back();
        session.report(PresenceStatus::connected, session.context);
        return controller->context().value();
    }

    int starts() const
    {
        int total = 0;
        for (const auto& session : sessions)
            total += session->starts;
        return total;
    }

    std::shared_ptr<doubles::InMemoryAccount> account = std::make_shared<doubles::InMemoryAccount>();
    std::vector<std::shared_ptr<ScriptedPresenceSession>> sessions;
    std::shared_ptr<ServicePresenceController> controller;
    std::vector<ServicePresenceSnapshot> published;
    std::vector<PresenceChatSnapshot> chats;
};

TEST_F(ServicePresenceControllerTest, ConnectsAndStampsTheConnection)
{
    auto context = connect(7);
    EXPECT_EQ(context.romID, rom);
    EXPECT_EQ(context.emulationGeneration, 7u);
    EXPECT_EQ(context.connectionGeneration, 2u);
    EXPECT_EQ(context.session.playerID, "player-1");
    EXPECT_EQ(context.description(), "ServicePresenceContext(<redacted>)");
    EXPECT_EQ(published.back().money, 5);
    EXPECT_TRUE(controller->publish(PresencePosition {}, context));
    EXPECT_TRUE(controller->sendChat(PresenceChatChannel::global, "hello", context));
    EXPECT_EQ(sessions.back()->chats, std::vector<std::string> { "hello" });
    EXPECT_EQ(controller->chatSnapshot().context, sessions.back()->context);
}

TEST_F(ServicePresenceControllerTest, TheSameGameTwiceConnectsOnce)
{
    controller->setActive(true);
    controller->setGame(rom, 1);
    controller->setGame(rom, 1);
    EXPECT_EQ(starts(), 1);
    controller->setGame(rom, 2);
    EXPECT_EQ(starts(), 2);
}

TEST_F(ServicePresenceControllerTest, GoingInactivePublishesStoppedOnce)
{
    connect();
    published.clear();
    chats.clear();
    controller->setActive(false);
    controller->setActive(false);
    EXPECT_EQ(published, std::vector<ServicePresenceSnapshot> { ServicePresenceSnapshot::stopped() });
    ASSERT_FALSE(chats.empty());
    EXPECT_EQ(chats.back(), PresenceChatSnapshot::unavailable());
    EXPECT_EQ(sessions.back()->stops, 1);
}

TEST_F(ServicePresenceControllerTest, AfterShutdownNothingConnects)
{
    controller->shutdown();
    controller->setActive(true);
    controller->setGame(rom, 1);
    controller->tick();
    EXPECT_EQ(starts(), 0);
    EXPECT_FALSE(controller->context());
}

TEST_F(ServicePresenceControllerTest, UnsupportedCartridgeNeverOpensASession)
{
    controller->setActive(true);
    controller->setGame(std::string(40, 'e'), 1);
    controller->tick();
    EXPECT_EQ(starts(), 0);
    EXPECT_EQ(controller->snapshot(), ServicePresenceSnapshot::stopped());
}

TEST_F(ServicePresenceControllerTest, StaleContextsAreRefused)
{
    auto before = connect();
    controller->resetConnection();
    EXPECT_FALSE(controller->publish(PresencePosition {}, before));
    controller->tick();
    auto& session = *sessions.back();
    session.report(PresenceStatus::connected, session.context);
    auto after = controller->context().value();
    EXPECT_NE(after, before);
    EXPECT_FALSE(controller->sendChat(PresenceChatChannel::local, "hi", before));
    EXPECT_TRUE(controller->publish(std::nullopt, after));
}

TEST_F(ServicePresenceControllerTest, CallbacksOfARetiredConnectionDoNothing)
{
    connect();
    auto& retired = *sessions.back();
    auto staleChange = retired.onChange;
    auto staleChat = retired.onChatChange;
    auto staleRejection = retired.onCredentialRejected;
    auto oldContext = retired.context;
    controller->resetConnection();
    controller->tick();
    auto current = connect();
    published.clear();
    chats.clear();

    staleChange(PresenceSnapshot { oldContext, PresenceStatus::connected, true, {}, 9 });
    staleChat(PresenceChatSnapshot { oldContext, std::nullopt, {}, std::nullopt, false });
    staleRejection(account->credentialRevision(), "player-1");
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(chats.empty());
    EXPECT_TRUE(account->hasToken());
    EXPECT_EQ(controller->context(), current);
}

TEST_F(ServicePresenceControllerTest, AChangedCredentialMakesTheContextAbsent)
{
    connect();
    account->replaceCredential();
    EXPECT_FALSE(controller->context());
    EXPECT_EQ(controller->chatSnapshot(), PresenceChatSnapshot::unavailable());
    controller->tick();
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(sessions.back()->context->credentialRevision, account->credentialRevision());
}

TEST_F(ServicePresenceControllerTest, CredentialRejectionWaitsForItsCallbackThenClearsTheToken)
{
    auto context = connect();
    auto& session = *sessions.back();
    published.clear();
    session.report(PresenceStatus::credentialRejected, session.context);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(controller->context(), context);

    session.onCredentialRejected(context.session.credentialRevision, context.session.playerID);
    EXPECT_FALSE(account->hasToken());
    EXPECT_EQ(published.back(), ServicePresenceSnapshot::stopped());
    controller->tick();
    EXPECT_EQ(starts(), 1);
}

TEST_F(ServicePresenceControllerTest, ASnapshotOfAnotherRevisionRetiresTheConnection)
{
    connect();
    auto& session = *sessions.back();
    auto wrong = *session.context;
    wrong.credentialRevision += 1;
    session.report(PresenceStatus::connected, wrong);
    EXPECT_FALSE(controller->context());
    EXPECT_EQ(session.stops, 1);
    // The callbacks of a retired session do nothing.
    published.clear();
    session.report(PresenceStatus::connected, session.context);
    EXPECT_TRUE(published.empty());
}

TEST_F(ServicePresenceControllerTest, AFailedStartLeavesItIdleUntilTheNextTick)
{
    controller->setActive(true);
    sessions.front()->failStart = true;
    controller->setGame(rom, 1);
    EXPECT_FALSE(controller->context());
    controller->tick();
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(sessions.back()->ticks, 1);
}

TEST_F(ServicePresenceControllerTest, RosterComesFromTheMatchingConnection)
{
    auto context = connect();
    auto& session = *sessions.back();
    PresencePeer peer { "peer-1", "Misty", rom, PresencePosition {}, false, std::nullopt };
    peer.position.inOverworld = true;
    peer.position.facing = 1;
    session.peers = { peer };
    auto roster = controller->worldRoster(context);
    ASSERT_TRUE(roster);
    ASSERT_EQ(roster->players().size(), 1u);
    EXPECT_EQ(roster->players()[0].name(), "Misty");
    controller->resetConnection();
    EXPECT_FALSE(controller->worldRoster(context));
}

} // namespace
} // namespace prylservices
