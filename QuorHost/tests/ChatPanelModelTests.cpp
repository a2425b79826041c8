/*
 * Checks the chat panel's model by feeding snapshots to a player's chat and reading rows, feed,
 * placeholder and send rules back from a ChatPanelModel attached to that player. The geometry
 * tests need no player and call the model's static functions directly. In the player tests the
 * player is declared before the model, so the model, which is given a raw pointer, is destroyed
 * first.
 */
#include "QuorHost/screens/ChatPanelModel.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using prylservices::PresenceChatCapabilities;
using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;
using prylservices::PresenceChatMessage;
using prylservices::PresenceChatSnapshot;

PresenceChatEntry panelLine(std::string id, PresenceChatChannel channel, std::string name = "Ash")
{
    PresenceChatMessage message;
    message.id = std::move(id);
    message.player = "other";
    message.name = std::move(name);
    message.channel = channel;
    // Reads message.id because id has already been moved from.
    message.text = "line " + message.id;
    return PresenceChatEntry { message, 1.0 };
}

// The default capabilities open both channels. Entries go in oldest first, the order the model's
// rows keep.
PresenceChatSnapshot panelState(std::vector<PresenceChatEntry> entries,
    std::optional<PresenceChatCapabilities> capabilities = PresenceChatCapabilities { true, true, 280, 2 })
{
    return PresenceChatSnapshot { prylservices::PresenceContext {
                                      1, "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", "me", 1 },
        capabilities, std::move(entries), std::nullopt, false };
}

class ChatPanelModelTest : public PlayerFixture { };

TEST_F(ChatPanelModelTest, TheListShowsOnlyTheChannelBeingWrittenToAndTheFeedTheTwoNewestOfAny)
{
    auto player = makePlayer();
    ChatPanelModel chat;
    chat.setPlayer(player.get());
    // Text alone is not enough: until a snapshot brings capabilities, sending stays closed.
    EXPECT_FALSE(chat.canSend("hello")) << "no capabilities announced yet";
    EXPECT_EQ(chat.scopeText(), "This map and nearby connected maps");

    // A system line is a row of its channel like the others, but its sender and feed prefix come
    // from being a system line, not from its name or channel.
    auto system = panelLine("4", PresenceChatChannel::local);
    system.message.system = "notice";
    player->chat().receive(panelState({ panelLine("1", PresenceChatChannel::local),
        panelLine("2", PresenceChatChannel::global), panelLine("3", PresenceChatChannel::local), system }));
    ASSERT_EQ(chat.channel(), "local");
    ASSERT_EQ(chat.rowCount(), 3);
    EXPECT_EQ(chat.data(chat.index(0), ChatPanelModel::textRole).toString(), "line 1");
    EXPECT_EQ(chat.data(chat.index(1), ChatPanelModel::textRole).toString(), "line 3");
    EXPECT_EQ(chat.data(chat.index(2), ChatPanelModel::senderRole).toString(), "Quor · Server");
    EXPECT_EQ(chat.lastEntryID(), "4");

    const QVariantList feed = chat.feedLines();
    ASSERT_EQ(feed.size(), 2);
    EXPECT_EQ(feed[0].toMap()["prefix"].toString(), "LOCAL ");
    EXPECT_EQ(feed[0].toMap()["text"].toString(), "line 3");
    EXPECT_EQ(feed[1].toMap()["prefix"].toString(), "SERVER ");

    chat.chooseChannel("global");
    ASSERT_EQ(chat.channel(), "global");
    ASSERT_EQ(chat.rowCount(), 1);
    EXPECT_EQ(chat.data(chat.index(0), ChatPanelModel::textRole).toString(), "line 2");
    EXPECT_EQ(chat.scopeText(), "All online regions");
    EXPECT_EQ(chat.feedLines().size(), 2) << "the feed ignores the channel";
}

TEST_F(ChatPanelModelTest, TheFeedSaysConnectingOnlyWhereTheGameHasAChatService)
{
    struct Case {
        const char* name;
        bool character;
        bool beforeFirstSave;
        std::optional<PresenceChatCapabilities> capabilities;
        QString placeholder;
        QString waitingReason;
    };
    const QString firstSave
        = "Chat opens once your new game has saved for the first time: play to the first save.";
    // Capabilities end the waiting even before the first save. Without them, the placeholder stays
    // empty unless the game has a character.
    const std::vector<Case> cases {
        { "a game without a character", false, false, std::nullopt, "", "" },
        { "a character before the service answers", true, false, std::nullopt, "Chat · Connecting…", "" },
        { "a new game before its first save", true, true, std::nullopt,
            "Chat · Connecting… · opens after the first save", firstSave },
        { "a character whose chat is open", true, false, PresenceChatCapabilities { true, true, 280, 2 },
            "Chat · No messages yet", "" },
        { "a new game whose chat is open", true, true, PresenceChatCapabilities { true, true, 280, 2 },
            "Chat · No messages yet", "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto player = entry.character
            ? makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"))
            : makePlayer();
        // Received before the model exists, so setPlayer has to pick up the state already there.
        if (entry.capabilities)
            player->chat().receive(panelState({}, entry.capabilities));
        ChatPanelModel chat;
        chat.setPlayer(player.get());
        int changes = 0;
        // Connected after setPlayer, so the counter sees just what setNewCampaignActive causes;
        // passing false to a fresh player must raise no signal.
        QObject::connect(&chat, &ChatPanelModel::chatChanged, [&] { ++changes; });
        player->services()->setNewCampaignActive(entry.beforeFirstSave);
        EXPECT_EQ(changes > 0, entry.beforeFirstSave) << "the panel hears of the new game";
        EXPECT_EQ(chat.feedPlaceholder(), entry.placeholder);
        EXPECT_EQ(chat.waitingReason(), entry.waitingReason);
        // Depends on the character alone: it is true even while capabilities are still missing.
        EXPECT_EQ(player->chatAvailable(), entry.character);
    }
}

TEST_F(ChatPanelModelTest, SendingNeedsTextAndAChannelTheServiceAllows)
{
    auto player = makePlayer();
    ChatPanelModel chat;
    chat.setPlayer(player.get());
    player->chat().receive(panelState({}, PresenceChatCapabilities { true, false, 280, 0 }));
    EXPECT_EQ(chat.feedPlaceholder(), "Chat · No messages yet");
    EXPECT_EQ(chat.scopeText(), "This map");
    EXPECT_TRUE(chat.canSend("hello"));
    EXPECT_FALSE(chat.canSend(" \n\t "));
    // A refused choice leaves the channel as it was, so the panel does not end up on a closed one.
    chat.chooseChannel("global");
    EXPECT_EQ(chat.channel(), "local") << "the service does not allow the global channel";
}

TEST(ChatPanelGeometry, ListHeightShrinksWithTheRoomAndNeverLeavesItsBounds)
{
    struct HeightCase {
        double available;
        bool notice;
        double expected;
    };
    // The heights fit available - 104 when compact and available - 132 from 230 on, less 20 for a
    // notice, held within 0 and 132. So 150 with a notice gives 150 - 104 - 20 = 26, and growing
    // from 229 to 230 drops the list from 125 to 98.
    for (const HeightCase sample : {
             HeightCase { 250, true, 98 },
             HeightCase { 150, true, 26 },
             HeightCase { 120, true, 0 },
             HeightCase { 229, false, 125 },
             HeightCase { 230, false, 98 },
             HeightCase { 600, false, 132 },
             HeightCase { 0, false, 0 },
         })
        EXPECT_DOUBLE_EQ(ChatPanelModel::listHeight(sample.available, sample.notice), sample.expected)
            << sample.available << (sample.notice ? " with a notice" : "");
    EXPECT_TRUE(ChatPanelModel::isCompact(229));
    EXPECT_FALSE(ChatPanelModel::isCompact(230));
}

TEST(ChatPanelGeometry, DraftsKeepTheirFirst280UnicodeScalars)
{
    EXPECT_EQ(ChatPanelModel::limitedDraft(QString(300, 'a')), QString(280, 'a'));
    EXPECT_EQ(ChatPanelModel::limitedDraft(QString(280, 'a')), QString(280, 'a'));
    // Characters outside the basic plane count once each, not as two code units.
    QString emoji;
    // 281 of these take 562 code units. Cutting at 280 units would keep just 140 of them.
    for (int count = 0; count < 281; ++count)
        emoji += QString::fromUtf8("😀");
    EXPECT_EQ(ChatPanelModel::limitedDraft(emoji).toUcs4().size(), 280);
}

TEST(ChatPanelGeometry, BubblesStayCentredOnTheirAnchorWhereThereIsRoom)
{
    const QRectF visible(0, 0, 400, 300);
    struct BubbleCase {
        const char* what;
        QPointF anchor;
        QRectF visible;
        QSizeF measured;
        QPointF expected;
    };
    // A bubble 200 wide stops at 400 - 100 - 4 = 296 and one 80 high at 300 - 40 - 4 = 256. In the
    // area from 20 to 120 the side limits of 55 cross at 75 and 65, so the middle, 70, is used.
    for (const BubbleCase& sample : {
             BubbleCase { "room all round", { 200, 150 }, visible, { 60, 20 }, { 200, 150 } },
             BubbleCase { "at the left edge", { 0, 150 }, visible, { 60, 20 }, { 55, 150 } },
             BubbleCase { "wide, at the right edge", { 400, 150 }, visible, { 200, 20 }, { 296, 150 } },
             BubbleCase { "at the top", { 200, 0 }, visible, { 60, 20 }, { 200, 24 } },
             BubbleCase { "at the bottom", { 200, 300 }, visible, { 60, 20 }, { 200, 270 } },
             BubbleCase { "tall, at the bottom", { 200, 300 }, visible, { 60, 80 }, { 200, 256 } },
             BubbleCase {
                 "narrower than the bubble", { 10, 150 }, { 20, 0, 100, 300 }, { 60, 20 }, { 70, 150 } },
         }) {
        const QPointF centre = ChatPanelModel::bubbleCentre(sample.anchor, sample.visible, sample.measured);
        EXPECT_DOUBLE_EQ(centre.x(), sample.expected.x()) << sample.what;
        EXPECT_DOUBLE_EQ(centre.y(), sample.expected.y()) << sample.what;
    }
}

} // namespace
} // namespace quorhost::testing
