#include "QuorHost/screens/PlayerLayoutGeometry.hpp"
#include "QuorHost/social/PrylSocialExchangeOverlayView.hpp"
#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/SocialExchangeScript.hpp"
#include "QuorHost/tests/TestPictures.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using testsupport::waitUntil;

// The overlay over a window filled with the game picture's colour; every warning of the engine fails the
// test.
const QByteArray overlayScene = R"(
import QtQuick
import QtQuick.Window
import Quor

Window {
    id: scene
    required property PrylSocialExchangeOverlayView exchange
    width: 480
    height: 640
    visible: true
    color: "#28a050"
    PrylSocialExchangeOverlay {
        anchors.fill: parent
        exchange: scene.exchange
    }
}
)";

class SocialExchangeScreenTest : public ::testing::Test, protected ScriptedExchange, protected OverlayScene {
protected:
    void SetUp() override
    {
        view = std::make_unique<PrylSocialExchangeOverlayView>(model, "<b>MISTY</b>", [this] { ++exits; });
        loadOverlay(overlayScene, QUrl("qrc:/Quor/qml/SocialExchangeScene.qml"), "exchange", view.get(),
            "social-exchange-overlay");
    }
    // The window goes before the view it shows.
    void TearDown() override { window.reset(); }

    std::unique_ptr<PrylSocialExchangeOverlayView> view;
    int exits = 0;
};

TEST_F(SocialExchangeScreenTest, bothHoldingsAndTheOfferAreDrawnOverTheDimmedGame)
{
    open();
    // Asks for the peer's Onix, then gives a Pikachu and two Potions.
    for (const char* id : { "side", "pokemon:1", "side", "pokemon:0", "item:13", "qty:plus", "qty:add" })
        view->choose(id);
    ASSERT_TRUE(waitUntil([&] { return shows("pokemon:0", "PIKACHU \u00B7 Lv. 12 \u2713"); }));
    const QImage giving = screen();
    keepPicture(giving, "social-exchange-giving.png");

    // The game shows through, dimmed, beside the window.
    const QColor dimmed = giving.pixelColor(3, 320);
    EXPECT_NEAR(dimmed.green(), qGreen(gamePicture) * 0.55, 3);
    // Rows are white until chosen; the send row is pinned in the footer, below the list.
    EXPECT_EQ(giving.pixel(corner(*row("pokemon:0"))), qRgb(255, 255, 255));
    EXPECT_EQ(row("send")->property("row").toMap().value("pinned"), true);
    EXPECT_EQ(row("pokemon:0")->property("row").toMap().value("pinned"), false);
    EXPECT_TRUE(shows("send", "SEND EXCHANGE REQUEST"));
    EXPECT_TRUE(texts().contains("Choose Pokémon, items or TMs to give."));

    view->choose("side");
    ASSERT_TRUE(waitUntil([&] { return shows("pokemon:1", "ONIX \u00B7 Lv. 14 \u2713"); }));
    keepPicture(screen(), "social-exchange-asking.png");
    EXPECT_TRUE(shows("item:68", "RARE CANDY \u00B7 2 available"));
    EXPECT_FALSE(row("pokemon:0"));
    EXPECT_TRUE(texts().contains("Choose what you request, or leave empty for a gift."));
}

TEST_F(SocialExchangeScreenTest, theRequestIsDrawnWithBothSidesAndOutsideTextAsWritten)
{
    hold(record("offered", "offered", "right"));
    ASSERT_TRUE(waitUntil([&] { return shows("accept", "ACCEPT"); }));
    const QImage picture = screen();
    keepPicture(picture, "social-exchange-request.png");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("EXCHANGE WITH <b>MISTY</b>"));
    EXPECT_TRUE(shown.contains("You give: ONIX \u00B7 Lv. 14"));
    EXPECT_TRUE(shown.contains(
        "You receive: " + QString::fromStdString(model->lines("peer")[0] + ", " + model->lines("peer")[1])));
    for (const QQuickItem* item : drawn(overlay))
        if (item->inherits("QQuickText"))
            EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
                << item->property("text").toString().toStdString();
    // The three answers are pinned in the footer.
    for (const char* id : { "accept", "cancel", "exit" })
        EXPECT_EQ(row(id)->property("row").toMap().value("pinned"), true) << id;
}

// Both sides of a request in the app's small windows, 620 × 400 and the smallest it allows: what goes each
// way and how the exchange stands show with the title and the answers, without scrolling.
TEST_F(SocialExchangeScreenTest, aRequestInASmallWindowShowsWhatGoesEachWayWithItsAnswers)
{
    for (const auto& [side, answer] : { std::pair("right", "accept"), std::pair("left", "cancel") }) {
        model->invalidate();
        hold(record("offered", "offered", side));
        const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
        for (const QSizeF size : { QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight), smallest }) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2 x %3").arg(side).arg(size.width()).arg(size.height()).toStdString());
            const QSize shown = showInWindowOf(size, answer);
            keepPicture(screen(),
                QStringLiteral("social-exchange-request-%1-%2x%3.png")
                    .arg(side)
                    .arg(shown.width())
                    .arg(shown.height()));
            EXPECT_TRUE(inSight(*text(view->title()))) << "the title is out of sight";
            EXPECT_TRUE(inSight(*row(answer))) << "the answer is out of sight";
            const QStringList lines = view->info();
            ASSERT_GE(lines.size(), 2) << lines.join(" / ").toStdString();
            for (const QString& line : lines) {
                const QQuickItem* drawnLine = text(line);
                ASSERT_TRUE(drawnLine) << line.toStdString();
                EXPECT_TRUE(inSight(*drawnLine)) << "out of sight: " << line.toStdString();
            }
        }
    }
}

// Both sides of GIVE / EXCHANGE in the app's small windows, 620 × 400 and the smallest it allows: the keys
// reach every row that can be chosen, and the title, the prompt and the row under the cursor stay in sight
// throughout.
TEST_F(SocialExchangeScreenTest, bothSidesInASmallWindowKeepTheirTitlePromptAndCursorInSight)
{
    open();
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    for (const QSizeF size : { QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight), smallest }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QSize shown = showInWindowOf(size, "pokemon:3");
        const QString picture = QStringLiteral("%1x%2.png").arg(shown.width()).arg(shown.height());
        ASSERT_EQ(view->title(), "GIVE / EXCHANGE");
        // Nothing is offered yet: the send row cannot be chosen, and the cursor passes it.
        EXPECT_EQ(walkInSight(view->title(), "Choose Pokémon, items or TMs to give.",
                      "social-exchange-giving-" + picture),
            (QStringList {
                "side", "pokemon:none", "pokemon:0", "pokemon:3", "item:13", "item:300", "exit" }));

        view->choose("side");
        showInWindowOf(size, "item:68");
        EXPECT_EQ(walkInSight(view->title(), "Choose what you request, or leave empty for a gift.",
                      "social-exchange-asking-" + picture),
            (QStringList { "side", "pokemon:none", "pokemon:1", "item:68", "exit" }));
        view->choose("side");
    }
}

// A peer with more to ask for than the window shows, as in the world: what the player asks for scrolls like
// what they give, by whole rows, in the app's default window and its smallest.
TEST_F(SocialExchangeScreenTest, whatIsAskedForScrollsByWholeRowsAsWhatIsGivenDoes)
{
    auto holdings = inventory().members();
    auto peer = holdings.at("peer").members();
    peer["pokemon"] = SocialJSON::array({ pokemon(0, "SQUIRTLE", 9, false, { "TACKLE" }),
        pokemon(1, "CHARMANDER", 9, false, { "SCRATCH" }), pokemon(2, "ONIX", 14, false, { "TACKLE" }) });
    holdings["peer"] = SocialJSON::object(peer);
    replies["inventory"].push_back(SocialJSON::object(holdings));
    testsupport::runTask(model->open("peer-1"));
    view->choose("side");
    for (const QSizeF size :
        { QSizeF(1080, 680 - PlayerLayoutGeometry::gameBarHeight), PlayerLayoutGeometry::smallestScreen() }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QSize shown = showInWindowOf(size, "pokemon:2");
        EXPECT_EQ(walkInSight(view->title(), "Choose what you request, or leave empty for a gift.",
                      QStringLiteral("social-exchange-asking-more-%1x%2.png")
                          .arg(shown.width())
                          .arg(shown.height())),
            (QStringList {
                "side", "pokemon:none", "pokemon:0", "pokemon:1", "pokemon:2", "item:68", "exit" }));
    }
}

// The refusal of an offer that would leave the peer without a Pokémon, in the app's windows: sent from the
// pinned answer, it scrolls into sight with the prompt above it, every text reads in at least the window's
// smallest type with the answers in sight, and the refusal goes once a Pokémon is offered in return.
TEST_F(SocialExchangeScreenTest, theLastPokemonRefusalReadsInEveryWindowAndGoesOnceTheOfferIsValid)
{
    open();
    // A Potion for the peer's only Pokémon, sent with the keys in the smallest window.
    for (const char* id : { "item:13", "qty:add", "side", "pokemon:1" })
        view->choose(id);
    showInWindowOf(PlayerLayoutGeometry::smallestScreen(), "send");
    overlay->forceActiveFocus();
    for (int step = 0; step < 8 && litRow() != "send"; ++step)
        key(Qt::Key_Down);
    ASSERT_EQ(litRow(), "send");
    key(Qt::Key_X);
    const QString refusal
        = "peer-1's party keeps at least one Pokémon that is not an egg. Offer a Pokémon in "
          "return, or ask for another one.";
    ASSERT_TRUE(waitUntil([&] { return text(refusal); })) << texts().join(" / ").toStdString();
    for (const QSizeF size :
        { PlayerLayoutGeometry::smallestScreen(), QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight),
            QSizeF(1080, 680 - PlayerLayoutGeometry::gameBarHeight) }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QSize shown = showInWindowOf(size, "send");
        keepPicture(screen(),
            QStringLiteral("social-exchange-refused-%1x%2.png").arg(shown.width()).arg(shown.height()));
        for (const QQuickItem* item : drawn(overlay))
            if (item->inherits("QQuickText") && item->isVisible())
                EXPECT_GE(item->property("fontInfo").toMap().value("pixelSize").toInt(),
                    PrylPanelView::smallestPixels)
                    << "too small to read: " << item->property("text").toString().toStdString();
        const QQuickItem* line = text(refusal);
        ASSERT_TRUE(line);
        const QQuickItem* prompt = text("Choose what you request, or leave empty for a gift.");
        ASSERT_TRUE(prompt);
        EXPECT_TRUE(waitUntil([&] { return inSight(*line) && inSight(*prompt); }))
            << "the lines are out of sight";
        EXPECT_FALSE(line->property("truncated").toBool());
        for (const char* id : { "send", "exit" })
            EXPECT_TRUE(inSight(*row(id))) << id;
    }
    view->choose("side");
    view->choose("pokemon:0");
    EXPECT_TRUE(waitUntil([&] { return !text(refusal); })) << "the refusal stays after the offer was mended";
    EXPECT_FALSE(texts().contains(refusal));
}

// Every way the player screen hands input to a menu over the game reaches the exchange: the keyboard map,
// a gamepad's newly pressed keys and the mouse.
TEST_F(SocialExchangeScreenTest, theKeyboardTheGamepadAndTheMouseDriveTheMenu)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return shows("side", "EDIT WHAT YOU RECEIVE"); }));
    overlay->forceActiveFocus();

    // The keyboard: the menu opens with the cursor on its first row, then A toggles the side.
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner(*row("side"))) == keyline; }))
        << "the row under the cursor takes the keyline colour";
    key(Qt::Key_X);
    ASSERT_TRUE(waitUntil([&] { return shows("side", "EDIT WHAT YOU GIVE"); }));
    EXPECT_FALSE(view->state().editingOwn);

    // A gamepad: the new rows open with the cursor on their first; down to the Onix, and A asks for it.
    for (int step = 0; step < 2; ++step)
        EXPECT_TRUE(gamepad(prylcore::GBAKeys::down));
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner(*row("pokemon:1"))) == keyline; }));
    EXPECT_TRUE(gamepad(prylcore::GBAKeys::a));
    ASSERT_TRUE(waitUntil([&] { return shows("pokemon:1", "ONIX \u00B7 Lv. 14 \u2713"); }));
    EXPECT_EQ(model->peerOffer().pokemon->slot, 1);

    // The mouse: back to this player's side, then a Pikachu to give, then the exit.
    click(centre(*row("side")));
    ASSERT_TRUE(waitUntil([&] { return shows("pokemon:0", "PIKACHU \u00B7 Lv. 12"); }));
    click(centre(*row("pokemon:0")));
    ASSERT_TRUE(waitUntil([&] { return shows("pokemon:0", "PIKACHU \u00B7 Lv. 12 \u2713"); }));
    EXPECT_EQ(model->ownOffer().pokemon->slot, 0);
    EXPECT_TRUE(shows("send", "SEND EXCHANGE REQUEST"));
    click(centre(*row("exit")));
    EXPECT_EQ(exits, 1);
}

} // namespace
