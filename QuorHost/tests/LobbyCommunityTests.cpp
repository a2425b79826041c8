#include "LobbyFixture.hpp"

#include "QuorHost/lobby/CommunityPanelModel.hpp"

namespace quorhost::testing {
namespace {

using Action = prylservices::ServiceProfileAction;
using prylservices::ServiceGameRegion;

// Two players, each in a lobby of their own over the same service.
class LobbyCommunityTest : public LobbyTest {
protected:
    void SetUp() override
    {
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");

        auto otherEnvironment = environment;
        otherEnvironment.credentialStorage = [this](std::string, std::string account) {
            auto& item = otherItems[account];
            if (!item)
                item = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
            if (account == QuorProfileLobbyModel::legacyKeychainAccount && !item->record)
                item->record = keychain(account)->record;
            return std::static_pointer_cast<prylservices::ServiceCredentialStorage>(item);
        };
        other = std::make_unique<QuorProfileLobbyModel>(otherEnvironment);
        run(other->start(true));
        monitor->report(platform::NetworkPathStatus::satisfied);
        ASSERT_TRUE(testsupport::waitUntil([&] { return other->online() && !other->busy(); }));
        run(other->authenticate("rival", "another long password", true, false, ""));
        run(other->acceptPolicies(
            true, true, prylservices::ServiceBetaEligibility::adult, *other->policyReview()));
        library->add(ServiceGameRegion(ServiceGameRegion::johto).romSHA1());
        run(other->create("Gold", ServiceGameRegion::johto, false));
        ASSERT_TRUE(other->selected()) << other->message();
        gold = *other->selected();
    }

    std::map<std::string, std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage>> otherItems;
    std::unique_ptr<QuorProfileLobbyModel> other;
    prylservices::ServiceGameProfile red;
    prylservices::ServiceGameProfile gold;
};

TEST_F(LobbyCommunityTest, FriendsExchangePrivateMessages)
{
    EXPECT_TRUE(testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Gold" }, red.id)));
    ASSERT_TRUE(lobby().friends());
    ASSERT_EQ(lobby().friends()->outgoing.size(), 1u);
    EXPECT_EQ(lobby().friends()->outgoing[0].player, gold.id);

    // Not friends yet: no private messages.
    lobby().selectDirectFriend(gold.id);
    EXPECT_FALSE(testsupport::runTask(lobby().sendDirectMessage(red.id, gold.id, "hi", "nonce-1")));
    EXPECT_EQ(lobby().socialMessage(), "Accept a friend request before sending private messages.");

    run(other->refreshFriends(gold.id));
    ASSERT_TRUE(other->friends());
    ASSERT_EQ(other->friends()->incoming.size(), 1u);
    EXPECT_TRUE(testsupport::runTask(other->updateFriend(Action::FriendAccept { gold.id, red.id }, gold.id)));
    ASSERT_EQ(other->friends()->friends.size(), 1u);

    other->selectDirectFriend(red.id);
    EXPECT_TRUE(
        testsupport::runTask(other->sendDirectMessage(gold.id, red.id, "Meet me in Goldenrod", "nonce-2")));
    ASSERT_TRUE(other->directThread());
    EXPECT_EQ(other->directThread()->messages.back().text, "Meet me in Goldenrod");

    run(lobby().refreshFriends(red.id));
    run(lobby().refreshDirectMessages(red.id, gold.id));
    EXPECT_EQ(lobby().socialMessage(), "");
    ASSERT_TRUE(lobby().directThread());
    EXPECT_EQ(lobby().directThread()->messages.back().text, "Meet me in Goldenrod");

    // Removing the friend drops the shown thread.
    EXPECT_TRUE(testsupport::runTask(lobby().updateFriend(Action::FriendRemove { red.id, gold.id }, red.id)));
    EXPECT_FALSE(lobby().selectedDirectFriend());
    EXPECT_FALSE(lobby().directThread());
}

TEST_F(LobbyCommunityTest, SocialRefusalsShowTheFriendsTexts)
{
    EXPECT_FALSE(
        testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Nobody" }, red.id)));
    EXPECT_EQ(lobby().socialMessage(), "That character could not be found. Check their exact username.");
    EXPECT_FALSE(
        testsupport::runTask(lobby().updateFriend(Action::FriendAccept { red.id, gold.id }, red.id)));
    EXPECT_EQ(lobby().socialMessage(), "That request has changed. Refresh your friends and try again.");
    // A snapshot of another character than the one asked for is not taken.
    EXPECT_FALSE(
        testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Gold" }, gold.id)));
    EXPECT_EQ(lobby().socialMessage(), "Could not connect to Friends. Check your connection and try again.");
}

TEST_F(LobbyCommunityTest, FeedsLoadForTheSignedInAccountAndAreClearedWhenItChanges)
{
    fake.setOnline(gold.id, true);
    run(lobby().refreshCommunity(false));
    ASSERT_TRUE(lobby().community());
    EXPECT_EQ(lobby().communityMessage(), "");
    run(lobby().loadNuzlockeLeaderboard(false));
    EXPECT_TRUE(lobby().nuzlockeLeaderboard());
    run(lobby().loadBattleRankings(std::nullopt, false));
    EXPECT_TRUE(lobby().battleRankings());
    ASSERT_TRUE(lobby().battleRankingsProfile());
    EXPECT_EQ(lobby().battleRankingsProfile()->id, red.id);
    run(lobby().refreshSavedStats(false));
    EXPECT_TRUE(lobby().savedStatsUpdatedAt());

    // The same account signing in again keeps them; another account clears them.
    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    EXPECT_TRUE(lobby().community());
    auto revision = lobby().socialRevision();
    run(lobby().authenticate("rival", "another long password", false, false, ""));
    EXPECT_FALSE(lobby().community());
    EXPECT_FALSE(lobby().nuzlockeLeaderboard());
    EXPECT_FALSE(lobby().battleRankings());
    EXPECT_FALSE(lobby().savedStatsUpdatedAt());
    EXPECT_EQ(lobby().socialRevision(), revision + 1);
}

TEST_F(LobbyCommunityTest, FeedsWaitWhileTheGameIsShownUnlessAskedFromIt)
{
    run(lobby().joinSelected());
    ASSERT_TRUE(lobby().showingPlayer());
    auto before = fake.requests().size();
    run(lobby().refreshCommunity(false));
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_FALSE(lobby().community());
    run(lobby().refreshCommunity(true));
    EXPECT_TRUE(lobby().community());
}

TEST_F(LobbyCommunityTest, TheOnlinePanelListsThePlayerAnotherAccountJoinedAndFiltersByRegion)
{
    CommunityPanelModel panel;
    panel.setModel(&lobby());
    panel.setTab("online");
    panel.setShown(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel.onlineAvailable(); }));
    EXPECT_EQ(panel.onlineTotal(), "0");
    EXPECT_TRUE(panel.players().isEmpty());

    run(other->joinSelected());
    ASSERT_TRUE(other->showingPlayer()) << other->message();
    panel.refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel.players().size() == 1; }));
    const auto gold = panel.players().front().toMap();
    EXPECT_EQ(gold.value("username").toString(), "Gold");
    EXPECT_EQ(gold.value("caption").toString(),
        QString::fromStdString(ServiceGameRegion(ServiceGameRegion::johto).title()) + " · Normal");
    EXPECT_EQ(panel.onlineTotal(), "1");
    EXPECT_EQ(panel.onlineNuzlocke(), "0");
    EXPECT_EQ(panel.partialNote(), "");

    // The filter narrows the list only; the counts stay those of everyone online.
    for (const auto& [region, listed] : { std::pair { "kanto", 0 }, { "johto", 1 }, { "", 1 } }) {
        panel.setOnlineRegion(region);
        EXPECT_EQ(panel.players().size(), listed) << region;
        EXPECT_EQ(panel.onlineTotal(), "1") << region;
    }
}

} // namespace
} // namespace quorhost::testing
