/*
 * Renders QML windows around a real player model and judges them by grabbed pixels, object
 * properties and the calls the model logs. A test makes a player through the fixture, hands it
 * with one of the QML sources to the loader, and keeps the returned window alive while it looks up
 * items by object name and samples colours. The helpers share a plain pointer to the window loaded
 * last, so loading comes before any lookup or grab, and the window must go before the player.
 * Frames with one colour for the core and another for the bands make it visible in a single pixel
 * which part of a canvas was drawn there.
 */
#include "QuorHost/lobby/QuorUpdateCheck.hpp"
#include "QuorHost/player/ConnectionBadge.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/TestPictures.hpp"

#include "PrylCore/tests/Snapshots.hpp"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace quorhost::testing {
namespace {

using prylcore::ExtendedViewSides;
using testsupport::runTask;
using testsupport::waitUntil;

// The game stage alone in a window of the given size, laid out as the player screen lays it out.
constexpr const char* stageWindow = R"(
import QtQuick
import Quor
Window {
    id: root
    required property PlayerModel player
    property bool extended: true
    property QuorUpdateCheck updates: null
    property int reconnects: 0
    readonly property var layout: width > height ? geometry.landscape(width, height, 1, extended)
                                                 : geometry.portrait(width, height, 1, extended)
    visible: true
    color: "magenta"
    PlayerLayoutGeometry { id: geometry }
    GameStage {
        objectName: "stage"
        player: root.player
        layout: root.layout
        statusTopInset: root.layout.statusTopInset
        updates: root.updates
        reconnectAction: () => root.reconnects++
        x: root.layout.area.x
        y: root.layout.area.y
        width: root.layout.area.width
        height: root.layout.area.height
    }
}
)";

// The whole player screen at a fixed portrait size. The counter goes up with each call of the
// profile home action, so a test can tell that the way back was taken.
constexpr const char* stageViewsWindow = R"(
import QtQuick
import Quor
Window {
    id: root
    required property PlayerModel player
    property int profileHomeCount: 0
    width: 420
    height: 820
    visible: true
    PlayerScreen {
        objectName: "screen"
        anchors.fill: parent
        player: root.player
        profileHomeAction: () => root.profileHomeCount++
    }
}
)";

// The portrait shell over a magenta window, its shoulders near the top corners.
constexpr const char* shellWindow = R"(
import QtQuick
import Quor
Window {
    id: root
    required property PlayerModel player
    property bool showsMapInRecess: false
    width: 420
    height: 300
    visible: true
    color: "magenta"
    HandheldShell {
        objectName: "shell"
        anchors.fill: parent
        baseColor: "green"
        shoulders: [Qt.rect(8, 8, 110, 34), Qt.rect(302, 8, 110, 34)]
        showsMapInRecess: root.showsMapInRecess
    }
}
)";

// Neither colour is black or the magenta of the windows, so a sampled pixel tells band, core,
// black surface and bare window apart. The core's 200 in red and green is also the base of the
// dimming arithmetic further down.
const QColor bandColour(0, 0, 200);
const QColor coreColour(200, 200, 0);

// A widened frame whose side bands and core differ in colour.
prylcore::FrameSnapshot bandedFrame(ExtendedViewSides sides)
{
    // Four bytes a pixel, rows without padding. The cast comes first so that the product is
    // computed in size_t and not in int.
    std::vector<std::uint8_t> canvas(
        static_cast<std::size_t>(sides.canvasWidth()) * sides.canvasHeight() * 4);
    for (int y = 0; y < sides.canvasHeight(); ++y) {
        for (int x = 0; x < sides.canvasWidth(); ++x) {
            // The core is 240 by 160 pixels, set in by the left and top sides. With 8 on each side
            // it covers x 8 to 247 and y 8 to 167; x 248 is already band.
            const bool core
                = x >= sides.left() && x < sides.left() + 240 && y >= sides.top() && y < sides.top() + 160;
            const QColor colour = core ? coreColour : bandColour;
            auto* pixel = canvas.data() + (static_cast<std::size_t>(y) * sides.canvasWidth() + x) * 4;
            // Three of the four bytes are written; the fourth keeps the zero the vector was filled
            // with.
            pixel[0] = static_cast<std::uint8_t>(colour.red());
            pixel[1] = static_cast<std::uint8_t>(colour.green());
            pixel[2] = static_cast<std::uint8_t>(colour.blue());
        }
    }
    // The frame's ordinary picture is all zeros, so a core or band colour on the screen must have
    // come from the canvas and not from here.
    std::vector<std::uint8_t> picture(prylcore::FrameSnapshot::byteCount, 0);
    return prylcore::FrameSnapshot(1, 1, 1, std::move(picture), prylcoretests::blankSnapshot(), std::nullopt,
        std::nullopt,
        prylcore::ExtendedViewFrame(
            sides, prylcore::ExtendedViewFrame::Status::ok, 0, 0, std::move(canvas), std::nullopt));
}

// Turns the map that the QML layout hands out back into the C++ type, so that a test can compare
// it with the model's request and build a matching frame.
ExtendedViewSides sidesOf(const QVariant& value)
{
    // A key that is absent reads as 0, because toInt of an invalid QVariant gives 0.
    const QVariantMap map = value.toMap();
    return { map["left"].toInt(), map["right"].toInt(), map["top"].toInt(), map["bottom"].toInt() };
}

class StageViews : public PlayerFixture {
protected:
    // A window made from `source` over `player`, to be dropped before the player; every warning of the
    // engine fails the test.
    std::unique_ptr<QQuickWindow> show(const char* source, PlayerModel& player, QSize size = {})
    {
        // Connected before the source is loaded, so that warnings raised while the window is being
        // created count as well as later ones.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        QQmlComponent component(&engine);
        // Beside the player screen's own files, so that their types resolve.
        component.setData(source, QUrl("qrc:/Quor/qml/StageViewsTest.qml"));
        // A source that does not compile is reported with the engine's own text. The null result
        // then stops the test at its assertion on the window.
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The player is a required property, so it has to be given during creation; setting it
        // afterwards would be too late. The cast gives null if the root object is not a window.
        std::unique_ptr<QQuickWindow> shown(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({ { "player", QVariant::fromValue(&player) } })));
        EXPECT_TRUE(shown) << component.errorString().toStdString();
        // A default QSize is -1 by -1 and not valid, which leaves the size written in the QML. The
        // stage window writes none, so its tests pass one.
        if (shown && size.isValid())
            shown->resize(size);
        // The caller owns the window; this pointer merely lets the helpers reach it. It is good
        // for as long as the caller's unique_ptr lives, and a loop that loads a window on each
        // pass replaces it each time.
        window = shown.get();
        return shown;
    }

    // The colour at a point of `item`, once the window shows what `ready` wants there.
    QColor settledColour(QQuickItem& item, QPointF point, const std::function<bool(QColor)>& ready)
    {
        // Declared outside the wait so that the last grab's colour survives it. The wait's own
        // result is dropped: if the colour never settles, the caller's comparison fails and prints
        // what was really there.
        QColor colour;
        waitUntil([&] {
            const QImage screen = window->grabWindow();
            // Item points are in logical pixels and the grab is in device pixels. At a ratio of 2,
            // scene point 400,400 is read from pixel 800,800.
            colour = screen.pixelColor((item.mapToScene(point) * screen.devicePixelRatio()).toPoint());
            return ready(colour);
        });
        return colour;
    }

    // One grab without waiting, for use once a settled colour has shown that the window is up to
    // date.
    QColor colourAt(QQuickItem& item, QPointF point)
    {
        const QImage screen = window->grabWindow();
        return screen.pixelColor((item.mapToScene(point) * screen.devicePixelRatio()).toPoint());
    }

    // The share of the item's pixels that are strongly red.
    double redShare(QQuickItem& item)
    {
        const QImage screen = window->grabWindow();
        // The item's rectangle is widened to whole pixels. The loops below include bottom and
        // right, as QRect counts both as part of the area.
        const QRect area = item.mapRectToScene(item.boundingRect()).toAlignedRect();
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor colour = screen.pixelColor(x, y);
                // Blue is not looked at. The limits leave room for shading, so 200,40,40 counts as
                // red while the core's 200,200,0 does not.
                red += colour.red() > 150 && colour.green() < 90 ? 1 : 0;
            }
        // The divisor is the full rectangle, including pixels the item's shape leaves uncovered,
        // so even a wholly red figure can stay well below 1. For 20 by 20 pixels, 120 red ones
        // give 0.3.
        return static_cast<double>(red) / (area.width() * area.height());
    }

    // Finds an object at any depth below the window by its objectName. Asking for QObject is
    // enough where a test just reads properties; geometry and visibility need the default
    // QQuickItem.
    template <typename Item = QQuickItem> Item* named(const char* name)
    {
        // A missing name is recorded as a failure but does not end the test, since null is
        // returned; the assertions on the results are what stop it.
        auto* item = window->findChild<Item*>(name);
        EXPECT_TRUE(item) << name;
        return item;
    }

    // A member of the fixture, so it outlives the windows, which are locals of the test bodies.
    QQmlEngine engine;
    // The window the helpers look at.
    QQuickWindow* window = nullptr;
};

TEST_F(StageViews, TheCanvasDrawsItsSideBandsAroundTheCoreAndTheStageReportsThem)
{
    // The first two sizes are wider than high and take the landscape layout; the last two take the
    // portrait one.
    const std::vector<QSize> sizes { { 960, 640 }, { 750, 300 }, { 420, 820 }, { 360, 440 } };
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        auto player = makePlayer();
        // Taken after the player is made, so that the calls examined below are those logged from
        // the loading of the window onwards.
        const std::size_t mark = log->size();
        const auto shown = show(stageWindow, *player, size);
        ASSERT_TRUE(shown);
        auto* stage = named("stage");
        ASSERT_TRUE(stage);
        // The layout follows the window's size, so it is read after the resize has reached the
        // stage. The height is compared with itself, which leaves the width to decide.
        ASSERT_TRUE(waitUntil([&] { return stage->size() == QSizeF(size.width(), stage->height()); }));
        const QVariantMap layout = window->property("layout").toMap();
        const ExtendedViewSides sides = sidesOf(layout["sides"]);
        ASSERT_FALSE(sides.isOff());
        EXPECT_EQ(player->extendedViewRequest(), sides) << "the stage asks the session for its sides";
        const auto calls = callsSince(mark);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "worldOverlay.setCanvasPinInsets"), calls.end());

        // The frame is built with the very sides the layout asked for, so its bands and the
        // expected edges rest on the same numbers.
        player->setFrame(bandedFrame(sides));
        player->displayFrames().setActive(true);
        const QRectF area = layout["area"].toRectF();
        // The layout's rectangles are in window coordinates, while the sampling helpers take
        // points of the stage, which sits at the area's corner. With the area at 0,20, a core at
        // 100,50 becomes 100,30.
        const QRectF core = layout["core"].toRectF().translated(-area.topLeft());
        const QRectF canvas = layout["canvas"].toRectF().translated(-area.topLeft());
        // Logical pixels for each game pixel: a core 480 wide gives 2.
        const double scale = core.width() / 240;
        // Clear of the pause panel in the middle and the badge at the top.
        const QPointF inCore(core.left() + core.width() * 0.1, core.top() + core.height() * 0.85);
        const QColor settled = settledColour(*stage, inCore, [&](QColor colour) {
            // The check runs after the grab, so what is drawn here can show in the next grab at
            // the earliest. Drawing on each round keeps the frame coming until the window has it.
            player->displayFrames().draw();
            return colour == coreColour;
        });
        ASSERT_EQ(settled, coreColour);
        keepPicture(window->grabWindow(),
            QString("QuorHostTests-extended-%1x%2.png").arg(size.width()).arg(size.height()));

        // Half a game pixel either side of each edge of the core: core inside, band outside. The bands
        // are the layout's sides wide, from the canvas's edge to the core.
        const auto expectAt = [&](QPointF point, const QColor& expected, const char* what) {
            // A point outside the stage is skipped without a failure, so which of the checks below
            // really sample a pixel depends on the window size.
            if (QRectF(0, 0, stage->width(), stage->height()).contains(point))
                EXPECT_EQ(colourAt(*stage, point), expected)
                    << what << " at " << point.x() << "," << point.y();
        };
        // Sampling in the middle of a game pixel keeps rounding from crossing the edge. At scale 2
        // with the core's left edge at 100, 101 must be core and 99 band.
        const double half = scale / 2;
        expectAt({ core.left() + half, core.center().y() }, coreColour, "core's left edge");
        expectAt({ core.right() - half, core.center().y() }, coreColour, "core's right edge");
        expectAt({ core.center().x(), core.top() + half }, coreColour, "core's top edge");
        expectAt({ core.center().x(), core.bottom() - half }, coreColour, "core's bottom edge");
        // A layout may have no side bands, and then there is nothing to sample. The left side
        // stands for both here, while a top band is demanded at each size.
        if (sides.left() > 0) {
            // The band is measured in game pixels in the sides and in logical pixels in the
            // layout: 20 at scale 2 must span 40.
            EXPECT_NEAR(core.left() - canvas.left(), sides.left() * scale, 0.01);
            expectAt({ core.left() - half, core.center().y() }, bandColour, "left band");
            expectAt({ canvas.left() + half, core.center().y() }, bandColour, "left band's outer edge");
            expectAt({ core.right() + half, core.center().y() }, bandColour, "right band");
        }
        EXPECT_GT(sides.top(), 0);
        expectAt({ core.center().x(), core.top() - half }, bandColour, "top band");
        expectAt({ core.center().x(), canvas.top() + half }, bandColour, "top band's outer edge");
        expectAt({ core.center().x(), core.bottom() + half }, bandColour, "bottom band");
    }
}

TEST_F(StageViews, TheConnectionBadgeDimsThePictureOnlyWhileOffline)
{
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    const auto shown = show(stageWindow, *player, { 960, 640 });
    ASSERT_TRUE(shown);
    // The window's layout is a binding on this property, so it is computed anew without the
    // extended view.
    window->setProperty("extended", false);
    auto* stage = named("stage");
    auto* badge = named("game-connection-badge");
    auto* text = named<QObject>("game-connection-text");
    ASSERT_TRUE(stage && badge && text);
    // Without the extended view the display shows only the core of the frame's canvas.
    player->setFrame(bandedFrame(ExtendedViewSides(8, 8, 8, 8)));
    player->displayFrames().setActive(true);
    // A point of the picture, which lies between the controls (x 200 to 791, y 119 to 513).
    const QPointF probe(400, 400);

    // Checking: a badge, but no dim over the picture.
    EXPECT_EQ(text->property("text").toString(), "CHECKING CONNECTION");
    EXPECT_EQ(settledColour(*stage, probe,
                  [&](QColor colour) {
                      // Drawn from within the wait because the frame has not reached the window
                      // yet. The later waits on this point leave it out, as the picture is already
                      // there.
                      player->displayFrames().draw();
                      return colour == coreColour;
                  }),
        coreColour);
    EXPECT_TRUE(badge->isVisible());

    player->services()->updatePreferences([](auto& preferences) { preferences.offlineMode = true; });
    // The new campaign starts while offline mode is on, and the badge must still say OFFLINE:
    // offline outranks the campaign's text, which shows up once the mode is switched off.
    player->services()->setNewCampaignActive(true);
    ASSERT_TRUE(waitUntil([&] { return text->property("text").toString() == "OFFLINE"; }));
    // Black at 10 % over the picture.
    const QColor dimmed = settledColour(*stage, probe, [](QColor colour) { return colour != coreColour; });
    // A tenth of black leaves nine tenths of the core colour: 200 x 0.9 = 180, and 0 stays 0.
    EXPECT_NEAR(dimmed.red(), 180, 2);
    EXPECT_NEAR(dimmed.green(), 180, 2);
    EXPECT_NEAR(dimmed.blue(), 0, 2);
    // The capsule: black at 52 % over the dimmed picture, left of its icon.
    const QColor capsule = colourAt(*badge, { 4, badge->height() / 2 });
    // 48 % of the dimmed picture remains: 180 x 0.48 is about 86. Starting from the undimmed 200
    // it would be 96, outside the tolerance.
    EXPECT_NEAR(capsule.red(), 86, 4);
    EXPECT_NEAR(capsule.blue(), 0, 4);
    // The offline avatar is tinted red.
    auto* pryl = named("connection-pryl");
    ASSERT_TRUE(pryl && pryl->isVisible());
    // Waited for, because the text and the dimming can be in place before the tint is.
    EXPECT_TRUE(waitUntil([&] { return redShare(*pryl) > 0.25; }));
    keepPicture(window->grabWindow(), "QuorHostTests-offline-badge.png");

    // Back from offline while a new campaign runs: the campaign's text, and the picture undimmed.
    player->services()->updatePreferences([](auto& preferences) { preferences.offlineMode = false; });
    ASSERT_TRUE(waitUntil([&] { return text->property("text").toString() == "NEW GAME · LOCAL SAVE"; }));
    EXPECT_EQ(settledColour(*stage, probe, [](QColor colour) { return colour == coreColour; }), coreColour);
    EXPECT_FALSE(pryl->isVisible());
}

// How a joined player's world session ended, and what the badge then says.
struct SessionEnding {
    // Becomes part of the test's name and of the saved picture's file name, so it must keep to
    // letters, digits and underscores.
    const char* name;
    // True ends the session through the services' disconnect; false first connects with a stored
    // credential and then clears the token.
    bool byThePlayer;
    // UTF-8 text that the model and the badge must both show exactly.
    const char* notice;
};

class StageSessionEndingViews : public StageViews, public ::testing::WithParamInterface<SessionEnding> { };

// Disconnected from Reading & Voice, or refused by the service, the joined player reads on the badge what
// happened and how to rejoin, and a click on the badge reconnects.
TEST_P(StageSessionEndingViews, TheBadgeSaysHowTheSessionEndedAndHowToRejoinAndAClickReconnects)
{
    const auto& ending = GetParam();
    // Stored before the player is made, so that the account can go on to connect once the network
    // is reported as satisfied. The player's own disconnect takes none of these steps.
    if (!ending.byThePlayer)
        storeServiceCredential();
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    const auto shown = show(stageWindow, *player, { 960, 640 });
    ASSERT_TRUE(shown);
    auto& account = *player->services()->account();
    using State = prylservices::ServiceAccountState;
    if (!ending.byThePlayer) {
        network(platform::NetworkPathStatus::satisfied);
        ASSERT_TRUE(waitUntil([&] { return account.state() == State::connected; }));
    }
    // Counting begins once the account has reached its starting state, so changes on the way to
    // connected do not satisfy the check below.
    int changes = 0;
    QObject::connect(player.get(), &PlayerModel::connectionChanged, [&] { ++changes; });
    if (ending.byThePlayer) {
        runTask(player->services()->disconnect());
        ASSERT_EQ(account.state(), State::disconnected);
    } else {
        const auto token = account.token(prylservices::ServiceAccount::credentialID);
        ASSERT_TRUE(token);
        // The token just read is passed along to name the one being given up. The account must
        // then want a credential, which is a different state from disconnected.
        account.clearToken(prylservices::ServiceAccount::credentialID, *token);
        ASSERT_EQ(account.state(), State::needsCredential);
        // The account keeps the profile without the token, written in the background.
        ASSERT_TRUE(waitUntil([&] {
            return serviceStorage->record
                && !prylservices::ServiceAccount::Stored::decode(*serviceStorage->record)->token;
        }));
    }
    // More than zero rather than an exact count: what matters is that the views were told, not how
    // often.
    EXPECT_GT(changes, 0);
    const QString notice = QString::fromUtf8(ending.notice);
    EXPECT_EQ(player->worldSessionNotice(), notice);

    auto* drawn = named<QObject>("game-connection-notice");
    auto* badge = named("game-connection-badge");
    ASSERT_TRUE(drawn && badge);
    ASSERT_TRUE(
        waitUntil([&] { return drawn->property("text").toString() == notice && badge->isVisible(); }));
    keepPicture(window->grabWindow(), QStringLiteral("QuorHostTests-%1-badge.png").arg(ending.name));
    const QPointF centre = badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2));
    for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // The button is the left one in both events, but the set of buttons held is empty on
        // release, as Qt reports it once the button is up. The scene point serves as the window
        // point.
        QMouseEvent event(type, centre, centre, window->mapToGlobal(centre), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    // Events are sent synchronously, so the count is final here. Exactly one means that press and
    // release together made a single click.
    EXPECT_EQ(window->property("reconnects").toInt(), 1);
}

// The notices are taken from the badge's own constants, so a change of wording there needs no
// change here. The last argument names each case after its ending instead of its index.
INSTANTIATE_TEST_SUITE_P(StageViews, StageSessionEndingViews,
    ::testing::Values(SessionEnding { "disconnected", true, ConnectionBadge::disconnectedNotice },
        SessionEnding { "refused", false, ConnectionBadge::sessionEndedNotice }),
    [](const auto& info) { return std::string(info.param.name); });

// A game without a character is never connected and nothing is wrong with that: the badge says it is
// played locally, with the avatar in its own colours and the picture undimmed, in offline mode too.
TEST_F(StageViews, AGameWithoutACharacterSaysItIsPlayedLocally)
{
    auto player = makePlayer();
    const auto shown = show(stageWindow, *player, { 960, 640 });
    ASSERT_TRUE(shown);
    window->setProperty("extended", false);
    auto* stage = named("stage");
    auto* text = named<QObject>("game-connection-text");
    auto* pryl = named("connection-pryl");
    ASSERT_TRUE(stage && text && pryl);
    player->setFrame(bandedFrame(ExtendedViewSides(8, 8, 8, 8)));
    player->displayFrames().setActive(true);
    const QPointF probe(400, 400);
    // Both passes use the same player and window; just the preference changes, and text, picture
    // and avatar must stay as they were.
    for (const bool offlineMode : { false, true }) {
        SCOPED_TRACE(offlineMode ? "offline mode" : "online mode");
        player->services()->updatePreferences(
            [offlineMode](auto& preferences) { preferences.offlineMode = offlineMode; });
        // Read without a wait, since the text is expected to be the same before and after the
        // change.
        EXPECT_EQ(text->property("text").toString(), "PLAYED LOCALLY");
        EXPECT_EQ(settledColour(*stage, probe,
                      [&](QColor colour) {
                          player->displayFrames().draw();
                          return colour == coreColour;
                      }),
            coreColour);
        EXPECT_TRUE(pryl->isVisible());
        EXPECT_LT(redShare(*pryl), 0.05) << "the avatar is tinted as if something were wrong";
    }
}

TEST_F(StageViews, TheUpdateBannerGivesWayToTheChatTheMenuAndThePause)
{
    // A character's game, so that its chat can open.
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    openTestCartridge(*player);
    // Declared before the window, so it is destroyed after it; the window holds a bare pointer to
    // it. Its task throws, so no release notice comes from it, and the test is about whether the
    // banner's place is active.
    QuorUpdateCheck updates(
        10, std::make_shared<QSettings>((folder() / "updates.ini").c_str(), QSettings::IniFormat),
        [] { return 0.0; },
        []() -> QCoro::Task<QuorReleaseNotice> {
            throw QuorUpdateError(QuorUpdateError::Case::badServerResponse);
        });
    const auto shown = show(stageWindow, *player, { 960, 640 });
    ASSERT_TRUE(shown);
    auto* banner = named<QObject>("game-update-banner");
    ASSERT_TRUE(banner);
    const auto bannerSlot = [&] { return banner->property("active").toBool(); };
    EXPECT_FALSE(bannerSlot()) << "no update check";
    // The property starts out null, which keeps the banner inactive; setting it is what makes the
    // place active.
    window->setProperty("updates", QVariant::fromValue(&updates));
    // A paused game would hide the banner too, so this is settled before the banner is expected.
    ASSERT_FALSE(player->paused());
    EXPECT_TRUE(bannerSlot());

    player->setChatExpanded(true);
    ASSERT_TRUE(player->chatExpanded());
    EXPECT_FALSE(bannerSlot()) << "chat open";
    // Each obstacle is removed before the next one is set up, so that an inactive banner has a
    // single cause each time.
    player->setChatExpanded(false);
    runTask(player->setMenuPresented(true));
    EXPECT_FALSE(bannerSlot()) << "menu open";
    runTask(player->setMenuPresented(false));
    EXPECT_TRUE(bannerSlot());
    // An inactive scene pauses the game, which the next line confirms before the banner is judged.
    runTask(player->setSceneActive(false));
    ASSERT_TRUE(player->paused());
    EXPECT_FALSE(bannerSlot()) << "paused";
}

TEST_F(StageViews, TheShellCutsItsRecessOutOnlyForTheExtendedView)
{
    auto player = makePlayer();
    const auto shown = show(shellWindow, *player);
    ASSERT_TRUE(shown);
    auto* shell = named("shell");
    ASSERT_TRUE(shell);
    const QColor magenta(255, 0, 255);
    // Between the shoulders near the top, inside the recess; and low on the body, outside it.
    const QPointF recess(210, 4);
    const QPointF body(210, 250);
    // The second false makes sure the recess is filled in again and does not stay cut out after
    // the extended view ends.
    for (const bool showsMap : { false, true, false }) {
        SCOPED_TRACE(showsMap ? "extended view" : "no extended view");
        window->setProperty("showsMapInRecess", showsMap);
        // Where the recess is cut out, the window's magenta shows through; otherwise the shell
        // paints it black.
        const QColor expected = showsMap ? magenta : QColor(Qt::black);
        EXPECT_EQ(settledColour(*shell, recess, [&](QColor colour) { return colour == expected; }), expected);
        const QColor shellColour = colourAt(*shell, body);
        EXPECT_NE(shellColour, magenta);
        // The exact shade is left open. More green than red is enough to rule out both black and
        // magenta.
        EXPECT_GT(shellColour.green(), shellColour.red());
    }
}

TEST_F(StageViews, TheScreenShowsTheFaceOfTheModelsState)
{
    struct Case {
        const char* name;
        bool joined;
        bool open;
        // Read just when a game is opened, so its value in the first two rows has no effect.
        bool activeAfterOpening;
        const char* face;
        // Whether the cover lies over the game, which here is the case when a game is open but the
        // scene is not active.
        bool cover;
    };
    const std::vector<Case> cases {
        { "no character, nothing open", false, false, false, "library", false },
        { "a character being joined", true, false, false, "joining", false },
        { "a character's game waiting for the window", true, true, false, "game", true },
        { "a character's game playing", true, true, true, "game", false },
        { "a library game playing", false, true, true, "game", false },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each character case gets a folder named after it, so that no case finds what an earlier
        // one left behind.
        auto player = entry.joined ? makePlayer(joinedCharacter(
                          testCartridgeROMID(), folder() / (std::string("character-") + entry.name)))
                                   : makePlayer();
        const auto shown = show(stageViewsWindow, *player);
        ASSERT_TRUE(shown);
        auto* screen = named<QObject>("screen");
        if (entry.open) {
            runTask(player->playLibraryGame(importTestCartridge(*player)));
            ASSERT_TRUE(player->loaded()) << player->message().toStdString();
            // Set after the game is loaded: the third and fourth rows differ in this step alone,
            // and with it in the cover.
            runTask(player->setSceneActive(entry.activeAfterOpening));
        }
        EXPECT_EQ(screen->property("face").toString(), entry.face);
        // The three pages are each compared with the expected face, so a case also fails if a
        // second page stays visible behind the right one.
        EXPECT_EQ(named("joining-page")->isVisible(), std::string(entry.face) == "joining");
        EXPECT_EQ(named("library-face")->isVisible(), std::string(entry.face) == "library");
        EXPECT_EQ(named("game-overlays")->isVisible(), std::string(entry.face) == "game");
        EXPECT_EQ(named("game-adventure-cover")->isVisible(), entry.cover);
        if (entry.cover)
            EXPECT_EQ(named("adventure-characters")->isVisible(), entry.joined);
    }
}

TEST_F(StageViews, TheJoiningPageShowsProgressAndMessageAndLeadsBackToTheCharacters)
{
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    const auto shown = show(stageViewsWindow, *player);
    ASSERT_TRUE(shown);
    auto* screen = named<QObject>("screen");
    auto* message = named("joining-message");
    ASSERT_TRUE(screen && message);

    // Compared with the model's state as it happens to be, so the check holds whether or not work
    // is under way.
    EXPECT_EQ(named("joining-progress")->isVisible(), player->busy());
    EXPECT_FALSE(message->isVisible()) << "the library's prompt does not show under the joining";
    // The bindings follow the model's change signal at once, which is why the checks after each
    // change do without a wait.
    player->setMessage("The service is slow today.");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->property("text").toString(), "The service is slow today.");
    player->setMessage("");
    EXPECT_FALSE(message->isVisible());

    // Raises the button's signal directly, without a mouse event, so the test covers what the
    // click leads to and not where the button lies.
    QMetaObject::invokeMethod(named<QObject>("joining-characters"), "clicked");
    EXPECT_EQ(window->property("profileHomeCount").toInt(), 1);
}

} // namespace
} // namespace quorhost::testing
