#include "QuorHost/screens/PrylPanelView.hpp"
#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/TradeModelFixture.hpp"
#include "QuorHost/trading/QuorTradeOverlayView.hpp"

#include "PrylCore/GBAKeys.hpp"
#include "tests/support/RunTask.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using testsupport::waitUntil;

// The other player's name and card carry markup, which must be drawn as written.
QuorTradeSnapshot markedSnapshot()
{
    auto snapshot = readySnapshot();
    snapshot.nearbyPlayers[0].displayName = "<b>Misty</b>";
    snapshot.nearbyPlayers[0].party[1].detail = "<img src=\"http://example.invalid/x.png\">\nTackle";
    snapshot.ownParty[1].canTrade = false;
    snapshot.ownParty[1].unavailableReason = "Eggs cannot be traded.";
    return snapshot;
}

class TradeScreenTest : public ::testing::Test, protected OverlayScene {
protected:
    void SetUp() override
    {
        model = std::make_unique<QuorTradeModel>(markedSnapshot(), scripted.actions());
        view = std::make_unique<QuorTradeOverlayView>(model.get(), [this] { ++exits; });
        loadTradeOverlay(view.get());
    }
    // The window goes before the view it shows.
    void TearDown() override { window.reset(); }

    ScriptedTradeActions scripted;
    std::unique_ptr<QuorTradeModel> model;
    std::unique_ptr<QuorTradeOverlayView> view;
    int exits = 0;
};

TEST_F(TradeScreenTest, thePartyAndTheChosenPartnerAreDrawnOverTheDimmedGame)
{
    view->choose("own:own-0");
    view->choose("peer:misty");
    ASSERT_TRUE(waitUntil([&] { return shows("their:peer-1", "PSYDUCK \u00B7 Level 12"); }));
    const QImage picture = screen();
    keepPicture(picture, "trade-party.png");
    EXPECT_NEAR(picture.pixelColor(3, 320).green(), qGreen(gamePicture) * 0.55, 3)
        << "the game shows, dimmed";
    EXPECT_TRUE(shows("own:own-0", "PIKACHU \u00B7 Level 12 \u2713"));
    EXPECT_TRUE(shows("peer:misty", "TRADE WITH <B>MISTY</B> \u2713"));
    EXPECT_TRUE(shows("own:own-1", "ONIX \u00B7 Level 12 \u00B7 Eggs cannot be traded."));
    EXPECT_FALSE(row("own:own-1")->property("row").toMap().value("enabled").toBool());
    EXPECT_FALSE(row("review")->property("row").toMap().value("enabled").toBool())
        << "no partner Pokémon yet";
    EXPECT_TRUE(texts().contains("Choose"));
    expectPlainText();
}

TEST_F(TradeScreenTest, aQuoteIsDrawnForReviewAndItsCardAsWritten)
{
    view->choose("own:own-0");
    view->choose("peer:misty");
    view->choose("their:peer-1");
    view->choose("card-their:peer-1");
    ASSERT_TRUE(waitUntil([&] { return texts().contains("<img src=\"http://example.invalid/x.png\">"); }));
    keepPicture(screen(), "trade-card.png");
    expectPlainText();
    view->choose("back");

    scripted.quoteReply = matchingQuote(*model, true);
    view->choose("review");
    ASSERT_TRUE(waitUntil([&] { return shows("send", "SEND TRADE REQUEST"); }));
    keepPicture(screen(), "trade-quote.png");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("TRADE WITH <B>MISTY</B>"));
    EXPECT_TRUE(shown.contains("You give: PIKACHU \u00B7 Level 12"));
    EXPECT_TRUE(shown.contains("You receive: PSYDUCK \u00B7 Level 12"));
    EXPECT_TRUE(shown.contains("Level 12 for level 12"));
    expectPlainText();

    view->choose("send");
    ASSERT_TRUE(waitUntil([&] { return texts().contains("Request sent."); }));
    EXPECT_EQ(scripted.sentQuote, scripted.quoteReply);
}

TEST_F(TradeScreenTest, anIncomingRequestIsDrawnWithItsAnswersPinned)
{
    auto snapshot = markedSnapshot();
    snapshot.request = pendingRequest();
    snapshot.request->peerName = "<i>Misty</i>";
    snapshot.request->detail = "Expires soon\n<a href=\"x\">link</a>";
    model->update(snapshot);
    ASSERT_TRUE(waitUntil([&] { return shows("accept", "ACCEPT"); }));
    keepPicture(screen(), "trade-request.png");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("REQUEST FROM <I>MISTY</I>"));
    EXPECT_TRUE(shown.contains("<a href=\"x\">link</a>"));
    for (const char* id : { "accept", "decline", "exit" })
        EXPECT_EQ(row(id)->property("row").toMap().value("pinned"), true) << id;
    EXPECT_FALSE(row("own:own-0")) << "a request hides the choices";
    expectPlainText();
}

// Every way the player screen hands input to a menu over the game reaches the trade screen.
TEST_F(TradeScreenTest, theKeyboardTheGamepadAndTheMouseDriveTheMenu)
{
    ASSERT_TRUE(waitUntil([&] { return shows("own:own-0", "PIKACHU \u00B7 Level 12"); }));
    overlay->forceActiveFocus();

    // The keyboard: the cursor onto the first row, then A chooses it.
    key(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner(*row("own:own-0"))) == keyline; }));
    key(Qt::Key_X);
    ASSERT_TRUE(waitUntil([&] { return shows("own:own-0", "PIKACHU \u00B7 Level 12 \u2713"); }));
    EXPECT_EQ(model->selectedOwnPokemonID(), "own-0");

    // The mouse chooses the partner, whose party then follows it.
    click(centre(*row("peer:misty")));
    ASSERT_TRUE(waitUntil([&] { return row("their:peer-0") != nullptr; }));
    EXPECT_EQ(model->selectedPeerID(), "misty");

    // A gamepad: down to the partner's first Pokémon, and A chooses it.
    const auto* panel = overlay->findChild<PrylPanelView*>();
    ASSERT_TRUE(panel);
    const auto highlighted = [&] {
        const int index = panel->highlightedIndex();
        return index < 0 ? QString() : view->content().options[static_cast<std::size_t>(index)].id;
    };
    for (int step = 0; step < 8 && highlighted() != "their:peer-0"; ++step)
        EXPECT_TRUE(gamepad(prylcore::GBAKeys::down));
    ASSERT_EQ(highlighted(), "their:peer-0");
    EXPECT_TRUE(gamepad(prylcore::GBAKeys::a));
    ASSERT_TRUE(waitUntil([&] { return shows("their:peer-0", "STARYU \u00B7 Level 12 \u2713"); }));
    EXPECT_EQ(model->selectedPeerPokemonID(), "peer-0");
    EXPECT_TRUE(row("review")->property("row").toMap().value("enabled").toBool());

    click(centre(*row("exit")));
    EXPECT_EQ(exits, 1);
}

} // namespace
