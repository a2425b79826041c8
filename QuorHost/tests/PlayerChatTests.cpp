/*
 * Feeds hand-built chat snapshots to a player model through chat().receive and reads back the
 * unread count, panel, notice, banner, channel and kept lines. Small builders make the entries and
 * snapshots, all under one connection context unless a test raises its generation or names another
 * player. What a snapshot changes depends on those received before it, so several tests send an
 * empty one first to establish the connection. The shared history and the meeting detector's
 * factory must be set before makePlayer, because the model takes them up when it is built.
 */
#include "QuorHost/tests/MeetingWorld.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <map>

namespace quorhost::testing {
namespace {

using prylservices::PresenceChatCapabilities;
using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;
using prylservices::PresenceChatMessage;
using prylservices::PresenceChatSnapshot;
using prylservices::PresenceContext;

// Lines from "me" are the player's own, since this context names that player. Tests that need a
// new connection or another player change generation or playerID in a snapshot's copy, never here.
const PresenceContext chatContext { 1, "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", "me", 1 };

// Entries differ only by what is passed in: the value 1.0 is the same for each, so the tests tell
// lines apart by id and by their place in the snapshot.
PresenceChatEntry chatLine(
    std::string id, std::string player, PresenceChatChannel channel = PresenceChatChannel::local)
{
    PresenceChatMessage message;
    message.id = std::move(id);
    message.player = std::move(player);
    message.channel = channel;
    message.text = "line " + message.id;
    return PresenceChatEntry { message, 1.0 };
}

// A filled system field is what sets this line apart from a chat line. The text that chatLine
// derived from the id is replaced by the given one.
PresenceChatEntry systemLine(std::string id, std::string text)
{
    auto entry = chatLine(std::move(id), "server");
    entry.message.system = "notice";
    entry.message.text = std::move(text);
    return entry;
}

// The first two capabilities allow the local and the global channel, so by default both are open.
// A test that needs an error sets it on the returned snapshot.
PresenceChatSnapshot chatState(
    std::vector<PresenceChatEntry> entries, PresenceChatCapabilities capabilities = { true, true, 280, 2 })
{
    return PresenceChatSnapshot { chatContext, capabilities, std::move(entries), std::nullopt, false };
}

// The same chat on a new connection of the same player.
PresenceChatSnapshot renewedChat(std::vector<PresenceChatEntry> entries)
{
    // Generation 2 follows the 1 of chatContext, which makes this a different connection while the
    // player stays the same. The context can be dereferenced because chatState always fills it.
    auto renewed = chatState(std::move(entries));
    renewed.context->generation = 2;
    return renewed;
}

class PlayerChatTest : public PlayerFixture { };

TEST_F(PlayerChatTest, UnreadCountsOthersLinesNotOwnOnesNorTheChannelBeingRead)
{
    auto player = makePlayer();
    player->chat().receive(chatState({ chatLine("1", "other") }));
    EXPECT_EQ(player->chatUnread(), 0) << "a new connection resets the panel";

    player->chat().receive(chatState({ chatLine("1", "other"), chatLine("2", "other"), chatLine("3", "me"),
        chatLine("4", "other", PresenceChatChannel::global) }));
    EXPECT_EQ(player->chatUnread(), 2);

    player->setChatExpanded(true);
    ASSERT_TRUE(player->chatExpanded());
    EXPECT_EQ(player->chatUnread(), 0);
    player->chat().receive(
        chatState({ chatLine("5", "other"), chatLine("6", "other", PresenceChatChannel::global) }));
    EXPECT_EQ(player->chatUnread(), 1) << "only the line of the other channel counts while the panel is open";

    player->chat().receive(chatState({ chatLine("6", "other", PresenceChatChannel::global) }));
    EXPECT_EQ(player->chatUnread(), 1) << "the same snapshot twice changes nothing";
}

// A character's lines stay in the chat across a new connection, and in a new model of its game that shares
// the app's history (leaving and joining again), in order and each once; another character's chat has none
// of them, and the history keeps the newest lines a connection holds.
TEST_F(PlayerChatTest, TheLinesOfThisRunStayAcrossConnectionsAndModelsOfTheCharacter)
{
    // Set before the first makePlayer so that all the models below share one history. The test's
    // own pointer keeps it alive when a model is destroyed.
    chatHistory = std::make_shared<ChatHistory>();
    const auto ids = [](const PlayerModel& player) {
        std::vector<std::string> shown;
        for (const auto& entry : player.chat().snapshot().entries)
            shown.push_back(entry.id());
        return shown;
    };
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    player->chat().receive(chatState({ chatLine("1", "other"), chatLine("2", "me") }));
    auto renewed = chatState({ chatLine("2", "me"), chatLine("3", "other") });
    renewed.context->generation = 2;
    player->chat().receive(PresenceChatSnapshot::unavailable());
    EXPECT_EQ(ids(*player), (std::vector<std::string> { "1", "2" })) << "the lines went with the connection";
    player->chat().receive(renewed);
    EXPECT_EQ(ids(*player), (std::vector<std::string> { "1", "2", "3" }));

    player.reset();
    auto joinedAgain = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    joinedAgain->chat().receive(chatState({ chatLine("4", "other") }));
    EXPECT_EQ(ids(*joinedAgain), (std::vector<std::string> { "1", "2", "3", "4" }));

    // The cartridge is the same as before, so this shows that lines are kept apart by character
    // and not by game.
    auto another = joinedCharacter(testCartridgeROMID(), folder() / "another");
    another.profile.id = "profile-2";
    auto other = makePlayer(another);
    other->chat().receive(chatState({ chatLine("5", "other") }));
    EXPECT_EQ(ids(*other), (std::vector<std::string> { "5" }));

    std::vector<PresenceChatEntry> many;
    for (int line = 6; line < 6 + int(ChatHistory::maximumEntries); ++line)
        many.push_back(chatLine(std::to_string(line), "other"));
    joinedAgain->chat().receive(chatState(many));
    // An ASSERT, so that front() below is not reached with an empty list.
    ASSERT_EQ(joinedAgain->chat().snapshot().entries.size(), ChatHistory::maximumEntries);
    EXPECT_EQ(joinedAgain->chat().snapshot().entries.front().id(), "6");
}

// The lines written while the character's chat waits for the connection stay held, in order, in a new model
// of its game (leaving and joining again, or Reconnect Server), for that character alone.
TEST_F(PlayerChatTest, LinesWrittenOfflineStayHeldInOrderForTheirCharacterInANewModelOfItsGame)
{
    chatHistory = std::make_shared<ChatHistory>();
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    // No snapshot arrives in this test, so each line is written without a connection. holdLine
    // returns whether it kept the line.
    EXPECT_TRUE(player->chat().holdLine("still there?", PresenceChatChannel::local));
    // The spaces around the text are cut: it is listed below as "back soon". A line with nothing
    // left after that is refused.
    EXPECT_TRUE(player->chat().holdLine(" back soon ", PresenceChatChannel::global));
    EXPECT_FALSE(player->chat().holdLine("  ", PresenceChatChannel::local)) << "a blank line was kept";
    player.reset();

    auto joinedAgain = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    // Lines for the local and the global channel come back in one list, in the order they were
    // written.
    EXPECT_EQ(joinedAgain->chat().waitingLines(), (std::vector<std::string> { "still there?", "back soon" }))
        << "the lines went with the model";
    EXPECT_TRUE(joinedAgain->chat().linesWait());
    auto another = joinedCharacter(testCartridgeROMID(), folder() / "another");
    another.profile.id = "profile-2";
    EXPECT_TRUE(makePlayer(another)->chat().waitingLines().empty()) << "another character holds the lines";
}

TEST_F(PlayerChatTest, UnreadStopsAtNinetyNine)
{
    auto player = makePlayer();
    // Establishes the connection with no lines. Without it the 120 lines would be the first
    // snapshot, whose lines do not count as unread.
    player->chat().receive(chatState({}));
    std::vector<PresenceChatEntry> lines;
    for (int line = 0; line < 120; ++line)
        lines.push_back(chatLine(std::to_string(line), "other"));
    player->chat().receive(chatState(lines));
    EXPECT_EQ(player->chatUnread(), 99);
}

// A new connection resets what is unread; the open panel stays open while the character's connection drops
// and comes back, and closes once no chat is there (a game without a character offline) or it is another
// player's.
TEST_F(PlayerChatTest, ThePanelStaysOpenThroughTheCharactersOutageAndClosesWhenItsChatIsGone)
{
    // Same generation as the chat before it, but another player's, so only the change of player
    // can close the panel.
    auto otherPlayer = chatState({ chatLine("4", "other") });
    otherPlayer.context->playerID = "someone else";
    // Each case names its title, whether the model has a joined character, the snapshots received
    // in order once the panel is open, and whether the panel must still be open after the last.
    // The title also names the character's folder, so it must be usable as a folder name and
    // differ between cases.
    const struct {
        const char* what;
        bool character;
        std::vector<PresenceChatSnapshot> received;
        bool open;
    } cases[] = {
        { "the character's connection drops", true, { PresenceChatSnapshot::unavailable() }, true },
        { "and comes back", true,
            { PresenceChatSnapshot::unavailable(), renewedChat({ chatLine("3", "other") }) }, true },
        { "a game without a character goes offline", false, { PresenceChatSnapshot::unavailable() }, false },
        { "another player's chat", true, { otherPlayer }, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto player = test.character ? makePlayer(joinedCharacter(testCartridgeROMID(), folder() / test.what))
                                     : makePlayer();
        player->chat().receive(chatState({}));
        player->setChatExpanded(true);
        // A line of the channel not being read leaves one unread. That makes the zero at the end
        // proof of a reset, and not of a count that never rose.
        player->chat().receive(chatState({ chatLine("1", "other", PresenceChatChannel::global) }));
        ASSERT_EQ(player->chatUnread(), 1);
        for (const auto& snapshot : test.received)
            player->chat().receive(snapshot);
        EXPECT_EQ(player->chatExpanded(), test.open);
        EXPECT_EQ(player->chatUnread(), 0);
    }
}

TEST_F(PlayerChatTest, ErrorCodesOfTheTableBecomeTheNoticeAndOthersLeaveIt)
{
    // The rows run in this order against one model, so each starts with the notice of the row
    // before it. The last row, a code without a text of its own, therefore runs while the notice
    // of invalid_message is showing.
    const std::vector<std::pair<std::string, QString>> cases {
        { "rate_limited", "You are sending messages too quickly. Wait a moment and try again." },
        { "not_ready", "Reconnect to the world before sending a message." },
        { "channel_unavailable", "That chat channel is not available here." },
        { "invalid_message", "That message could not be sent. Use up to 280 characters." },
        { "something_else", "That message could not be sent. Use up to 280 characters." },
    };
    auto player = makePlayer();
    player->chat().receive(chatState({}));
    int line = 0;
    for (const auto& [code, notice] : cases) {
        // The increment gives each snapshot a line of its own, ids 1 to 5, so no two snapshots are
        // alike.
        auto snapshot = chatState({ chatLine(std::to_string(++line), "other") });
        snapshot.error = code;
        player->chat().receive(snapshot);
        EXPECT_EQ(player->chatNotice(), notice) << code;
    }
}

TEST_F(PlayerChatTest, TheNewestUnannouncedSystemLineBecomesTheBannerOnce)
{
    auto player = makePlayer();
    // Unlike the unread count, the banner also takes lines from a connection's first snapshot. Of
    // two new system lines the later in the list wins, here s2.
    player->chat().receive(chatState({ systemLine("s1", "Restart soon"), systemLine("s2", "Restart now") }));
    EXPECT_EQ(player->serverBanner(), "Restart now");

    player->chat().receive(chatState(
        { systemLine("s1", "Restart soon"), systemLine("s2", "Restart now"), chatLine("3", "other") }));
    EXPECT_EQ(player->serverBanner(), "Restart now");
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !player->chat().serverBanner(); }, std::chrono::seconds(30)));

    // The banner has gone by itself before this point. Neither line may bring it back: s2 was
    // shown, and s1 counts as announced although s2 took its place.
    player->chat().receive(chatState({ systemLine("s1", "Restart soon"), systemLine("s2", "Restart now") }));
    EXPECT_FALSE(player->chat().serverBanner()) << "announced lines are not bannered again";
}

TEST_F(PlayerChatTest, TheChannelFollowsWhatTheServiceAllows)
{
    auto player = makePlayer();
    // Only the local channel is allowed, so the request for the global one is refused and the
    // channel stays as it was.
    player->chat().receive(chatState({}, { true, false, 280, 2 }));
    player->chat().setChannel(PresenceChatChannel::global);
    EXPECT_EQ(player->chat().channel(), PresenceChatChannel::local);

    // Now the local channel is withdrawn. The model moves to the remaining one on receiving the
    // snapshot, with no further setChannel call.
    player->chat().receive(chatState({}, { false, true, 280, 2 }));
    EXPECT_EQ(player->chat().channel(), PresenceChatChannel::global);
}

TEST_F(PlayerChatTest, ThePanelStaysClosedOverTheGameMenuAndHoldsNoKeysWhenOpen)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    player->chat().receive(chatState({}));
    testsupport::runTask(player->setMenuPresented(true));
    player->setChatExpanded(true);
    EXPECT_FALSE(player->chatExpanded());

    testsupport::runTask(player->setMenuPresented(false));
    player->keyboardKey(Qt::Key_Z, true);
    // The pressed key must have reached the game first, or finding no keys after the panel opens
    // would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->submittedKeys() != prylcore::GBAKeys(); }));
    player->setChatExpanded(true);
    ASSERT_TRUE(player->chatExpanded());
    // No key-up is sent for Z: opening the panel must itself let go of the keys the game still
    // holds.
    EXPECT_TRUE(testsupport::waitUntil([&] { return player->submittedKeys() == prylcore::GBAKeys(); }));
    player->keyboardKey(Qt::Key_X, true);
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys())
        << "keys typed into the chat stay out of the game";
}

TEST_F(PlayerChatTest, AMeetingPendingWhenThePanelOpensIsNotOpenedOnceItCloses)
{
    // The model's meeting detector watches frames the test publishes, under a context and a screen it sets.
    const auto context = meetingContext(QUuid::createUuid(), { meetingPeer("misty", 17, 28) });
    // The detector's callbacks refer to these locals. They are declared before player, and locals
    // are destroyed in reverse order, so the model goes first.
    std::optional<PrylInteractionDisplay> display;
    std::vector<std::string> met;
    ScriptedSampling sampling;
    const auto observation
        = std::make_shared<prylruntime::NativeFrameObservation>(meetingGeneration, meetingROM);
    // Does not own the detector. It is set just before the factory hands the detector over, and
    // may be used only while player exists.
    PrylInteractionController* detector = nullptr;
    meetingDetector = [&](auto, auto, auto) {
        auto built = std::make_unique<PrylInteractionController>([&] { return std::optional(context); },
            [&] { return display; },
            [&](const prylworld::RemotePlayer& player, const PrylInteractionContext&) {
                met.push_back(player.id());
            },
            [&](prylcore::CartridgeImage) -> QCoro::Task<std::optional<PrylInteractionController::World>> {
                co_return PrylInteractionController::World { meetingROM, true, meetingCapabilities(),
                    sampling.reader() };
            });
        detector = built.get();
        return built;
    };
    auto player = makePlayer();
    player->chat().receive(chatState({}));
    player->setChatExpanded(false);
    ASSERT_TRUE(detector) << "the model built no meeting detector";
    testsupport::runTask(detector->start(
        [&](std::uint64_t, std::string) -> QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>> {
            co_return std::shared_ptr(observation);
        },
        prylcore::CartridgeImage(std::vector<std::uint8_t> {}), meetingGeneration, meetingROM));

    // The player walks up to Misty and presses A; the screen has not shown it yet.
    const std::uint64_t pressed = 100 + prylworld::PrylInteractionGate::settleObservations;
    // Frames from 100 up to pressed are calm, the frame at pressed has A down, and those up to
    // last are calm again. With a settle count of 3 and a confirm count of 2, calm frames 100 to
    // 102 would be followed by the press at 103 and calm frames 104 and 105.
    const std::uint64_t last = pressed + prylworld::PrylInteractionGate::confirmObservations;
    for (auto sequence = std::uint64_t { 100 }; sequence <= last; ++sequence) {
        // The world is stored before its frame is published, so that it is there when that frame
        // is sampled. Waiting for the sample before the next turn keeps the detector from missing
        // a frame.
        sampling.worlds[sequence] = sequence == pressed ? pressingA(calmWorld()) : calmWorld();
        ASSERT_TRUE(
            observation->publish(meetingCapture(sequence), prylruntime::NativeFrameProgression::autonomous));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !sampling.sequences.empty() && sampling.sequences.back() == sequence; }));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return detector->tracker().pendingPlayerID().has_value(); }));

    player->setChatExpanded(true);
    ASSERT_TRUE(player->chatExpanded());
    player->setChatExpanded(false);
    // The display is filled in only after the panel has opened and closed. Until then it was
    // empty, which kept the meeting pending instead of reported.
    display = PrylInteractionDisplay { meetingGeneration, last, sampling.worlds.at(last) };
    // A meeting still held would now be reported as the screen shows it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !detector->tracker().pendingPlayerID() && met.empty(); }))
        << "met: " << met.size();
    EXPECT_TRUE(met.empty());
    EXPECT_TRUE(detector->isRunning()) << "the panel forgets the meeting, not the game it watches";
}

TEST_F(PlayerChatTest, WithoutACharacterChatIsAvailableOnlyWhenTheServiceAllowsAChannel)
{
    auto player = makePlayer();
    // Neither a character nor a snapshot is there yet, so there is no chat and the request to open
    // the panel has no effect.
    EXPECT_FALSE(player->chatAvailable());
    player->setChatExpanded(true);
    EXPECT_FALSE(player->chatExpanded());
    // One allowed channel is enough, even when it is not the local one.
    player->chat().receive(chatState({}, { false, true, 280, 2 }));
    EXPECT_TRUE(player->chatAvailable());
}

} // namespace
} // namespace quorhost::testing
