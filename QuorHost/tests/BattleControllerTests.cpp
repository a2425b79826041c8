#include "QuorHost/battle/BattleTexts.hpp"
#include "QuorHost/battle/QuorLinkBattleController.hpp"

#include "LobbyFixture.hpp"
#include "Platform/AudioOutput.hpp"
#include "Platform/Digest.hpp"
#include "PrylServices/battle/ServiceBattleClient.hpp"
#include "QuorHost/screens/GameControlsItem.hpp"
#include "QuorHost/tests/LoggedMessages.hpp"
#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"
#include "tests/service/tests/ProfileClientFixture.hpp"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorhost::testing {
namespace {

using fakeservice::answerDeadline;
using prylservices::ServiceGameRegion;
using testsupport::runTask;
using testsupport::waitUntil;

// One player: a character signed in on the fake, its running game and its battle controller.
struct Side {
    std::string profile;
    std::shared_ptr<RecordingGame> game;
    prylservices::ServiceLoginSession login;
    std::shared_ptr<QuorLinkBattleController> battles;
};

// Two players of Kanto, Ash and Gary, whose battle controllers poll the fake while the test runs.
class BattleControllerTest : public fakeservice::ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        ash = side("ash_acct", "ash");
        gary = side("gary_acct", "gary");
    }

    void TearDown() override
    {
        for (const auto* one : { &ash, &gary })
            one->battles->stopRun();
        for (const auto* one : { &ash, &gary })
            EXPECT_TRUE(settle(*one->battles));
    }

    // Stops the controller's loop and waits for every task of it to end.
    static bool settle(QuorLinkBattleController& battles)
    {
        battles.stopRun();
        return waitUntil([&] { return battles.tasksEnded(); }, answerDeadline);
    }

    // Polls the fake received from `profile`; a loop's second poll follows its first one's reply.
    std::size_t polls(const std::string& profile) const
    {
        return std::size_t(
            std::count_if(fake.requests().begin(), fake.requests().end(), [&](const auto& request) {
                return request.path.ends_with("/v3/battle")
                    && request.body.find("\"action\":\"poll\"") != std::string::npos
                    && request.body.find("\"profile\":\"" + profile + "\"") != std::string::npos;
            }));
    }

    Side side(const std::string& login, const std::string& username,
        ServiceGameRegion region = ServiceGameRegion::kanto)
    {
        auto profiles = signedIn(login);
        QuorProfileBinding binding;
        binding.loginAccount = profiles->session()->account;
        binding.profile = create(*profiles, username, region);
        auto game = std::make_shared<RecordingGame>(binding, nullptr);
        game->battleReady = true;
        const auto session = *profiles->session();
        return { binding.profile.id, game, session, controller(game, session) };
    }

    std::shared_ptr<QuorLinkBattleController> controller(
        const std::shared_ptr<RecordingGame>& game, const prylservices::ServiceLoginSession& login)
    {
        return std::make_shared<QuorLinkBattleController>(
            fake.serverProfile(), login, game, [this] { return current; },
            QuorLinkBattleController::Environment { settings, platform::makeNullAudioOutput });
    }

    void run(const Side& one) { one.battles->run(); }

    static std::string state(const Side& one) { return one.battles->matchState().toStdString(); }

    static std::string message(const Side& one) { return one.battles->message().toStdString(); }

    bool waitForState(const Side& one, const std::string& wanted)
    {
        return waitUntil([&] { return state(one) == wanted && !one.battles->busy(); }, answerDeadline);
    }

    // The fake sets battles up on the link battle test cartridge, which both players' games have.
    void battleOnTheCartridge()
    {
        namespace cartridge = veskcore::linkbattlecartridge;
        fake.battle().setSetupMaker([](const auto&, const auto&) {
            return fakeservice::FakeBattleService::Setup { platform::sha1Hex(cartridge::battleImage()),
                cartridge::battlePacket(0x30, 0x50), 2, 30 };
        });
        for (const auto* one : { &ash, &gary })
            one->game->battleImage
                = QUrl::fromLocalFile(QString::fromStdString(cartridge::battleImageFile()));
    }

    // Ash challenges Gary, whose poll shows the offer.
    void offer()
    {
        run(ash);
        run(gary);
        runTask(ash.battles->challenge(gary.profile), answerDeadline);
        ASSERT_EQ(state(ash), "offered") << message(ash);
        ASSERT_TRUE(waitForState(gary, "offered"));
    }

    QTemporaryDir folder;
    QSettings storedSettings { folder.filePath("settings.ini"), QSettings::IniFormat };
    std::shared_ptr<platform::SettingsStore> settings
        = std::make_shared<platform::SettingsStore>(storedSettings);
    bool current = true;
    Side ash;
    Side gary;
};

TEST_F(BattleControllerTest, AChallengeIsOfferedToTheOtherPlayerWithBothNames)
{
    offer();
    EXPECT_TRUE(ash.battles->visible());
    EXPECT_EQ(ash.battles->slot(), 0);
    EXPECT_EQ(ash.game->calls, (std::vector<std::string> { "prepare battle" })) << "the game is held first";
    EXPECT_TRUE(gary.battles->visible());
    EXPECT_EQ(gary.battles->slot(), 1);
    EXPECT_EQ(gary.battles->stage()->opponent().toStdString(), "ash");
    EXPECT_EQ(ash.battles->stage()->opponent().toStdString(), "gary");
    EXPECT_FALSE(gary.battles->stage()->running()) << "an offer is not a running battle";
    EXPECT_TRUE(gary.game->calls.empty()) << "the recipient's game is held only when accepting";
}

TEST_F(BattleControllerTest, AcceptingHoldsTheGameAndRunsTheMatchOnBothSides)
{
    battleOnTheCartridge();
    offer();
    runTask(gary.battles->accept(), answerDeadline);
    EXPECT_EQ(state(gary), "running") << message(gary);
    EXPECT_TRUE(gary.battles->held());
    EXPECT_TRUE(gary.battles->stage()->running());
    EXPECT_TRUE(waitForState(ash, "running"));
    EXPECT_TRUE(ash.battles->stage()->running());
    // A second press, taken once the invitation was answered, answers nothing.
    runTask(gary.battles->accept(), answerDeadline);
    EXPECT_EQ(message(gary), "");
    EXPECT_EQ(state(gary), "running");
}

// Neither game has the cartridge the battle is set up on (the test's games name none): starting again
// cannot mend that, so the match ends for both. Ash's poll rests until Gary's start has failed: Gary's page
// keeps saying why, with no Retry; Ash's, whose game never got to start, says Gary's left first; each logs
// it, and closing the page gives the game back.
TEST_F(BattleControllerTest, ABattleThatCannotStartEndsOnBothSidesAndKeepsSayingWhy)
{
    LoggedMessages log;
    offer();
    ASSERT_TRUE(settle(*ash.battles));
    runTask(gary.battles->accept(), answerDeadline);
    EXPECT_TRUE(waitUntil(
        [&] { return state(gary) == "aborted" && message(gary) == battletexts::ownCopy; }, answerDeadline))
        << state(gary) << ": " << message(gary);
    run(ash);
    EXPECT_TRUE(waitForState(ash, "aborted"));
    const auto leftFirst = battletexts::endedBeforeStart("gary");
    EXPECT_EQ(ash.battles->status().toStdString(), leftFirst);
    EXPECT_EQ(message(ash), "") << "his game tried nothing";
    EXPECT_EQ(gary.battles->status().toStdString(), battletexts::ended);
    for (const auto* one : { &ash, &gary }) {
        EXPECT_FALSE(one->battles->stage()->running());
        EXPECT_TRUE(one->battles->visible());
        EXPECT_FALSE(one->battles->canRetry()) << "a retry cannot mend it";
    }
    const auto polled = polls(gary.profile);
    EXPECT_TRUE(waitUntil([&] { return polls(gary.profile) >= polled + 2; }, answerDeadline));
    EXPECT_EQ(message(gary), battletexts::ownCopy) << "the polls that follow keep it";
    EXPECT_EQ(state(gary), "aborted") << "and start nothing again";
    EXPECT_EQ(ash.battles->status().toStdString(), leftFirst);
    const auto logged = log.take().join('\n').toStdString();
    EXPECT_NE(logged.find("Shown " + battletexts::ownCopy + " for: "), std::string::npos) << logged;
    EXPECT_NE(logged.find(leftFirst + " (battle "), std::string::npos) << logged;
    for (const auto* one : { &ash, &gary }) {
        runTask(one->battles->close(), answerDeadline);
        EXPECT_FALSE(one->battles->visible());
        EXPECT_EQ(one->game->calls.back(), "finish battle") << "the game is given back";
    }
}

TEST_F(BattleControllerTest, ClosingAnOfferDeclinesOrCancelsItAndGivesTheGameBack)
{
    // The challenger is told the invitation was declined; an invitation withdrawn just ended.
    const struct {
        const char* name;
        bool byRecipient;
        const char* ended;
        const char* told;
    } cases[] = { { "the recipient declines", true, "declined",
                      "gary declined the battle. Your campaign save is unchanged." },
        { "the sender cancels", false, "aborted", "Battle ended. Your campaign save is unchanged." } };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        offer();
        const Side& closing = one.byRecipient ? gary : ash;
        const Side& other = one.byRecipient ? ash : gary;
        const std::string id = closing.battles->match()->id;
        runTask(closing.battles->close(), answerDeadline);
        EXPECT_FALSE(closing.battles->visible());
        EXPECT_FALSE(closing.battles->match());
        EXPECT_EQ(settings->data(QuorLinkBattleController::dismissedKey(closing.profile)),
            QByteArray::fromStdString(id));
        EXPECT_TRUE(waitForState(other, one.ended)) << "the other side sees the match end";
        EXPECT_TRUE(other.battles->visible());
        EXPECT_EQ(other.battles->status().toStdString(), one.told);
        runTask(other.battles->close(), answerDeadline);
        EXPECT_FALSE(other.battles->visible());
        EXPECT_EQ(ash.game->calls.back(), "finish battle") << "the challenger's game is given back";
        ash.game->calls.clear();
        closing.battles->stopRun();
        other.battles->stopRun();
    }
}

TEST_F(BattleControllerTest, RefusedChallengesShowTheServicesReasonAndKeepTheStepForRetry)
{
    auto misty = side("misty_acct", "misty", ServiceGameRegion::johto);
    run(ash);
    runTask(ash.battles->challenge(misty.profile), answerDeadline);
    EXPECT_EQ(message(ash), "You both need to be in the same game to battle.");
    ASSERT_TRUE(ash.battles->pending());
    EXPECT_TRUE(ash.battles->canRetry()) << "a retry sends the step again";
    const auto refused = *ash.battles->pending();
    runTask(ash.battles->retry(), answerDeadline);
    EXPECT_EQ(ash.battles->pending(), refused) << "the same step, nonce and operation, is sent again";
    EXPECT_EQ(message(ash), "You both need to be in the same game to battle.");
    EXPECT_TRUE(settle(*misty.battles));
}

TEST_F(BattleControllerTest, AGameThatCannotBeHeldSendsNoChallenge)
{
    ash.game->battleReady = false;
    run(ash);
    runTask(ash.battles->challenge(gary.profile), answerDeadline);
    EXPECT_EQ(message(ash), "Could not finish saving yet. Return to the game and try again.");
    EXPECT_TRUE(ash.battles->visible());
    EXPECT_FALSE(ash.battles->pending());
    EXPECT_FALSE(ash.battles->canRetry()) << "the game is the place to try again";
    EXPECT_TRUE(fake.battle().state().at("matches").empty()) << "no offer reached the service";
}

TEST_F(BattleControllerTest, AnEndedMatchANewControllerNeverSawActiveIsNotShown)
{
    offer();
    runTask(ash.battles->close(), answerDeadline);
    ASSERT_TRUE(waitForState(gary, "aborted"));
    runTask(gary.battles->close(), answerDeadline);
    gary.battles->stopRun();
    // A new controller for Gary's game, as after a restart, polls the ended match again.
    auto again = controller(gary.game, gary.login);
    const auto before = polls(gary.profile);
    again->run();
    ASSERT_TRUE(waitUntil([&] { return polls(gary.profile) >= before + 2; }, answerDeadline));
    EXPECT_FALSE(again->match()) << "an ended match this controller never saw active is not shown";
    EXPECT_FALSE(again->visible());
    EXPECT_TRUE(settle(*again));
}

// The battle page of a side, made by the engine with the side's controller.
std::unique_ptr<QObject> battlePage(QQmlEngine& engine, const Side& one)
{
    QQmlComponent component(&engine, QUrl("qrc:/Quor/battle/qml/QuorBattleView.qml"));
    if (!component.isReady())
        throw std::runtime_error(component.errorString().toStdString());
    std::unique_ptr<QObject> page(
        component.createWithInitialProperties({ { "model", QVariant::fromValue(one.battles.get()) } }));
    if (!page)
        throw std::runtime_error(component.errorString().toStdString());
    return page;
}

QVariant shown(const QObject& page, const char* name, const char* property)
{
    const auto* item = page.findChild<QObject*>(name);
    return item ? item->property(property) : QVariant();
}

TEST_F(BattleControllerTest, TheBattlePageOffersAcceptanceToTheRecipientOnly)
{
    offer();
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    const struct {
        const Side* side;
        const char* status;
        bool acceptable;
    } cases[] = { { &gary, "You have a battle invitation.", true },
        { &ash, "Waiting for the other player…", false } };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.status);
        const auto page = battlePage(engine, *one.side);
        EXPECT_TRUE(page->property("visible").toBool());
        EXPECT_EQ(shown(*page, "battleStatus", "text").toString().toStdString(), one.status);
        EXPECT_EQ(shown(*page, "acceptBattle", "visible").toBool(), one.acceptable);
        EXPECT_TRUE(shown(*page, "returnToGame", "visible").toBool());
        EXPECT_FALSE(shown(*page, "battleMessageRow", "visible").toBool());
    }
    runTask(gary.battles->accept(), answerDeadline);
    const auto page = battlePage(engine, gary);
    EXPECT_FALSE(page->property("visible").toBool()) << "a running match hides the page";

    QQmlComponent component(&engine, QUrl("qrc:/Quor/battle/qml/QuorBattleScreen.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> screen(
        component.createWithInitialProperties({ { "model", QVariant::fromValue(gary.battles.get()) },
            { "picture", QVariant::fromValue(gary.battles->picture()) } }));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    EXPECT_FALSE(shown(*screen, "battlePicture", "visible").toBool()) << "a spinner until the first picture";
    EXPECT_FALSE(shown(*screen, "waitingNotice", "visible").toBool());

    QQmlComponent bar(&engine, QUrl("qrc:/Quor/battle/qml/QuorBattleToolbar.qml"));
    ASSERT_TRUE(bar.isReady()) << bar.errorString().toStdString();
    std::unique_ptr<QObject> toolbar(
        bar.createWithInitialProperties({ { "battle", QVariant::fromValue(gary.battles.get()) } }));
    ASSERT_TRUE(toolbar) << bar.errorString().toStdString();
    const auto* opponent = toolbar->findChild<QObject*>("battleOpponent");
    ASSERT_TRUE(opponent);
    const auto texts = opponent->findChildren<QObject*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QObject* text) {
        return text->property("text").toString() == "vs ash";
    })) << "the toolbar names the opponent";

    // The pair stands in the middle of a wide row, clear of the shoulder buttons at its ends.
    QQuickWindow window;
    auto* row = qobject_cast<QQuickItem*>(toolbar.get());
    ASSERT_TRUE(row);
    row->setParentItem(window.contentItem());
    row->setWidth(600);
    window.resize(600, 44);
    window.show();
    const auto* tag = qobject_cast<const QQuickItem*>(opponent);
    EXPECT_TRUE(testsupport::waitUntil([&] { return tag->x() == 600 / 2 + 3; })) << tag->x();
}

// The battle page of a controller filling a window, over the game picture's colour and a button the
// keyboard can reach, as the game's toolbar beneath it is; every warning of the engine fails the test.
const QByteArray battlePageScene = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quor
import "../battle/qml"

Window {
    id: scene
    required property QuorLinkBattleController battle
    width: 620
    height: 400
    visible: true
    color: "#28a050"
    Button {
        objectName: "beneathThePage"
        text: "Menu"
    }
    QuorBattleView {
        objectName: "battle-page"
        anchors.fill: parent
        model: scene.battle
    }
}
)";

// The app's small windows: the one the issue names, and the smallest it allows.
const QSize smallWindows[] = { QSize(620, 400), QSize(502, 310) };

// A battle page as the player sees it in a window: what shows whole, and the wheel, the keys and the mouse.
class BattlePageWindow : public OverlayScene {
public:
    explicit BattlePageWindow(QuorLinkBattleController& battles)
    {
        loadOverlay(
            battlePageScene, QUrl("qrc:/Quor/qml/BattleScene.qml"), "battle", &battles, "battle-page");
    }
    ~BattlePageWindow() { window.reset(); }

    void resize(QSize size)
    {
        window->resize(size);
        EXPECT_TRUE(waitUntil([&] { return overlay->size() == QSizeF(size); }));
    }
    // The shown item `name`, or none.
    QQuickItem* shown(const QString& name) const
    {
        auto* item = window->findChild<QQuickItem*>(name);
        return item && item->isVisible() ? item : nullptr;
    }
    QString focused() const
    {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
    }

    // Scrolls the page with the wheel to its top, then down to its end a notch at a time: every one of
    // `lines` (texts) and `buttons` (names) shows whole on the way. Keeps pictures of the top and the end as
    // `picture`-top and -end.
    void expectWheelReaches(const QStringList& lines, const QStringList& buttons, const QString& picture)
    {
        auto* scroll = shown(QStringLiteral("battlePageScroll"));
        ASSERT_TRUE(scroll);
        const QPoint middle(window->width() / 2, window->height() / 2);
        const auto settled = [&] { return waitUntil([&] { return !scroll->property("moving").toBool(); }); };
        for (int notch = 0; notch < 40 && scroll->property("contentY").toDouble() > 0; ++notch) {
            wheel(middle, false);
            ASSERT_TRUE(settled());
        }
        EXPECT_EQ(scroll->property("contentY").toDouble(), 0) << "the wheel does not reach the top";
        keepPicture(screen(), picture + "-top.png");
        QStringList unseen = lines + buttons;
        for (int notch = 0; notch < 40; ++notch) {
            unseen.removeIf([&](const QString& one) {
                const QQuickItem* item = lines.contains(one) ? text(one) : shown(one);
                return item && inSight(*item);
            });
            if (scroll->property("atYEnd").toBool())
                break;
            wheel(middle, true);
            ASSERT_TRUE(settled());
        }
        EXPECT_TRUE(scroll->property("atYEnd").toBool()) << "the wheel does not reach the end";
        keepPicture(screen(), picture + "-end.png");
        EXPECT_TRUE(unseen.isEmpty()) << "never in sight: " << unseen.join(" | ").toStdString();
    }

    // Whether the window draws the focus mark of the button `name`, and that of none of `others`.
    bool marksAlone(const QString& name, const QStringList& others) const
    {
        const QImage picture = screen();
        const auto marked = [&](const QString& one) {
            return showsFocusMarkItem(picture, window->findChild<QQuickItem*>(one + "-focus-mark"));
        };
        return marked(name)
            && std::ranges::none_of(others, [&](const QString& one) { return one != name && marked(one); });
    }

    // Tab walks the page's `buttons` in their order from the one in focus, each in sight as it takes the
    // focus and the one marked, and comes round to it again without leaving the page; Shift+Tab walks back.
    void expectTabWalks(const QStringList& buttons)
    {
        const auto first = buttons.indexOf(focused());
        ASSERT_GE(first, 0) << "the focus is on " << focused().toStdString();
        for (qsizetype step = 1; step <= buttons.size(); ++step) {
            key(Qt::Key_Tab);
            const QString& next = buttons[(first + step) % buttons.size()];
            EXPECT_EQ(focused(), next);
            EXPECT_TRUE(shown(next) && waitUntil([&] { return inSight(*shown(next)); }))
                << next.toStdString() << " has the focus out of sight";
            EXPECT_TRUE(waitUntil([&] { return marksAlone(next, buttons); }))
                << next.toStdString() << " has the focus with no mark, or another one is marked";
        }
        key(Qt::Key_Backtab);
        EXPECT_EQ(focused(), buttons[(first + buttons.size() - 1) % buttons.size()]);
        key(Qt::Key_Tab);
        EXPECT_EQ(focused(), buttons[first]);
    }
};

// At the app's small window sizes the invitation scrolls with the wheel and the keys, Tab keeps to its
// buttons, marking the one in focus, never reaching what lies beneath the page, and Space accepts it; the
// battle that cannot start then ends, saying why, and Return to Game, clicked, leaves the page.
TEST_F(BattleControllerTest, AtTheSmallWindowSizesThePageScrollsIsAcceptedByKeyAndLeftByMouse)
{
    offer();
    BattlePageWindow page(*gary.battles);
    for (const QSize size : smallWindows) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        page.resize(size);
        const QString picture
            = QStringLiteral("battle-invitation-%1x%2").arg(size.width()).arg(size.height());
        page.expectWheelReaches({ "BATTLE", "You have a battle invitation.",
                                    "Free battle \u00B7 Your Pok\u00E9mon and items stay unchanged." },
            { "acceptBattle", "returnToGame" }, picture);
        page.expectTabWalks({ "acceptBattle", "returnToGame" });
    }
    ASSERT_EQ(page.focused(), "acceptBattle") << "the answer is not the first in focus";
    for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(page.window.get(), &space);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return state(gary) == "aborted" && message(gary) == battletexts::ownCopy; }, answerDeadline))
        << state(gary) << ": " << message(gary);

    for (const QSize size : smallWindows) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        page.resize(size);
        const QString picture = QStringLiteral("battle-ended-%1x%2").arg(size.width()).arg(size.height());
        page.expectWheelReaches({ "Battle ended. Your campaign save is unchanged.",
                                    QString::fromStdString(battletexts::ownCopy) },
            { "returnToGame" }, picture);
        page.expectTabWalks({ "returnToGame" });
        EXPECT_FALSE(page.shown("retryBattle")) << "a retry cannot mend it";
    }
    page.click(OverlayScene::centre(*page.shown("returnToGame")));
    EXPECT_TRUE(waitUntil([&] { return !gary.battles->visible() && !page.overlay->isVisible(); }));
    EXPECT_EQ(gary.game->calls.back(), "finish battle") << "the game is given back";
}

TEST_F(BattleControllerTest, WhileABattleIsTheirSinkTheControlsAndKeyboardPlayItAlone)
{
    GameControlsItem controls;
    controls.setBattle(ash.battles.get());
    const struct {
        int key;
        bool pressed;
        bool taken;
        std::uint16_t held;
    } steps[] = {
        { Qt::Key_X, true, true, 0x0001 }, // A
        { Qt::Key_Left, true, true, 0x0001 | 0x0020 },
        { Qt::Key_Return, true, true, 0x0001 | 0x0020 }, // Start is the game's, never the battle's
        { Qt::Key_X, false, true, 0x0020 }, { Qt::Key_Q, true, false, 0x0020 }, // not a handheld key
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_EQ(controls.battleKeyboardKey(step.key, step.pressed), step.taken);
        EXPECT_EQ(ash.battles->touchMask(), step.held);
    }
    controls.setBattle(nullptr);
    EXPECT_EQ(ash.battles->touchMask(), 0) << "leaving the battle as the sink releases its keys";
    EXPECT_FALSE(controls.battleKeyboardKey(Qt::Key_X, true)) << "without a battle the game takes the key";
    EXPECT_EQ(ash.battles->touchMask(), 0);
}

// Runs `battles`' poll loop and notes when the loop has returned; the note outlives a test that failed.
QCoro::Task<> pollUntilTheLoopEnds(QuorLinkBattleController& battles, std::shared_ptr<bool> ended)
{
    co_await battles.run();
    *ended = true;
}

// The lobby lets its controller go as the app quits, when no event loop runs any more: a loop still waiting
// for a timer or a reply would stay suspended for good, and its frame would keep what it holds.
TEST_F(BattleControllerTest, AControllerLetGoEndsItsPollLoopAtOnceWhetherItRestsOrAwaitsAReply)
{
    for (const bool resting : { false, true }) {
        SCOPED_TRACE(resting ? "resting between polls" : "awaiting its poll's reply");
        auto battles = controller(ash.game, ash.login);
        const auto before = polls(ash.profile);
        const auto ended = std::make_shared<bool>(false);
        const auto loop = pollUntilTheLoopEnds(*battles, ended);
        ASSERT_TRUE(battles->busy()) << "the first poll is under way";
        if (resting)
            ASSERT_TRUE(
                waitUntil([&] { return polls(ash.profile) > before && !battles->busy(); }, answerDeadline));
        battles.reset();
        EXPECT_TRUE(*ended);
    }
}

TEST_F(BattleControllerTest, RefusalCodesHaveTheirTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        { "battle_save_required", "Save and synchronize your party before battling." },
        { "battle_usable_party_required", "You need a Pokémon that can battle." },
        { "battle_remove_eggs", "Put Eggs in the PC before this battle." },
        { "battle_party_changed", "A party changed. Close this invitation and send a new challenge." },
        { "battle_firered_required", "Battles aren't available in this game yet." },
        { "battle_same_game_required", "You both need to be in the same game to battle." },
        { "battle_update_required", "Update Quor to battle in this game." },
        { "battle_player_offline", "The other player needs to rejoin the game." },
        { "battle_player_busy", "Finish the current trade, travel, or battle first." },
        { "battle_in_progress", "Finish the current trade, travel, or battle first." },
        { "battle_capacity", "Battles are busy right now. Try again in a minute." },
        { "battle_unknown", "Battle unavailable. Retry or return to your game." },
        { "", "Battle unavailable. Retry or return to your game." },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(QuorLinkBattleController::describe(code), text) << code;
}

// Ash's controller runs the battle on the link battle test cartridge; Gary is played by the test through a
// battle client of its own, as the other device would: it accepts and sends its key words, and then falls
// silent, so the service settles the match with Ash's result.
class BattleRunTest : public BattleControllerTest {
protected:
    void SetUp() override
    {
        BattleControllerTest::SetUp();
        battleOnTheCartridge();
        fake.battle().setClock([this] { return seconds; });
        garyClient = prylservices::ServiceBattleClient::create(fake.serverProfile(), http, clock);
        garyClient->setSession(gary.login);
        garyClient->setActive(true);
    }

    void TearDown() override
    {
        garyClient->shutdown();
        BattleControllerTest::TearDown();
    }

    prylservices::ServiceBattleReply asGary(prylservices::ServiceBattleAction action)
    {
        std::optional<prylservices::ServiceBattleResult> result;
        garyClient->start(
            std::move(action), [&](prylservices::ServiceBattleResult outcome) { result = outcome; });
        if (!waitUntil([&] { return result.has_value(); }, answerDeadline))
            throw std::runtime_error("The fake did not answer.");
        if (const auto* failure = std::get_if<prylservices::ServiceProfileError>(&*result))
            throw std::runtime_error(failure->what());
        return std::get<prylservices::ServiceBattleReply>(*result);
    }

    std::int64_t seconds = 1'800'000'000;
    std::shared_ptr<prylservices::ServiceBattleClient> garyClient;
};

TEST_F(BattleRunTest, AnAcceptedMatchRunsToItsResultWhichTheServiceSettles)
{
    ash.battles->touchKeys(0x0001 | 0x0004 | 0x0008); // A, with Select and Start, which a battle never sends
    run(ash);
    runTask(ash.battles->challenge(gary.profile), answerDeadline);
    const std::string id = ash.battles->match().value().id;
    prylservices::ServiceBattleAction accept("accept", gary.profile);
    accept.match = id;
    accept.operation = prylservices::ServiceBattleAction("accept", gary.profile).nonce;
    asGary(accept);

    // Until Gary's words arrive the battle waits for him, and says so.
    ASSERT_TRUE(waitUntil([&] { return ash.battles->picture()->waitingOn() == "gary"; }, answerDeadline))
        << message(ash);
    EXPECT_TRUE(ash.battles->stage()->running());

    // Gary holds nothing for 200 frames, then A, which ends his game's battle.
    std::vector<std::int64_t> garyWords(200, 0);
    garyWords.resize(1200, 0x0001);
    // Gary goes on asking (with nothing more to send) until Ash's first words reach him: on a busy machine
    // Ash's game may not have stepped yet when all of Gary's words are in.
    std::vector<std::int64_t> ashWords;
    const auto deadline = std::chrono::steady_clock::now() + answerDeadline;
    for (std::size_t sent = 0; sent < garyWords.size() || ashWords.empty();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "Ash's words never arrived. " << message(ash);
        prylservices::ServiceBattleAction exchange("exchange", gary.profile);
        exchange.match = id;
        exchange.from = std::int64_t(sent);
        const auto count = std::min<std::size_t>(600, garyWords.size() - sent);
        exchange.keys = std::vector<std::int64_t>(
            garyWords.begin() + std::ptrdiff_t(sent), garyWords.begin() + std::ptrdiff_t(sent + count));
        exchange.want = std::int64_t(ashWords.size());
        const auto reply = asGary(exchange);
        sent = std::size_t(reply.mine.value());
        ashWords.insert(ashWords.end(), reply.peer->keys.begin(), reply.peer->keys.end());
    }
    EXPECT_TRUE(std::all_of(ashWords.begin(), ashWords.end(), [](auto word) { return word == 0x0001; }))
        << "Ash's words hold A alone, from the first frame on";

    // Ash's battle ends and its result goes out until Gary's silence lets the service settle it.
    ASSERT_TRUE(
        waitUntil([&] { return fake.battle().state().at("matches").at(0).at("finals").at(0).is_object(); },
            std::chrono::minutes(3)))
        << message(ash);
    EXPECT_FALSE(ash.battles->picture()->waitingOn());
    EXPECT_TRUE(ash.battles->picture()->hasImage());
    EXPECT_FALSE(fake.battle().state().at("matches").at(0).at("reports").at(0).empty())
        << "checkpoints were reported";
    seconds += fakeservice::FakeBattleService::peerTimeout + 1;
    ASSERT_TRUE(waitForState(ash, "finished")) << message(ash);
    EXPECT_EQ(ash.battles->result().toStdString(), "1") << "Gary's first party byte is the higher";
    EXPECT_TRUE(ash.battles->visible());

    // The result, in the app's small windows, and the way back to the game.
    BattlePageWindow page(*ash.battles);
    for (const QSize size : smallWindows) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        page.resize(size);
        page.expectWheelReaches({ "ash", "gary", "Battle finished" }, { "returnToGame" },
            QStringLiteral("battle-result-%1x%2").arg(size.width()).arg(size.height()));
        page.expectTabWalks({ "returnToGame" });
    }
    page.click(OverlayScene::centre(*page.shown("returnToGame")));
    EXPECT_TRUE(waitUntil([&] { return !ash.battles->visible(); }, answerDeadline));
    EXPECT_EQ(ash.game->calls.back(), "finish battle");
}

} // namespace
} // namespace quorhost::testing
