/*
 * Checks the player model together with its service hub: account, presence, save admission, chat
 * and the renewal of a character's credential. Scripted connections take the network's place, so a
 * test reports a status or a chat snapshot by hand and then reads what the model sent, kept or
 * showed. Two helpers bring a model to an open presence, one with only a game ID and one with a
 * running cartridge, and both need the credential and the presence ROMs set before the model is
 * made. The chat tests follow lines from the keyboard or the disk to the connection, where a nonce
 * ties each kept line to the service's answer. The last tests look at which client types the app's
 * own factories build.
 */
#include "LoggedMessages.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/PlayerWindow.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "QuorHost/display/DisplayClock.hpp"
#include "QuorHost/player/chat/UnsentChatLine.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/TestPictures.hpp"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace quorhost::testing {
namespace {

using prylservices::PresenceChatCapabilities;
using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;
using prylservices::PresenceChatSnapshot;
using prylservices::PresenceContext;
using prylservices::PresenceStatus;
using prylservices::QuorServices;
using prylservices::ServicePresenceContext;
using prylservices::ServicePresenceSnapshot;

// Tests using this ID give it to the character and to the presence by hand; they open no cartridge
// for it.
const std::string servicesWorldROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

JoinedCharacter servicesCharacter(const std::filesystem::path& support)
{
    return joinedCharacter(servicesWorldROM, support);
}

class PlayerServicesTest : public PlayerFixture {
protected:
    // A started model whose hub has connected its account and opened presence for the world cartridge.
    std::unique_ptr<PlayerModel> connectedPlayer()
    {
        // The credential and the list of ROMs come first, then the model, then the network: the
        // account can connect only once it has both a credential and a path.
        storeServiceCredential();
        presenceROMs = { servicesWorldROM };
        auto player = makePlayer(servicesCharacter(folder() / "character"));
        network(platform::NetworkPathStatus::satisfied);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return player->services()->account()->state() == prylservices::ServiceAccount::State::connected;
        }));
        testsupport::runTask(player->setSceneActive(true));
        player->services()->setWorldPlaybackActive(true);
        player->services()->presence()->setGame(servicesWorldROM, 1);
        // The session object appears only when the hub opens presence, so the pointer is tested
        // before its count. The hub has no context until the session reports connected, which is
        // why the report below comes before the wait for one.
        EXPECT_TRUE(testsupport::waitUntil([&] { return presenceSession && presenceSession->starts == 1; }));
        presenceSession->report(PresenceStatus::connected, presenceSession->context);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return player->services()->presence()->context().has_value(); }));
        return player;
    }

    // A started model of a character playing the test cartridge, whose hub has connected its account and
    // opened presence for the running game.
    std::unique_ptr<PlayerModel> connectedGame()
    {
        const std::string rom = testCartridgeROMID();
        storeServiceCredential();
        presenceROMs = { rom };
        auto player = makePlayer(joinedCharacter(rom, folder() / "character"));
        network(platform::NetworkPathStatus::satisfied);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return player->services()->account()->state() == prylservices::ServiceAccount::State::connected;
        }));
        openTestCartridge(*player);
        // A function that returns a value cannot use ASSERT, so the failure is added by hand and
        // the player returned early. Going on would read the generation of a frame that does not
        // exist.
        if (!tickUntilFrame(*player)) {
            ADD_FAILURE() << "the game showed no frame";
            return player;
        }
        player->services()->setWorldPlaybackActive(true);
        // Presence is opened under the generation of the frame on show, not a fixed number as in
        // connectedPlayer, so the connection belongs to the game that is really running.
        player->services()->presence()->setGame(rom, player->frame()->generation());
        EXPECT_TRUE(testsupport::waitUntil([&] { return presenceSession && presenceSession->starts == 1; }));
        if (presenceSession)
            presenceSession->report(PresenceStatus::connected, presenceSession->context);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return player->services()->presence()->context().has_value(); }));
        return player;
    }
};

TEST_F(PlayerServicesTest, AJoinedCharacterStartsWithOnlineFeaturesAllowedAndAModelWithoutOneLeavesThemAlone)
{
    // This model is gone at the end of the statement; what it leaves is the stored preference. The
    // next model without a character reads offline mode back as true, while the one with a
    // character starts with it false over the same stored settings.
    makePlayer()->services()->updatePreferences([](auto& preferences) { preferences.offlineMode = true; });

    EXPECT_TRUE(makePlayer()->services()->preferences().offlineMode);
    EXPECT_FALSE(
        makePlayer(servicesCharacter(folder() / "character"))->services()->preferences().offlineMode);
}

TEST_F(PlayerServicesTest, TheHubKeepsTheCharactersCredentialInTheGivenStorage)
{
    storeServiceCredential();
    auto player = makePlayer(servicesCharacter(folder() / "character"));
    network(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return player->services()->account()->state() == prylservices::ServiceAccount::State::connected;
    }));
    EXPECT_EQ(player->services()->account()->profile()->playerID, "player-1");
}

TEST_F(PlayerServicesTest, ThePresenceRevisionMovesOncePerChangeOfStatusOrContext)
{
    auto player = makePlayer();
    // The hub's callback is called directly, so no connection is needed. The revision goes to 1 on
    // the first snapshot and stays there for the same one again and for new money and a new peer.
    // It goes to 2 when the context is lost, though the status is still connected. Counting the
    // other changes would tell those who watch the revision of a new connection where there is
    // none.
    auto& changed = player->services()->presence()->onChange;
    const ServicePresenceContext context { servicesWorldROM, 1, 1,
        PresenceContext { 1, servicesWorldROM, "player-1", 1 } };
    ServicePresenceSnapshot connected { context, PresenceStatus::connected, true, {}, 5 };

    changed(connected);
    changed(connected);
    EXPECT_EQ(player->ferryPresenceRevision(), 1u);
    connected.money = 9;
    connected.peers.push_back({});
    changed(connected);
    EXPECT_EQ(player->ferryPresenceRevision(), 1u);
    changed(ServicePresenceSnapshot { std::nullopt, PresenceStatus::connected, true, {}, 5 });
    EXPECT_EQ(player->ferryPresenceRevision(), 2u);
    EXPECT_FALSE(player->ferryPresenceContext().has_value());
    EXPECT_EQ(player->ferryPresenceStatus(), PresenceStatus::connected);
}

TEST_F(PlayerServicesTest, ASavePolicyChangeClosesTheSaveAdmissionAndPlaybackResumes)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(player->saveAdmissionAllowed());
    const auto lifecycle = player->lifecycleGeneration();

    // The admission must be closed by the time the callback returns, so the next checks run
    // without waiting. Playback comes back later through the event loop: the last wait calls no
    // tick.
    player->services()->onSavePolicyChanged(QuorServices::SavePolicy::offline);

    EXPECT_EQ(player->lifecycleGeneration(), lifecycle + 1);
    EXPECT_FALSE(player->saveAdmissionAllowed());
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !player->paused() && player->saveAdmissionAllowed(); }));
}

TEST_F(PlayerServicesTest, AServiceSessionChangeClosesTheSaveAdmission)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    const auto lifecycle = player->lifecycleGeneration();

    // As with the policy, the closing has to be done before the callback returns, so that no save
    // can be admitted under the session about to change.
    player->services()->onSessionWillChange();

    EXPECT_EQ(player->lifecycleGeneration(), lifecycle + 1);
    EXPECT_FALSE(player->saveAdmissionAllowed());
}

TEST_F(PlayerServicesTest, ChatSnapshotsOfThePresenceControllerReachTheModel)
{
    auto player = makePlayer();
    PresenceChatSnapshot chat;
    chat.context = PresenceContext { 1, servicesWorldROM, "player-1", 1 };
    chat.capabilities = PresenceChatCapabilities { true, true, 280, 2 };

    player->services()->presence()->onChatChange(chat);

    EXPECT_EQ(player->chat().snapshot(), chat);
}

TEST_F(PlayerServicesTest, ASentLineIsTrimmedAndGoesOutOnTheConnection)
{
    auto player = connectedPlayer();
    ASSERT_TRUE(presenceSession);

    EXPECT_TRUE(player->chat().send("  hello there \n", PresenceChatChannel::local));

    EXPECT_EQ(presenceSession->chats, std::vector<std::string> { "hello there" });
    EXPECT_EQ(player->chatNotice(), "");
}

// The lines an earlier run kept unsent go out once the chat is connected, one at a time in the order
// written, each under the nonce it was kept with, and again under it after the connection dropped or the
// service refused it for now; each stays on disk until the service gave it back, and is forgotten then. A
// line the service refuses for good is dropped, and the player told which and why.
TEST_F(PlayerServicesTest, LinesKeptUnsentByAnEarlierRunGoOutInOrderUntilTheServiceGaveEachBack)
{
    const auto character = servicesCharacter(folder() / "character");
    const UnsentChatLines unsent(folder() / "character" / "Tellurim" / "UnsentChatLines");
    const std::vector<UnsentChatLine> written { { PresenceChatChannel::local, "Anyone still here?",
                                                    "0f8e6a52-4a8e-4c1e-9d0b-3b5c2f1e7a90" },
        { PresenceChatChannel::local, "Wait for me!", "1a2b3c4d-4a8e-4c1e-9d0b-3b5c2f1e7a90" },
        { PresenceChatChannel::local, "Bye", "2a2b3c4d-4a8e-4c1e-9d0b-3b5c2f1e7a90" } };
    // Written to the character's own folder under its profile ID before the model is made, as an
    // earlier run would have left them. The model must find them as it starts; nothing in this
    // test types a line.
    unsent.keep({ character.profile.id, written });
    auto player = connectedPlayer();
    ASSERT_TRUE(presenceSession);
    EXPECT_EQ(player->chat().waitingLines(),
        (std::vector<std::string> { written[0].text, written[1].text, written[2].text }))
        << "the next start did not hold the lines again";

    PresenceChatSnapshot chat;
    chat.context = presenceSession->context;
    chat.capabilities = PresenceChatCapabilities { true, true, 280, 2 };
    const auto receive = [&](const PresenceChatSnapshot& snapshot) {
        player->services()->presence()->onChatChange(snapshot);
    };
    // The entry is added to the shared chat snapshot, so later snapshots still carry the lines
    // already given back. The nonce is what marks the entry as the answer to the line sent; the
    // message ID is the service's own.
    const auto givenBack = [&](const UnsentChatLine& line) {
        PresenceChatEntry own;
        own.message.id = "m-" + line.nonce;
        own.message.player = chat.context->playerID;
        own.message.text = line.text;
        own.message.nonce = line.nonce;
        chat.entries.push_back(own);
        return chat;
    };
    // Works on a copy, so the error is told once and the next plain snapshot does not repeat it.
    const auto refused = [&](const char* code) {
        auto answered = chat;
        answered.error = code;
        return answered;
    };
    receive(chat);
    EXPECT_EQ(presenceSession->nonces, std::vector<std::string> { written[0].nonce }) << "not one at a time";
    // The list on the panel and the file on disk differ on purpose here: the line under way has
    // left the first but stays in the second. Were it removed from both on sending, a crash or a
    // dropped connection before the answer would lose it.
    EXPECT_EQ(player->chat().waitingLines(), (std::vector<std::string> { written[1].text, written[2].text }))
        << "the panel still shows the line sent as waiting";
    EXPECT_EQ(unsent.kept().front().lines, written) << "forgotten before the service took it";

    auto dropped = chat;
    dropped.capabilities.reset();
    receive(dropped);
    receive(chat);
    EXPECT_EQ(presenceSession->nonces, (std::vector<std::string> { written[0].nonce, written[0].nonce }))
        << "the line did not go again, under its nonce, once the connection came back";
    receive(refused("rate_limited"));
    EXPECT_EQ(unsent.kept().front().lines, written) << "dropped as the service asked to wait";
    // The sends add up as follows: one on connecting, a second after the drop, and this third
    // after the wait the service asked for, all under the first nonce. The fourth is the second
    // line, once the first is given back, and the fifth is the third line, once the second is
    // refused for good. The total of five at the end therefore leaves no room for a repeat.
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenceSession->nonces.size() == 3; }))
        << "not tried again after the service asked to wait";
    EXPECT_EQ(presenceSession->nonces.back(), written[0].nonce);
    EXPECT_EQ(player->chatNotice(), "") << "the player was asked to try again";

    receive(givenBack(written[0]));
    EXPECT_EQ(unsent.kept().front().lines, (std::vector { written[1], written[2] }))
        << "kept after the service gave the line back";
    ASSERT_EQ(presenceSession->nonces.size(), 4u) << "the next line did not follow";
    EXPECT_EQ(presenceSession->nonces.back(), written[1].nonce);
    receive(refused("invalid_message"));
    EXPECT_EQ(player->chatNotice(),
        "“Wait for me!” was not sent. That message could not be sent. Use up to 280 characters.");
    // The line after a refused one is waited for, while the line after one given back must be out
    // at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenceSession->nonces.size() == 5; }))
        << "the line after the refused one did not follow";
    EXPECT_EQ(presenceSession->nonces.back(), written[2].nonce);
    receive(givenBack(written[2]));
    EXPECT_TRUE(unsent.kept().empty()) << "kept after the service gave every line back or refused it";
    receive(dropped);
    receive(chat);
    EXPECT_EQ(presenceSession->chats.size(), 5u) << "a line went again after the service took it";
    EXPECT_EQ(presenceSession->chats,
        (std::vector<std::string> {
            written[0].text, written[0].text, written[0].text, written[1].text, written[2].text }));
}

TEST_F(PlayerServicesTest, ChatBubblesFloatOverTheRunningGameOfTheConnectionOnlyWhileItPlays)
{
    const std::string rom = testCartridgeROMID();
    auto player = connectedGame();
    ASSERT_TRUE(player->services()->presence()->context());

    const double now = displayClockSeconds();
    prylservices::PresenceChatMessage line;
    line.id = "1";
    line.player = "ann";
    line.text = "hello";
    line.rom = rom;
    line.mapGroup = 3;
    line.mapNum = 4;
    // The anchor names the same player and the same map, 3 and 4, as the line, which is how the
    // line finds its speaker. It stands at 20, 30 and the bubble is expected at 20, 18: the same
    // column, 12 higher.
    recorded->chatAnchors = { { std::string("ann"), 20, 30, 3, 4 } };
    player->chat().receive(
        { player->services()->presence()->context()->session, PresenceChatCapabilities { true, true, 280, 2 },
            { PresenceChatEntry { line, now - 1 } }, std::nullopt, false });

    EXPECT_EQ(player->chat().bubbles(now), (std::vector<ChatBubble> { { "ann", "hello", 20, 18 } }));
    // The bubbles are asked for again at the same moment in time, so the line cannot have grown
    // too old in between; only the pause can have removed them.
    testsupport::runTask(player->setMenuPresented(true));
    EXPECT_TRUE(player->chat().bubbles(now).empty()) << "no bubbles over a paused game";
}

// The chat panel over a connected game, written to with the keyboard; every warning Qt logs fails the test.
TEST_F(PlayerServicesTest, TheChatPanelEmptiesItsFieldOnEverySendTellsOfTheLimitAndShowsTheNewestLine)
{
    auto player = connectedPlayer();
    const auto session = player->services()->presence()->context()->session;
    std::vector<PresenceChatEntry> entries;
    // Adds to the entries already told and sends them all again, as a snapshot holds the whole
    // list and not just the news. The calls with 1, 30 and 1 thus give lists of 1, 31 and 32
    // lines.
    const auto receive = [&](int count) {
        for (int added = 0; added < count; ++added) {
            prylservices::PresenceChatMessage line;
            line.id = std::to_string(entries.size() + 1);
            line.player = "ann";
            line.name = "Ann";
            line.text = "line " + line.id;
            line.rom = servicesWorldROM;
            line.channel = PresenceChatChannel::local;
            entries.push_back(PresenceChatEntry { line, 1.0 });
        }
        player->chat().receive(
            { session, PresenceChatCapabilities { true, true, 280, 2 }, entries, std::nullopt, false });
    };
    receive(1);

    // Starts listening before the engine exists, so warnings from loading the panel are caught
    // too. The order of the declarations also matters at the end: the window goes first, then the
    // component and the engine, and the player it shows outlives all three.
    LoggedMessages logged;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quor
Window {
    id: root
    required property PlayerModel player
    width: 420
    height: 420
    visible: true
    ChatPanel { width: 420; player: root.player; availableHeight: 300 }
}
)",
        QUrl("qrc:/Quor/qml/ChatPanelTest.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({ { "player", QVariant::fromValue(player.get()) } })));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* field = window->findChild<QQuickItem*>("chat-message-input");
    auto* cut = window->findChild<QQuickItem*>("chat-draft-cut");
    auto* lines = window->findChild<QQuickItem*>("chat-lines");
    ASSERT_TRUE(field && cut && lines);
    const auto key = [&](int code, const QString& text) {
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window.get(), &event);
        }
    };
    // The focus is asked for before each line, since the window passes key events on to the item
    // that has it. For Latin letters the upper-case code is also Qt's key code: "f" goes out as
    // key 0x46, Qt::Key_F, with the text "f". Return goes through the same path as the letters, so
    // the panel's own handler does the sending.
    const auto typeAndEnter = [&](const QString& text) {
        field->forceActiveFocus();
        for (const QChar letter : text)
            key(letter.toUpper().unicode(), letter);
        key(Qt::Key_Return, "\r");
    };

    for (const QString text : { "first", "second" }) {
        typeAndEnter(text);
        EXPECT_EQ(field->property("text").toString(), "") << text.toStdString() << " stays in the field";
    }
    EXPECT_EQ(presenceSession->chats, (std::vector<std::string> { "first", "second" }));
    typeAndEnter("");
    EXPECT_EQ(presenceSession->chats.size(), 2u) << "Enter on an empty field sends nothing";
    EXPECT_EQ(player->chatNotice(), "") << "and refuses nothing";

    field->forceActiveFocus();
    // One key more than the 280 characters the capabilities allow. The field keeps the first 280
    // and the last is cut, which the notice has to tell.
    for (int typed = 0; typed < 281; ++typed)
        key(Qt::Key_A, "a");
    EXPECT_EQ(field->property("text").toString(), QString(280, 'a'));
    EXPECT_TRUE(cut->isVisible()) << "the cut is told";

    // Lines enough to scroll: the list shows its end, and again after one more.
    const auto showsTheNewest = [&](int count) {
        // Being at the end proves nothing for a list that fits its view, so the content must also
        // be higher than the list. The count makes sure the new lines have arrived, and the wait
        // leaves the view time to lay them out.
        return testsupport::waitUntil([&] {
            return lines->property("count").toInt() == count && lines->property("atYEnd").toBool()
                && lines->property("contentHeight").toDouble() > lines->height();
        });
    };
    receive(30);
    EXPECT_TRUE(showsTheNewest(31)) << lines->property("count").toInt() << " lines, "
                                    << lines->property("contentHeight").toDouble() << " high, at "
                                    << lines->property("contentY").toDouble();
    receive(1);
    EXPECT_TRUE(showsTheNewest(32)) << lines->property("contentY").toDouble();
    EXPECT_EQ(logged.take().join("\n").toStdString(), "");
}

// The chat panel open over a character's game through an outage: it stays open as the connection drops and
// as it comes back; each line written meanwhile leaves the field for the next, and the panel lists them and
// says, alone, that they were not sent, also in the panel of the screen shown anew (as the lobby shows it
// again to reconnect); once the channel is open again they go out, once each, in the order written.
TEST_F(PlayerServicesTest, TheOpenChatPanelStaysThroughAnOutageAndSendsTheLinesWrittenMeanwhileOnceBack)
{
    auto player = connectedGame();
    ASSERT_TRUE(player->services()->presence()->context());
    // What the connection tells of its chat, the first time and as it comes back.
    const auto chatOpens = [&](std::uint64_t generation, std::vector<PresenceChatEntry> entries = {}) {
        // Copies the session of the open presence and changes only its generation, so the chat
        // sees the same player and game on a new connection. The test counts it up from 1 to 2 and
        // then to 3 for the first opening and the two that follow.
        auto session = player->services()->presence()->context()->session;
        session.generation = generation;
        player->chat().receive({ session, PresenceChatCapabilities { true, true, 280, 2 }, std::move(entries),
            std::nullopt, false });
    };
    struct Screen {
        QQuickWindow* window = nullptr;
        QQuickItem* panel = nullptr;
        QQuickItem* field = nullptr;
        QQuickItem* held = nullptr;
        QQuickItem* reconnect = nullptr;
    };
    const auto show = [&](QQmlApplicationEngine& engine) {
        Screen screen;
        screen.window = showPlayerWindow(engine, *player);
        // Without a window the items stay null, and the callers' ASSERT stops the test before one
        // of them is used.
        if (!screen.window)
            return screen;
        screen.panel = screen.window->findChild<QQuickItem*>("game-chat-panel");
        screen.field = screen.window->findChild<QQuickItem*>("chat-message-input");
        screen.held = screen.window->findChild<QQuickItem*>("chat-line-held");
        screen.reconnect = screen.window->findChild<QQuickItem*>("chat-reconnect");
        return screen;
    };
    // The lines the panel lists as waiting, as its items draw them.
    const auto waiting = [](const Screen& screen) {
        QStringList lines;
        // Goes down the tree of items and leaves out whatever lies beneath an invisible one, since
        // an item kept but not drawn is not shown to the player. It is a std::function because a
        // plain lambda cannot call itself by name. The lines come out in the order of the child
        // items, so the comparison checks their order too.
        const std::function<void(const QQuickItem&)> collect = [&](const QQuickItem& item) {
            if (!item.isVisible())
                return;
            if (item.objectName() == "chat-waiting-line")
                lines.append(item.property("text").toString());
            for (const auto* child : item.childItems())
                collect(*child);
        };
        collect(*screen.panel);
        return lines;
    };
    // Only the notice is waited for; once it is visible, the rest has to hold at that same moment.
    // The reconnect item must be hidden, the field empty, and the two lines listed in the order
    // written, neither lost nor doubled.
    const auto heldAlone = [&](const Screen& screen) {
        return testsupport::waitUntil([&] { return screen.held->isVisible(); })
            && screen.held->property("text").toString()
            == "Not sent: you are offline. They are sent in the order written once you are connected again."
            && !screen.reconnect->isVisible() && screen.field->property("text").toString().isEmpty()
            && waiting(screen) == QStringList { "hello", "there" };
    };
    chatOpens(1);
    player->setChatExpanded(true);
    {
        // The engine lives only in this block, so the first window and its items are gone before
        // the second is made. Lines that show up again in the second can have come only from the
        // model.
        QQmlApplicationEngine engine;
        const Screen screen = show(engine);
        ASSERT_TRUE(screen.panel && screen.field && screen.held && screen.reconnect);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen.panel->isVisible(); }));

        player->chat().receive(PresenceChatSnapshot::unavailable());
        EXPECT_TRUE(screen.panel->isVisible()) << "the panel closed as the connection dropped";
        for (const QString line : { "hello", "there" }) {
            screen.field->forceActiveFocus();
            for (const QChar letter : line) {
                for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
                    QKeyEvent event(type, letter.toUpper().unicode(), Qt::NoModifier, letter);
                    QCoreApplication::sendEvent(screen.window, &event);
                }
            }
            for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
                QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, "\r");
                QCoreApplication::sendEvent(screen.window, &event);
            }
        }
        EXPECT_TRUE(heldAlone(screen)) << "nothing says they were not sent, or not alone, or one was lost";
        EXPECT_TRUE(presenceSession->chats.empty());
        keepPicture(screen.window->grabWindow(), "chat-panel-offline.png");
    }

    QQmlApplicationEngine engine;
    const Screen screen = show(engine);
    ASSERT_TRUE(screen.panel && screen.field && screen.held && screen.reconnect);
    EXPECT_TRUE(heldAlone(screen)) << "the screen shown anew lost the lines";
    EXPECT_TRUE(presenceSession->chats.empty());
    chatOpens(2);
    EXPECT_TRUE(screen.panel->isVisible()) << "the panel closed as the connection came back";
    EXPECT_EQ(presenceSession->chats, std::vector<std::string> { "hello" }) << "not one at a time, in order";
    EXPECT_EQ(player->chatNotice(), "");
    // The service gives each line back, under the nonce it went out with.
    std::vector<PresenceChatEntry> given;
    // Each round answers the line last sent, and that answer lets the next one go. At first one
    // nonce is out and none is given back; giving "hello" back sends "there", so the second round
    // finds two nonces and one entry. The size is asserted first because taking the last nonce of
    // an empty or unchanged list would answer the wrong line.
    for (const char* line : { "hello", "there" }) {
        ASSERT_EQ(presenceSession->nonces.size(), given.size() + 1);
        PresenceChatEntry entry;
        entry.message.id = "m" + std::to_string(given.size());
        entry.message.player = player->services()->presence()->context()->session.playerID;
        entry.message.text = line;
        entry.message.nonce = presenceSession->nonces.back();
        given.push_back(entry);
        chatOpens(2, given);
    }
    EXPECT_EQ(presenceSession->chats, (std::vector<std::string> { "hello", "there" }));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !screen.held->isVisible() && waiting(screen).isEmpty(); }));
    // Another generation with no entries at all: the model must remember by itself that both lines
    // were taken, as this snapshot no longer shows them.
    chatOpens(3);
    EXPECT_EQ(presenceSession->chats.size(), 2u) << "a line went out again";
}

TEST_F(PlayerServicesTest, WithoutAPresenceConnectionNothingIsSentAndTheNoticeStays)
{
    auto player = makePlayer(servicesCharacter(folder() / "character"));
    EXPECT_TRUE(player->chatAvailable());

    // The chat is there for a joined character even with no credential stored and no network
    // reported, so sending has to report the failure itself. It returns false and leaves the
    // notice empty.
    EXPECT_FALSE(player->chat().send("hello", PresenceChatChannel::local));
    EXPECT_EQ(player->chatNotice(), "");
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

class PlayerRenewalTest : public PlayerFixture {
protected:
    // Takes the profile and the account from the character as it joined, so the renewal matches
    // it; only the expiry and the token are new. A test for a mismatch changes one field of the
    // result.
    static prylservices::ServiceProfileJoin renewal(const JoinedCharacter& joined)
    {
        return prylservices::ServiceProfileJoin { joined.profile, joined.authorityAccount, 1'950'000'000,
            "renewed-token-0123456789" };
    }

    static prylservices::ServiceProfile renewalServer()
    {
        return prylservices::ServiceProfile::make("Quor West", "https://play.example.org", "unused",
            prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt);
    }
};

TEST_F(PlayerRenewalTest, RenewingTheCredentialKeepsTheWaitingSaveAndResumesTheGame)
{
    const auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
    auto player = makePlayer(character);
    openTestCartridge(*player);
    const auto battery
        = folder() / "character" / "Tellurim" / "Saves" / character.profile.rom / "current.battery";
    ASSERT_TRUE(tickUntilFrame(*player));
    player->setTouchKeys(prylcore::GBAKeys::start);
    // Start stays held while the game runs on to its own save; the wait calls no tick, and it is
    // given two minutes for the game to get there. The save must still be pending when the renewal
    // pauses the game, or the check on the file would not show who stored it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return static_cast<bool>(player->session().pendingBatterySave()); }, std::chrono::minutes(2)));

    // The pause ends in a state between playing and closed: paused and loaded, but no longer busy.
    // The save has moved from the session to the disk by then, so the credential can be replaced
    // with nothing left to store under the old one.
    testsupport::runTask(player->pauseForProfileRenewal());
    EXPECT_TRUE(std::filesystem::exists(battery)) << "the save waiting at the renewal is persisted";
    EXPECT_FALSE(player->session().pendingBatterySave());
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->busy());
    EXPECT_TRUE(player->loaded());

    testsupport::runTask(player->applyProfileRenewal(renewal(character), renewalServer()));
    EXPECT_EQ(player->joinedProfile()->expiresAt, 1'950'000'000);
    EXPECT_EQ(player->services()->account()->profile()->playerID, "profile-1");
    EXPECT_FALSE(player->services()->preferences().offlineMode);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !player->paused() && player->acceptsInput(); }));
}

TEST_F(PlayerRenewalTest, ARenewalOfAnotherCharacterIsRefusedAndChangesNothing)
{
    const auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
    auto player = makePlayer(character);
    auto other = renewal(character);
    // The profile still has the character's own ID; a different region revision alone is enough
    // for the refusal. The expiry read afterwards is the old one, so the check comes before
    // anything is taken over, and the model is not left busy.
    other.profile.regionRevision = 7;

    EXPECT_THROW(testsupport::runTask(player->applyProfileRenewal(other, renewalServer())),
        prylnetwork::ServiceProfileError);
    EXPECT_FALSE(player->busy());
    EXPECT_EQ(player->joinedProfile()->expiresAt, character.expiresAt);
}

TEST_F(PlayerRenewalTest, AModelWithoutACharacterRefusesToPauseForARenewal)
{
    auto player = makePlayer();
    // The refusal is the emulator's error and not the profile error of a mismatched renewal: with
    // no character there is no credential to compare.
    EXPECT_THROW(testsupport::runTask(player->pauseForProfileRenewal()), prylruntime::EmulatorError);
}

} // namespace
} // namespace quorhost::testing

namespace {

// The app's hub trades over the ledger client, not an idle stand-in; the client sends nothing until started.
TEST(AppServiceClients, TheHubTradesOverTheLedgerClient)
{
    auto trades = quorhost::tests::quietServiceClients().trades(nullptr, nullptr, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<prylservices::trade::ServiceLedgerTradeClient>(trades), nullptr);
}

TEST(AppServiceClients, TheHubExchangesOverTheSocialExchangeClient)
{
    // The same check for the social exchanges, which have a factory of their own and could be
    // wired wrongly while the trades are right.
    auto exchanges = quorhost::tests::quietServiceClients().socialExchanges(nullptr, nullptr, nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<prylservices::social::ServiceSocialExchangeClient>(exchanges), nullptr);
}

} // namespace
