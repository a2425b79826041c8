/*
 * Tests friends, private messages, rankings and saved statistics with two accounts, each in its
 * own lobby model over one fake service. Some tests call the models directly, while others drive
 * the panel models that sit on top of them and wait for their state to settle. A change made by
 * one player reaches the other only when that lobby refreshes or polls, so the tests refresh or
 * wait between steps. Panels that have started loading are hidden and left idle before a test
 * ends.
 */
#include "LobbyFixture.hpp"

#include "QuorHost/lobby/CommunityPanelModel.hpp"
#include "QuorHost/lobby/FriendsPanelModel.hpp"
#include "QuorHost/lobby/PrivateChatPanelModel.hpp"
#include "QuorHost/tests/RegionStandIn.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "tests/service/tests/FireRedProgressSave.hpp"

#include <QUuid>

namespace quorhost::testing {
namespace {

using Action = prylservices::ServiceProfileAction;
using prylservices::ServiceGameRegion;
using testsupport::waitUntil;

QString id(const prylservices::ServiceGameProfile& profile)
{
    return QString::fromStdString(profile.id);
}

// An entry that is no map, or that lacks the key, reads as an empty string, so a comparison with
// real text fails instead of crashing.
QString field(const QVariant& entry, const char* name)
{
    return entry.toMap().value(name).toString();
}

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

        // The copied environment gives the second lobby the same service and game library. Only
        // credential storage is replaced, because two accounts writing to one keychain would
        // overwrite each other's login.
        auto otherEnvironment = environment;
        otherEnvironment.credentialStorage = [this](std::string, std::string account) {
            auto& item = otherItems[account];
            // Storage is created at the first request for an account name and handed out again
            // afterwards, so a login saved by this lobby can be read back later.
            if (!item)
                item = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
            // The legacy item has no record of its own at first, so it takes over the first
            // lobby's; once it holds one, that record is left alone.
            if (account == QuorProfileLobbyModel::legacyKeychainAccount && !item->record)
                item->record = keychain(account)->record;
            return std::static_pointer_cast<prylservices::ServiceCredentialStorage>(item);
        };
        other = std::make_unique<QuorProfileLobbyModel>(otherEnvironment);
        run(other->start(true));
        monitor->report(platform::NetworkPathStatus::satisfied);
        ASSERT_TRUE(testsupport::waitUntil([&] { return other->online() && !other->busy(); }));
        // The account is created here with the third argument true; later sign-ins to existing
        // accounts pass false.
        run(other->authenticate("rival", "another long password", true, false, ""));
        // The review is dereferenced, so authentication must have finished and supplied it before
        // the policies can be accepted.
        run(other->acceptPolicies(
            true, true, prylservices::ServiceBetaEligibility::adult, *other->policyReview()));
        // Creating Gold needs the Johto game in the library, which both lobbies share; SoulSilver
        // was already imported above.
        library->add(ServiceGameRegion(ServiceGameRegion::johto).romSHA1());
        run(other->create("Gold", ServiceGameRegion::johto, false));
        ASSERT_TRUE(other->selected()) << other->message();
        gold = *other->selected();
    }

    // Declared before the model, so it is destroyed after it: the model's credential callback
    // refers to this map.
    std::map<std::string, std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage>> otherItems;
    std::unique_ptr<QuorProfileLobbyModel> other;
    prylservices::ServiceGameProfile red;
    prylservices::ServiceGameProfile gold;
};

TEST_F(LobbyCommunityTest, FriendsExchangePrivateMessages)
{
    // A request names the other player by username, whereas accepting and removing use ids. The
    // last argument is the character whose friends snapshot is expected back.
    EXPECT_TRUE(testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Gold" }, red.id)));
    ASSERT_TRUE(lobby().friends());
    ASSERT_EQ(lobby().friends()->outgoing.size(), 1u);
    EXPECT_EQ(lobby().friends()->outgoing[0].player, gold.id);

    // Not friends yet: no private messages.
    lobby().selectDirectFriend(gold.id);
    EXPECT_FALSE(testsupport::runTask(lobby().sendDirectMessage(red.id, gold.id, "hi", "nonce-1")));
    EXPECT_EQ(lobby().socialMessage(), "Accept a friend request before sending private messages.");

    // The request exists on the service only, so the second lobby has to refresh before it can see
    // it as incoming.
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

    // The first lobby still holds the friends list from before the acceptance, so that is
    // refreshed ahead of the thread. Gold has stayed selected since the refused message, which is
    // why the thread can appear without another selection.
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
    // No request from Gold is waiting, so accepting one is refused as out of date.
    EXPECT_FALSE(
        testsupport::runTask(lobby().updateFriend(Action::FriendAccept { red.id, gold.id }, red.id)));
    EXPECT_EQ(lobby().socialMessage(), "That request has changed. Refresh your friends and try again.");
    // A snapshot of another character than the one asked for is not taken.
    EXPECT_FALSE(
        testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Gold" }, gold.id)));
    // The action is for Red but Gold's snapshot is expected. The mismatched reply is dropped and
    // shown with the same text as a lost connection.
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
    // No region filter is given. The profile remembered beside the rankings must be the selected
    // character, Red.
    run(lobby().loadBattleRankings(std::nullopt, false));
    EXPECT_TRUE(lobby().battleRankings());
    ASSERT_TRUE(lobby().battleRankingsProfile());
    EXPECT_EQ(lobby().battleRankingsProfile()->id, red.id);
    run(lobby().refreshSavedStats(false));
    EXPECT_TRUE(lobby().savedStatsUpdatedAt());

    // The same account signing in again keeps them; another account clears them.
    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    EXPECT_TRUE(lobby().community());
    // Read after the repeated sign-in, so only the account switch is measured. Dropping several
    // feeds at once must raise the revision by exactly one.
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
    // Counted after joining, since joining may send requests of its own. The ordinary refresh must
    // add none, while the one asked for from within the game goes through.
    auto before = fake.requests().size();
    run(lobby().refreshCommunity(false));
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_FALSE(lobby().community());
    run(lobby().refreshCommunity(true));
    EXPECT_TRUE(lobby().community());
}

// The service lists a character while its game is in the presence rooms.
TEST_F(LobbyCommunityTest, TheOnlinePanelListsThePlayersTheServiceSaysAreOnlineAndFiltersByRegion)
{
    CommunityPanelModel panel;
    panel.setModel(&lobby());
    panel.setTab("online");
    panel.setShown(true);
    // Waiting for availability makes the zero below a count that was loaded, not the state before
    // the first answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel.onlineAvailable(); }));
    EXPECT_EQ(panel.onlineTotal(), "0");
    EXPECT_TRUE(panel.players().isEmpty());

    // This changes the service only; the panel learns of it through the refresh that follows.
    fake.setOnline(gold.id, true);
    panel.refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel.players().size() == 1; }));
    const auto listed = panel.players().front().toMap();
    EXPECT_EQ(listed.value("username").toString(), "Gold");
    EXPECT_EQ(listed.value("caption").toString(),
        QString::fromStdString(ServiceGameRegion(ServiceGameRegion::johto).title()) + " · Normal");
    EXPECT_EQ(panel.onlineTotal(), "1");
    EXPECT_EQ(panel.onlineNuzlocke(), "0");
    EXPECT_EQ(panel.partialNote(), "");

    // The filter narrows the list only; the counts stay those of everyone online.
    for (const auto& [region, listed] : { std::pair { "kanto", 0 }, { "johto", 1 }, { "", 1 } }) {
        // Only Gold of Johto is online, so Kanto lists nobody, Johto lists one player, and the
        // empty string removes the filter and lists one again.
        panel.setOnlineRegion(region);
        EXPECT_EQ(panel.players().size(), listed) << region;
        EXPECT_EQ(panel.onlineTotal(), "1") << region;
    }

    // Gone at the next refresh once the service says it left.
    fake.setOnline(gold.id, false);
    panel.refresh();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return panel.players().isEmpty() && panel.onlineTotal() == "0"; }));
}

TEST_F(LobbyCommunityTest, AFriendRequestedInOnePanelIsAcceptedInTheOtherAndBothListEachOther)
{
    FriendsPanelModel mine;
    // With a short poll period this panel notices the acceptance and the removal by itself;
    // nothing in the test refreshes it by hand.
    mine.setPollPeriod(std::chrono::milliseconds(20));
    mine.setModel(&lobby());
    mine.setProfile(id(red));
    mine.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return mine.loaded(); }));
    EXPECT_EQ(mine.friendsHeading(), "Your friends · 0");

    // A refused name stays in the field with the service's reason.
    mine.setUsername("Nobody");
    mine.add();
    ASSERT_TRUE(waitUntil([&] { return !mine.message().isEmpty(); }));
    EXPECT_EQ(mine.message(), "That character could not be found. Check their exact username.");
    EXPECT_EQ(mine.username(), "Nobody");

    // Spaces and the line break around the name are stripped before it is looked up. Success,
    // unlike the refusal above, empties the field and clears the old message.
    mine.setUsername("  Gold\n");
    mine.add();
    ASSERT_TRUE(waitUntil([&] { return mine.outgoing().size() == 1; }));
    EXPECT_EQ(field(mine.outgoing()[0], "username"), "Gold");
    EXPECT_EQ(mine.username(), "");
    EXPECT_EQ(mine.message(), "");

    FriendsPanelModel theirs;
    theirs.setModel(other.get());
    theirs.setProfile(id(gold));
    theirs.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return theirs.incoming().size() == 1; }));
    EXPECT_EQ(field(theirs.incoming()[0], "player"), id(red));
    theirs.accept(id(red));
    // Waiting for the panel to be idle as well as updated keeps the removal below from overlapping
    // with the acceptance.
    ASSERT_TRUE(waitUntil([&] { return theirs.friends().size() == 1 && !theirs.busy(); }));
    EXPECT_TRUE(theirs.incoming().isEmpty());

    // The requester's panel sees the friendship at its next refresh.
    ASSERT_TRUE(waitUntil([&] { return mine.friends().size() == 1; }));
    EXPECT_TRUE(mine.outgoing().isEmpty());
    EXPECT_EQ(mine.friendsHeading(), "Your friends · 1");

    // Removal waits for the confirmation, which closes at once.
    theirs.askRemoval(id(red));
    EXPECT_EQ(theirs.removalTitle(), "Remove Red?");
    theirs.confirmRemoval();
    EXPECT_TRUE(theirs.removing().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return theirs.friends().isEmpty() && !theirs.busy(); }));
    ASSERT_TRUE(waitUntil([&] { return mine.friends().isEmpty(); }));
    // Hiding stops the polling, and the wait lets requests already under way finish, so none is
    // still running when the panels and lobbies are destroyed.
    mine.setShown(false);
    theirs.setShown(false);
    ASSERT_TRUE(waitUntil([&] { return !lobby().socialBusy() && !other->socialBusy(); }));
}

TEST_F(LobbyCommunityTest, AMessageWhoseReplyWasLostIsSentOnceWhenSentAgain)
{
    // Both steps must succeed, since private messages are refused until the friendship exists.
    ASSERT_TRUE(testsupport::runTask(lobby().updateFriend(Action::FriendRequest { red.id, "Gold" }, red.id)));
    ASSERT_TRUE(testsupport::runTask(other->updateFriend(Action::FriendAccept { gold.id, red.id }, gold.id)));

    PrivateChatPanelModel chat;
    chat.setModel(&lobby());
    chat.setProfile(id(red));
    chat.setFriendID(id(gold));
    chat.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return chat.selectedName() == "Gold"; }));
    EXPECT_EQ(lobby().selectedDirectFriend(), gold.id);

    chat.setDraft("  Meet me in Goldenrod  ");
    // Taken after the draft is set, because changing the draft renews the nonce.
    const QString nonce = chat.nonce();
    // The service takes the message, but its reply is lost. To the sender this looks like a failed
    // connection, so the panel cannot tell whether the message arrived.
    fake.dropNextReply("direct_message");
    chat.send();
    ASSERT_TRUE(waitUntil([&] { return !chat.message().isEmpty(); }));
    EXPECT_EQ(chat.message(), "Could not connect to Friends. Check your connection and try again.");
    EXPECT_EQ(chat.draft(), "  Meet me in Goldenrod  ");
    // The unchanged draft keeps its nonce, so the second send repeats the first one's identity and
    // the service does not store a second message.
    EXPECT_EQ(chat.nonce(), nonce);

    ASSERT_TRUE(waitUntil([&] { return chat.sendEnabled(); }));
    chat.send();
    ASSERT_TRUE(waitUntil([&] { return chat.draft().isEmpty(); }));
    ASSERT_EQ(chat.messages().size(), 1);
    // The spaces stay in the draft while it is being edited, but are stripped from the text that
    // is sent.
    EXPECT_EQ(field(chat.messages()[0], "text"), "Meet me in Goldenrod");
    // Once the send is confirmed the nonce changes, so typing the same words again makes a
    // separate message.
    EXPECT_NE(chat.nonce(), nonce);

    other->selectDirectFriend(red.id);
    run(other->refreshDirectMessages(gold.id, red.id));
    ASSERT_TRUE(other->directThread());
    // Counted from the recipient's side, which shows what the service stored rather than what the
    // sender's panel displays.
    EXPECT_EQ(other->directThread()->messages.size(), 1u);

    // Hiding the panel closes the thread in the model.
    chat.setShown(false);
    EXPECT_FALSE(lobby().selectedDirectFriend());
    ASSERT_TRUE(waitUntil([&] { return !lobby().socialBusy(); }));
}

TEST_F(LobbyCommunityTest, BattleRankingsPinTheViewersOwnCharacter)
{
    CommunityPanelModel panel;
    panel.setModel(&lobby());
    panel.setTab("rankings");
    panel.setBattles(true);
    panel.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return panel.battleState() == "empty"; }));
    // The entry named "pinned" tells which kind of card is shown: "unrated" before the first
    // battle and "row" afterwards. The unrated card still shows the starting rating of 1000.
    auto pinned = panel.battlePinned();
    EXPECT_EQ(pinned.value("pinned"), "unrated");
    EXPECT_EQ(pinned.value("caption"), "Not rated yet · win a player battle to enter the board");
    EXPECT_EQ(pinned.value("rating"), "1000");

    // With "0" the first player named is the winner: Red shows 1–0 below and Gold shows 0–1.
    fake.battle().recordFinished(red.id, gold.id, "0");
    panel.refresh();
    ASSERT_TRUE(waitUntil([&] { return panel.battleState() == "rows"; }));
    pinned = panel.battlePinned();
    EXPECT_EQ(pinned.value("pinned"), "row");
    EXPECT_EQ(pinned.value("username"), "Red");
    EXPECT_EQ(pinned.value("caption"), QString::fromStdString(red.region.title()) + " · 1–0 · You");
    const auto rows = panel.battleRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(field(rows[0], "id"), id(red));
    EXPECT_TRUE(rows[0].toMap().value("mine").toBool());
    EXPECT_EQ(field(rows[1], "username"), "Gold");
    EXPECT_FALSE(rows[1].toMap().value("mine").toBool());
    // Only the signs are checked, so the test does not depend on how many points a battle moves.
    EXPECT_GT(rows[0].toMap().value("delta").toInt(), 0);
    EXPECT_LT(rows[1].toMap().value("delta").toInt(), 0);
    EXPECT_EQ(panel.battleMoreNote(), "");

    // The other account sees its own character pinned, under its rank.
    CommunityPanelModel theirs;
    theirs.setModel(other.get());
    theirs.setTab("rankings");
    theirs.setBattles(true);
    theirs.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return theirs.battleState() == "rows"; }));
    EXPECT_EQ(theirs.battlePinned().value("rank").toInt(), 2);
    EXPECT_EQ(
        theirs.battlePinned().value("caption"), QString::fromStdString(gold.region.title()) + " · 0–1 · You");
    // Both boards may still be loading, and both lobbies must be idle before the panels are
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return !lobby().communityLoading() && !other->communityLoading(); }));
}

TEST_F(LobbyCommunityTest, APanelStopsPollingWhileHiddenAndAChosenBoardLoadsAtOnce)
{
    // Counts change signals that arrive while the model is loading, which serves as a measure of
    // how often polls start. The counter is held by reference and the connection lasts as long as
    // the model, so loading has to be over before the test ends.
    const auto pollsOf = [](QuorProfileLobbyModel& model, int& count) {
        QObject::connect(&model, &QuorProfileLobbyModel::communityChanged, &model, [&model, &count] {
            if (model.communityLoading())
                count += 1;
        });
    };
    int mine = 0;
    int theirs = 0;
    pollsOf(lobby(), mine);
    pollsOf(*other, theirs);
    CommunityPanelModel hidden;
    hidden.setPollPeriods(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    hidden.setModel(&lobby());
    hidden.setTab("rankings");
    hidden.setShown(true);
    // One load would follow from merely showing the panel; three show that it keeps polling.
    ASSERT_TRUE(waitUntil([&] { return mine >= 3; }));
    hidden.setShown(false);
    // A load already under way may still finish after hiding, so the count is read only once the
    // model is idle.
    ASSERT_TRUE(waitUntil([&] { return !lobby().communityLoading(); }));
    const int stopped = mine;

    // Another panel polls at the same pace meanwhile: the hidden one would have polled too.
    CommunityPanelModel shown;
    shown.setPollPeriods(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    shown.setModel(other.get());
    shown.setTab("rankings");
    shown.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return theirs >= 5; }));
    EXPECT_EQ(mine, stopped);

    // Choosing the nuzlocke board loads it without waiting for the next poll.
    shown.setPollPeriods(std::chrono::hours(1), std::chrono::hours(1));
    shown.setNuzlocke(true);
    ASSERT_TRUE(waitUntil([&] { return shown.nuzlockeLoaded(); }));
    EXPECT_EQ(shown.nuzlockeMessage(), "");
    shown.setShown(false);
    ASSERT_TRUE(waitUntil([&] { return !other->communityLoading() && !shown.nuzlockeLoading(); }));
}

// "rank username value" of each row of a leader board.
QStringList leaders(const QVariantList& rows)
{
    QStringList shown;
    for (const auto& row : rows)
        shown << field(row, "rank") + " " + field(row, "username") + " " + field(row, "value");
    return shown;
}

// Two accounts whose saves the service admitted see each other on the normal boards, and each sees its own
// character pinned on the battle board and its own saved progress on the stats tab.
TEST_F(LobbyCommunityTest, TwoAccountsWithSavedGamesSeeEachOtherRanked)
{
    using fakeservice::testing::fireRedProgressSave;
    // Creating Blue also selects it, so the second account's pinned character is Blue rather than
    // Gold in this test.
    run(other->create("Blue", ServiceGameRegion::kanto, false));
    ASSERT_TRUE(other->selected()) << other->message();
    const auto blue = *other->selected();
    // Each set bit is one badge: 0x07 gives Red three badges and 0x01 gives Blue one. Blue leads
    // in species caught, 20 to 12, and both have seen 40, so each board expects a different order.
    fakeservice::testing::holdKantoSave(fake, lobby().login()->account, red.id,
        fireRedProgressSave({ .partyCount = 3, .badgeFlags = 0x07, .caught = 12, .seen = 40, .hours = 2 }));
    fakeservice::testing::holdKantoSave(fake, other->login()->account, blue.id,
        fireRedProgressSave({ .partyCount = 5, .badgeFlags = 0x01, .caught = 20, .seen = 40, .minutes = 5 }));
    fake.battle().recordFinished(red.id, blue.id, "0");

    // Both accounts must see the same boards; only the pinned character and the saved statistics
    // depend on who is looking.
    for (auto* model : { &lobby(), other.get() }) {
        const bool mine = model == &lobby();
        CommunityPanelModel panel;
        panel.setModel(model);
        panel.setTab("rankings");
        panel.setShown(true);
        ASSERT_TRUE(waitUntil([&] { return panel.normalState() == "rows"; }));
        EXPECT_EQ(leaders(panel.leaderRows()), (QStringList { "1 Blue 20", "2 Red 12" }));
        panel.setMetric(1);
        // Equal values share a rank: both have seen 40 species, so both are first.
        EXPECT_EQ(leaders(panel.leaderRows()), (QStringList { "1 Blue 40", "1 Red 40" }));
        panel.setMetric(2);
        EXPECT_EQ(leaders(panel.leaderRows()), (QStringList { "1 Red 3", "2 Blue 1" }));
        QStringList units;
        for (const auto& row : panel.leaderRows())
            units << field(row, "unit");
        EXPECT_EQ(units, (QStringList { "badges", "badge" })) << "one badge is no badges";

        panel.setBattles(true);
        ASSERT_TRUE(waitUntil([&] { return panel.battleState() == "rows"; }));
        EXPECT_EQ(panel.battlePinned().value("username"), mine ? "Red" : "Blue");
        EXPECT_EQ(panel.battlePinned().value("rank").toInt(), mine ? 1 : 2);

        panel.setTab("stats");
        // Leftover figures are not enough: the update time must be set and loading must be over
        // before the tiles are read.
        ASSERT_TRUE(waitUntil([&] { return model->savedStatsUpdatedAt() && !model->savedStatsLoading(); }));
        panel.setStatsProfile(mine ? id(red) : id(blue));
        QStringList tiles;
        for (const auto& tile : panel.statsTiles())
            tiles << field(tile, "value");
        // In order: badges, party size, species caught and play time. Red's save sets 2 hours and
        // no minutes, giving "2h 0m"; Blue's sets 5 minutes and gives "0h 5m".
        EXPECT_EQ(tiles.mid(0, 4),
            mine ? (QStringList { "3", "3", "12", "2h 0m" }) : (QStringList { "1", "5", "20", "0h 5m" }));
        panel.setShown(false);
        ASSERT_TRUE(waitUntil([&] {
            return !model->communityLoading() && !model->battleRankingsLoading()
                && !model->savedStatsLoading();
        }));
    }
}

// The world cartridge standing in for Radical Red's Kanto keeps no clock: the stats tab shows the figures
// its save holds and a dash for the play time. The service snapshots no region of the boards the opened
// regions make, and the tab says so rather than that they are still to come.
TEST_F(LobbyCommunityTest, TheStatsTabShowsASavedGameWithoutAClockAndSaysWhyNoRegionIsListed)
{
    const RegionStandIn radical(ServiceGameRegion::kantoRadical, worldprofile::romSHA1());
    const auto misty = createOnService("Misty", ServiceGameRegion::kantoRadical);
    // The save is held under the same cartridge hash the region was just given. It sets 40 minutes
    // of play, so the dash expected below is not the result of an empty figure.
    fakeservice::testing::holdSave(fake, lobby().login()->account, misty.id, worldprofile::romSHA1(),
        fakeservice::testing::fireRedProgressSave(
            { .partyCount = 2, .badgeFlags = 0x03, .caught = 4, .seen = 9, .minutes = 40 }));

    CommunityPanelModel panel;
    panel.setModel(&lobby());
    panel.setTab("stats");
    panel.setShown(true);
    // The tab draws on two feeds, saved statistics for the tiles and the community snapshot for
    // the regions, so both must have arrived.
    ASSERT_TRUE(waitUntil([&] {
        return lobby().savedStatsUpdatedAt() && !lobby().savedStatsLoading() && lobby().community()
            && !lobby().communityLoading();
    }));
    panel.setStatsProfile(id(misty));
    QStringList tiles;
    for (const auto& tile : panel.statsTiles())
        tiles << field(tile, "title") + ": " + field(tile, "value");
    EXPECT_EQ(tiles,
        (QStringList { "Badges: 2", "Party Pokémon: 2", "Unique species caught: 4", "Saved play time: —" }));
    EXPECT_EQ(panel.regionsState(), "none");
    EXPECT_EQ(panel.regionsMissing(),
        "The service keeps regional snapshots of the classic regions only. The Rankings tab ranks the saved "
        "games of every region.");
    panel.setShown(false);
    ASSERT_TRUE(waitUntil([&] { return !lobby().communityLoading() && !lobby().savedStatsLoading(); }));
}

// The stats tab's regions: nothing while the first snapshot loads, the unavailable card without one, a card
// saying why when the snapshot holds no region of the boards, else the regions' cards.
TEST(CommunityRegions, ASnapshotWithoutBoardRegionsSaysWhyAndOneWithThemListsThem)
{
    // The second argument says whether a load is running. Without a snapshot it decides between
    // showing nothing yet and reporting that none is available.
    EXPECT_EQ(CommunityPanelModel::regionsState(nullptr, true), "hidden");
    EXPECT_EQ(CommunityPanelModel::regionsState(nullptr, false), "unavailable");
    prylservices::ServiceCommunitySnapshot snapshot;
    EXPECT_EQ(CommunityPanelModel::regionsState(&snapshot, false), "none");
    prylservices::ServiceWorldActivity::Region region;
    // Taken from the board's own list, so the entry counts as one of its regions whatever that
    // list holds.
    region.region = QuorProfileLobbyModel::boardRegions().front();
    region.characters = 3;
    snapshot.worldActivity.regions.push_back(region);
    // A load is running here too, but a snapshot already exists, so its cards stay visible during
    // a refresh.
    EXPECT_EQ(CommunityPanelModel::regionsState(&snapshot, true), "cards");
    ASSERT_EQ(CommunityPanelModel::regionCards(snapshot).size(), 1);
    EXPECT_EQ(CommunityPanelModel::regionCards(snapshot).front().toMap().value("region").toString(),
        QString::fromStdString(region.region.rawValue()));

    // Only the classic regions are ever snapshotted.
    const QString classicOnly
        = "The service keeps regional snapshots of the classic regions only. The Rankings "
          "tab ranks the saved games of every region.";
    const QString noneSent = "The service's latest snapshot holds none of these regions.";
    // The answer depends on the regions asked about. Replacement regions alone get the explanation
    // about classic regions; once a standard region is among them, as in the full list, the
    // snapshot simply lacks an entry it could have held.
    EXPECT_EQ(CommunityPanelModel::regionsMissing(ServiceGameRegion::replacements()), classicOnly);
    EXPECT_EQ(CommunityPanelModel::regionsMissing(ServiceGameRegion::standard()), noneSent);
    EXPECT_EQ(CommunityPanelModel::regionsMissing(ServiceGameRegion::allCases()), noneSent);
}

// The draft keeps at most 280 Unicode scalars, an emoji of several counting as several, and any change
// gives the message a new nonce, so that only an untouched draft is sent again as the same message.
TEST(PrivateChatDraft, KeepsTheFirst280ScalarsAndRenewsTheNonceOnEveryChange)
{
    PrivateChatPanelModel chat;
    const QString first = chat.nonce();
    // The nonce is a UUID written in lower case without braces, which makes 36 characters;
    // fromString gives a null UUID for text it cannot parse.
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toLower());
    EXPECT_FALSE(QUuid::fromString(first).isNull());

    const QString family = QString::fromUtf8("👨\u200d👩\u200d👧");
    // The family emoji is five scalars: three people and two joiners. After 278 letters only two
    // fit, so the man and the first joiner remain and the other three are cut.
    chat.setDraft(QString(278, 'a') + family);
    // Counted in UCS-4 because QString's own size counts UTF-16 units: the man takes two of them,
    // so size() would give 281 here.
    EXPECT_EQ(chat.draft().toUcs4().size(), 280);
    EXPECT_EQ(chat.draft(), QString(278, 'a') + QString::fromUtf8("👨\u200d"));
    const QString second = chat.nonce();
    EXPECT_NE(second, first);

    // Setting the same text again is no change and must keep the nonce, or a retry would count as
    // a new message.
    chat.setDraft(chat.draft());
    EXPECT_EQ(chat.nonce(), second);
    chat.setDraft("hello");
    EXPECT_NE(chat.nonce(), second);
    // Blank text cannot be sent.
    chat.setDraft(" \n\t ");
    EXPECT_FALSE(chat.sendEnabled());
}

} // namespace
} // namespace quorhost::testing
