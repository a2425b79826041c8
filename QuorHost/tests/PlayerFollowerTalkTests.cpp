// Talking to the own follower: a newly pressed A that the cartridge's follower talk takes holds the game
// under an input reservation and shows the follower's message until A or B closes it; every A it declines
// reaches the game.

#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ShownObjects.hpp"
#include "QuorHost/tests/TestPictures.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;
using prylfeatures::FollowerTalkMessage;

// What the test cartridge's follower talk answers, and what it was asked.
struct ScriptedTalk {
    bool reserves = false;
    std::optional<FollowerTalkMessage> says;
    // Counts every time the reservation is asked for, including the times it is refused.
    int reservations = 0;
    // The generation passed with each consumption, recorded even when the follower then has
    // nothing to say.
    std::vector<std::uint64_t> consumedGenerations;
};

// Both arguments are taken by value, so the coroutine frame owns them and depends on nothing of
// the caller's. The reader carries the ROM's SHA-1, and its two callbacks share the script, so a
// test can change the answers after the model has prepared its talk.
QCoro::Task<std::shared_ptr<const FollowerTalkReader>> scriptedTalk(
    prylcore::CartridgeImage rom, std::shared_ptr<ScriptedTalk> script)
{
    co_return std::make_shared<const FollowerTalkReader>(FollowerTalkReader { rom.sha1(),
        [script](const auto&, const auto&, std::uint64_t) {
            ++script->reservations;
            return script->reserves;
        },
        [script](const auto&, const auto&, std::uint64_t generation, std::uint32_t) {
            script->consumedGenerations.push_back(generation);
            return script->says;
        } });
}

class PlayerFollowerTalkTest : public PlayerFixture {
protected:
    // Must run before makePlayer(), which hands the preparation to the model. The script member is
    // declared further down but is already made here, since member initializers run before the
    // constructor's body. The lambda copies the shared pointer rather than capturing the fixture,
    // so work still in flight can outlive the test.
    PlayerFollowerTalkTest()
    {
        followerTalk = [script = script](
                           prylcore::CartridgeImage rom) { return scriptedTalk(std::move(rom), script); };
    }

    // Presses A on the touch keys and lets it go; answers whether the press reached the game.
    bool pressAReachesTheGame(PlayerModel& player)
    {
        // Taken before the press so that the comparison below sees only what the press caused.
        const auto before = player.keySubmissionCount();
        player.setTouchKeys(GBAKeys::a);
        // Settled means that nothing is in flight and either the submitted keys are exactly A or
        // the message shows. Any other key held at the same time would break the first match.
        const bool settled = testsupport::waitUntil([&] {
            player.tick();
            // The talk takes the press and holds nothing.
            return !player.keySubmissionInFlight()
                && (player.submittedKeys() == GBAKeys::a || player.followerTalking());
        });
        EXPECT_TRUE(settled) << "the press was never settled";
        // Decided by the submission count rather than by the keys: a press that the ferry ticket
        // consumes settles too, but adds no submission. It is read before the release below, so
        // letting go of A cannot count as a press that arrived.
        const bool reached = player.keySubmissionCount() > before;
        player.setTouchKeys({});
        return reached;
    }

    // Waits for the message to go and the game to run again.
    bool playsOn(PlayerModel& player)
    {
        // Both conditions are needed: a message that has gone while its reservation still pauses
        // the game is not yet playing on.
        return testsupport::waitUntil([&] {
            player.tick();
            return !player.followerTalking() && !player.paused();
        });
    }

    std::shared_ptr<ScriptedTalk> script = std::make_shared<ScriptedTalk>();
    const FollowerTalkMessage playful { "PIKA", { "PIKA is feeling playful.", "ASH tickled PIKA!" } };
};

TEST_F(PlayerFollowerTalkTest, AnAPressTheFollowerDoesNotTakeReachesTheGame)
{
    struct Case {
        const char* what;
        bool spot;
        bool reserves;
        std::optional<FollowerTalkMessage> says;
        bool ticketMenuOpen = false;
    };
    // Each case closes one gate and leaves the others open, so a press that reaches the game can
    // be put down to that gate alone. The last case gets furthest: the reservation is granted,
    // nothing is said, and the A must still be delivered.
    const Case cases[] {
        // The harbour's menu is the ticket interception's to answer, even when it let this press go.
        { "a ferry ticket menu is open", true, true, playful, true },
        { "no follower to face", false, true, playful },
        { "the follower talk declines the frame", true, false, playful },
        { "the follower has nothing to say on the reserved frame", true, true, std::nullopt },
    };
    // The reference is kept because ownership moves to the fixture and then to the model; it is
    // good only while the player lives.
    auto scripted = std::make_unique<ScriptedFerry>(log);
    ScriptedFerry& harbour = *scripted;
    ferry = std::move(scripted);
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(tickUntilFrame(*player));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        harbour.ticketRequest = item.ticketMenuOpen;
        // Cleared for each case, or the spot of the first would still stand in the second, which
        // needs none.
        recorded->followerTalkSpot.reset();
        if (item.spot)
            recorded->followerTalkSpot
                = prylfeatures::FollowerTalkSpot { player->frame()->generation(), { 3, 1, 10, 12, 11, 12 } };
        script->reserves = item.reserves;
        script->says = item.says;
        EXPECT_TRUE(pressAReachesTheGame(*player));
        EXPECT_FALSE(player->followerTalking());
        EXPECT_FALSE(player->paused()) << "a reservation taken for nothing still holds the game";
    }
    // The third case is asked and refused, the fourth asked and granted, which makes two. The open
    // menu and the missing spot must stop the press before the script is reached.
    EXPECT_EQ(script->reservations, 2) << "the follower was asked with the ticket menu open";
    EXPECT_EQ(script->consumedGenerations.size(), 1u) << "only the last case reserved the game";
}

TEST_F(PlayerFollowerTalkTest, FacingTheFollowerAndPressingAShowsItsMessageUntilAOrBClosesIt)
{
    auto scripted = std::make_unique<ScriptedFerry>(log);
    ScriptedFerry& harbour = *scripted;
    ferry = std::move(scripted);
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(tickUntilFrame(*player));
    recorded->followerTalkSpot
        = prylfeatures::FollowerTalkSpot { player->frame()->generation(), { 3, 1, 10, 12, 11, 12 } };
    script->reserves = true;
    script->says = playful;

    // The harbour's ticket is offered the press first; the follower is not asked about a press it took.
    harbour.consumesFerryTicketA = true;
    EXPECT_FALSE(pressAReachesTheGame(*player));
    EXPECT_EQ(script->reservations, 0);
    harbour.consumesFerryTicketA = false;
    // Makes the chat available, so that its refusal to expand further down can only come from the
    // message showing.
    const prylservices::PresenceContext chatContext { 1, testCartridgeROMID(), "me", 1 };
    player->chat().receive({ chatContext, prylservices::PresenceChatCapabilities { true, true, 280, 2 }, {},
        std::nullopt, false });
    ASSERT_TRUE(player->chatAvailable());

    // Press and release are separate so that the closing key can stay down while the test checks
    // that it does not leak into the game.
    struct Close {
        const char* what;
        std::function<void()> press;
        std::function<void()> release;
    };
    const Close closes[] {
        { "B on a gamepad", [this] { gamepadKeys = GBAKeys::b.rawValue; }, [this] { gamepadKeys = 0; } },
        { "A on the keyboard", [&] { player->keyboardKey(Qt::Key_X, true); },
            [&] { player->keyboardKey(Qt::Key_X, false); } },
    };
    for (const auto& close : closes) {
        SCOPED_TRACE(close.what);
        const auto generation = player->frame()->generation();
        int shown = 0;
        // Adds one for each change that leaves a message showing and nothing for one that hides
        // it. Opening and closing once gives 1 + 0 = 1; a message that came back from the same
        // press would give 2.
        const auto counted = QObject::connect(
            player.get(), &PlayerModel::followerTalkChanged, [&] { shown += player->followerTalking(); });
        EXPECT_FALSE(pressAReachesTheGame(*player)) << "the A that started the talk reached the game";
        ASSERT_TRUE(player->followerTalkMessage());
        EXPECT_EQ(*player->followerTalkMessage(), playful);
        EXPECT_EQ(player->followerTalkName(), QStringLiteral("PIKA"));
        EXPECT_EQ(player->followerTalkLines(),
            (QStringList {
                QStringLiteral("PIKA is feeling playful."), QStringLiteral("ASH tickled PIKA!") }));
        EXPECT_EQ(script->consumedGenerations.back(), generation);
        EXPECT_TRUE(player->paused());
        EXPECT_FALSE(player->acceptsInput());
        player->setChatExpanded(true);
        EXPECT_FALSE(player->chatExpanded()) << "the chat panel opened over the follower's message";

        // Keys go nowhere while it shows; another A does not talk again.
        const auto submissions = player->keySubmissionCount();
        player->setTouchKeys(GBAKeys::a | GBAKeys::up);
        player->tick();
        EXPECT_EQ(player->keySubmissionCount(), submissions);
        player->setTouchKeys({});

        close.press();
        player->tick();
        EXPECT_TRUE(playsOn(*player));
        EXPECT_EQ(shown, 1);
        // The handler writes to this round's local counter, so it must be gone before the next
        // round starts.
        QObject::disconnect(counted);
        // The closing press never reaches the game, even while it is still held.
        for (int tick = 0; tick < 3; ++tick)
            player->tick();
        // The submitted keys are optional, and none at all passes as well. Both A and B are
        // checked because the two rounds close with different keys.
        EXPECT_FALSE(player->submittedKeys()
            && (player->submittedKeys()->contains(GBAKeys::a)
                || player->submittedKeys()->contains(GBAKeys::b)));
        close.release();
    }
}

// The player screen over a model, in a window of its own.
const QByteArray screenWindow = R"(
import QtQuick
import Quor
Window {
    id: window
    required property PlayerModel player
    width: 420
    height: 820
    visible: true
    PlayerScreen {
        anchors.fill: parent
        player: window.player
    }
}
)";

TEST_F(PlayerFollowerTalkTest, TheFollowersMessageShowsInTheGameWindowOverTheGameAndItsOKClosesIt)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(tickUntilFrame(*player));
    recorded->followerTalkSpot
        = prylfeatures::FollowerTalkSpot { player->frame()->generation(), { 3, 1, 10, 12, 11, 12 } };
    script->reserves = true;
    // The tags check that a name or line is shown literally and not rendered as markup.
    script->says = FollowerTalkMessage { "<b>PIKA</b>", { "<b>PIKA</b> is feeling playful." } };
    EXPECT_FALSE(pressAReachesTheGame(*player));
    ASSERT_TRUE(player->followerTalking());

    // Declared after the player, so the window, the component and the engine are destroyed before
    // the model they draw.
    QQmlEngine engine;
    // Connected before the component is loaded, so QML warnings raised while the screen is built
    // fail the test too.
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    QQmlComponent component(&engine);
    component.setData(screenWindow, QUrl("qrc:/Quor/qml/FollowerTalkScreenTest.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The player is a required property, so it has to be given at creation. The caller owns the
    // created root; a root that is not a window casts to null and stops the test below.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({ { "player", QVariant::fromValue(player.get()) } })));
    ASSERT_TRUE(window);
    const auto shown = [&](const char* name) {
        return qobject_cast<QQuickItem*>(findShown({ window->contentItem() }, QString::fromLatin1(name)));
    };
    // The game's window, once drawn: its outermost border, and its title bar under the follower's name.
    QImage picture;
    QRect box;
    // Takes scene coordinates and converts them to the picture's device pixels: at a ratio of 2,
    // the point (10, 12) reads pixel (20, 24).
    const auto at = [&](int x, int y) {
        const qreal scale = picture.devicePixelRatio();
        return picture.pixel(QPointF(x * scale, y * scale).toPoint());
    };
    // The items can exist before they are painted, so the window is grabbed anew on each attempt
    // until both sampled points have their colours: one pixel inside the left edge at half height,
    // and 14 across and 12 down from the top left corner.
    const bool drawn = testsupport::waitUntil([&] {
        const QQuickItem* frame = shown("pryl-window");
        if (!frame || !shown("pryl-choice-exit"))
            return false;
        box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toRect();
        picture = window->grabWindow();
        return !picture.isNull() && at(box.x() + 1, box.center().y()) == qRgb(41, 49, 49)
            && at(box.x() + 14, box.y() + 12) == qRgb(115, 106, 131);
    });
    // Kept before the assertion, so the picture is there to look at when the check fails.
    keepPicture(picture, "QuorHostTests-follower-talk.png");
    ASSERT_TRUE(drawn) << "no game window over the game; its border shows "
                       << QColor(at(box.x() + 1, box.center().y())).name().toStdString();
    QStringList texts;
    visitViewObjects({ shown("pryl-menu") }, [&](QObject* object) {
        // Matched through the inheritance chain, so types that QML derives from Text are found as
        // well. The text property keeps its source string whatever the format, so only the format
        // check shows that the tags are not interpreted.
        if (object->inherits("QQuickText")) {
            EXPECT_EQ(object->property("textFormat").toInt(), Qt::PlainText);
            texts.append(object->property("text").toString());
        }
        return ViewVisit::descend;
    });
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>PIKA</b>"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>PIKA</b> is feeling playful.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("OK")));

    // Its one row, chosen with the mouse, closes it and the game plays on.
    QQuickItem* ok = shown("pryl-choice-exit");
    const QPointF middle = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // For a window the local and scene positions are the same point. The held buttons include
        // the left one on the press but not on the release, as Qt reports them.
        QMouseEvent event(type, middle, middle, window->mapToGlobal(middle), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    EXPECT_TRUE(playsOn(*player));
    // The view is waited for separately, since the model closing its message does not prove that
    // the menu has left the screen.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shown("pryl-menu"); }));
}

} // namespace
} // namespace quorhost::testing
