/*
 * Draws the trade overlay in a window and checks what a player would see and reach on it. Input
 * goes in through view->select, keys, clicks or gamepad buttons, the view passes choices to a
 * QuorTradeModel, and the model calls the scripted actions. Since the screen follows those changes
 * later, tests wait for a row or text to appear before they read it. Names and cards carry markup
 * throughout, so that text interpreted as rich text would show up in expectPlainText().
 */
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"
#include "QuorHost/screens/PrylPanelView.hpp"
#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/TradeModelFixture.hpp"
#include "QuorHost/trading/PrylTradeOverlayView.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include "PrylCore/GBAKeys.hpp"
#include "PrylTrade/GameTradePokemonDisplay.hpp"
#include "tests/support/RunTask.hpp"

#include <QQuickItem>

#include <map>
#include <optional>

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
    // The line break makes this two lines on the card, the first of them nothing but markup.
    snapshot.nearbyPlayers[0].party[1].detail = "<img src=\"http://example.invalid/x.png\">\nTackle";
    snapshot.ownParty[1].canTrade = false;
    snapshot.ownParty[1].unavailableReason = "Eggs cannot be traded.";
    return snapshot;
}

// Holds one model and one view per test, loaded into the window of OverlayScene. The exit callback
// only counts, so a test can tell that leaving was asked for exactly once.
class TradeScreenTest : public ::testing::Test, protected OverlayScene {
protected:
    void SetUp() override
    {
        model = std::make_unique<QuorTradeModel>(markedSnapshot(), scripted.actions());
        view = std::make_unique<PrylTradeOverlayView>(
            model.get(), "<b>Misty</b>", [](const QString&) {}, [this] { ++exits; });
        loadTradeOverlay(view.get());
    }
    // The window goes before the view it shows.
    void TearDown() override { window.reset(); }

    // The row must be on the page already, because the item found is dereferenced.
    bool enabled(const QString& id) const
    {
        return row(id)->property("row").toMap().value("enabled").toBool();
    }

    // Order matters: members are destroyed from the last to the first, so the view goes before the
    // model it points to, and the model before the script its callbacks use.
    ScriptedTradeActions scripted;
    std::unique_ptr<QuorTradeModel> model;
    std::unique_ptr<PrylTradeOverlayView> view;
    int exits = 0;
};

TEST_F(TradeScreenTest, bothPartiesAreDrawnOverTheDimmedGame)
{
    ASSERT_TRUE(waitUntil([&] { return shows("own:own-1", "ONIX  Level 12"); }));
    EXPECT_FALSE(enabled("own:own-1")) << "an egg cannot be traded";
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Choose the Pokémon you want to trade.")));
    // Selecting a row opens its card; confirm-own then takes that Pokémon and brings up the other
    // player's party.
    view->select("own:own-0");
    view->select("confirm-own");
    ASSERT_TRUE(waitUntil([&] { return shows("peer:peer-1", "PSYDUCK  Level 12"); }));
    const QImage picture = screen();
    keepPicture(picture, "trade-party.png");
    // Samples a point at the left edge. Its green must be 55 percent of the game picture's, within
    // 3 levels: a fully covered or an undimmed game would both miss that.
    EXPECT_NEAR(picture.pixelColor(3, 320).green(), qGreen(gamePicture) * 0.55, 3)
        << "the game shows, dimmed";
    // The title puts the name in capitals, tags included, so <b>Misty</b> is expected as
    // <B>MISTY</B> and not as bold text.
    EXPECT_TRUE(texts().contains(QString::fromUtf8("<B>MISTY</B>’S POKÉMON")));
    EXPECT_TRUE(shows("change", QString::fromUtf8("CHANGE YOUR POKÉMON")));
    expectPlainText();
}

TEST_F(TradeScreenTest, aCardAndTheQuoteAreDrawnAsWritten)
{
    view->select("own:own-0");
    view->select("confirm-own");
    view->select("peer:peer-1");
    // texts() is searched for a whole entry, so this also shows that the card's first line is
    // drawn separately from "Tackle".
    ASSERT_TRUE(waitUntil([&] { return texts().contains("<img src=\"http://example.invalid/x.png\">"); }));
    EXPECT_TRUE(shows("confirm-peer", "ASK FOR THIS ONE"));
    keepPicture(screen(), "trade-card.png");
    expectPlainText();

    // matchingQuote dereferences the model's choices, so peer-1 is chosen in the model directly.
    // The reply has to be in place before confirm-peer asks for the quote.
    model->selectPeerPokemon("peer-1");
    scripted.quoteReply = matchingQuote(*model, true);
    view->select("confirm-peer");
    ASSERT_TRUE(waitUntil([&] { return shows("send", "SEND REQUEST"); }));
    keepPicture(screen(), "trade-quote.png");
    const QStringList shown = texts();
    for (const char* line : { "TRADE WITH <B>MISTY</B>", "You give: PIKACHU  Level 12",
             "You receive: PSYDUCK  Level 12", "Level 12 for level 12" })
        EXPECT_TRUE(shown.contains(line)) << line;
    expectPlainText();

    view->select("send");
    // sentQuote is filled as the send begins, so the wait also covers the model becoming idle
    // again before the test ends.
    ASSERT_TRUE(waitUntil([&] { return scripted.sentQuote && !model->isBusy(); }));
    // The quote sent must be the very one that was shown, in every field.
    EXPECT_EQ(scripted.sentQuote, scripted.quoteReply);
}

TEST_F(TradeScreenTest, anIncomingRequestIsDrawnWithItsAnswersPinned)
{
    auto snapshot = markedSnapshot();
    snapshot.request = pendingRequest();
    // The name on this page comes from the request, so it carries its own markup, different from
    // the nearby player's.
    snapshot.request->peerName = "<i>Misty</i>";
    snapshot.request->detail = "Expires soon\n<a href=\"x\">link</a>";
    model->update(snapshot);
    ASSERT_TRUE(waitUntil([&] { return shows("accept", "ACCEPT TRADE"); }));
    keepPicture(screen(), "trade-request.png");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("TRADE REQUEST"));
    EXPECT_TRUE(shown.contains("<i>Misty</i> wants to trade."));
    EXPECT_TRUE(shown.contains("<a href=\"x\">link</a>"));
    for (const char* id : { "accept", "decline", "exit" })
        EXPECT_EQ(row(id)->property("row").toMap().value("pinned"), true) << id;
    EXPECT_FALSE(row("own:own-0")) << "a request hides the choices";
    expectPlainText();
}

// A trade request over the game's picture in the app's small windows, 620 × 400 and the smallest it allows:
// who asks, what is given and received, and the answers show together, without scrolling, so that nobody
// answers without seeing what they give.
TEST_F(TradeScreenTest, aRequestInASmallWindowShowsBothPokemonAndTheAnswersInOneView)
{
    auto snapshot = markedSnapshot();
    snapshot.request = pendingRequest();
    snapshot.request->detail = "This request uses the saved Pok\u00E9mon shown here.";
    model->update(snapshot);
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    for (const QSizeF size : { QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight), smallest }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        // The overlay covers the game's picture and not the whole app window, so the window is
        // resized to the "core" rectangle of the layout.
        const QRectF picture
            = PlayerLayoutGeometry::landscape(size.width(), size.height(), 1, true)["core"].toRectF();
        const QSize shown = picture.size().toSize();
        window->resize(shown);
        // Finds the scrolling area that holds the page's lines. The answers are expected outside
        // it, where scrolling cannot move them.
        const QQuickItem* list = nullptr;
        for (const QQuickItem* item : drawn(overlay))
            if (item->inherits("QQuickFlickable"))
                list = item;
        ASSERT_TRUE(list);
        const auto sceneRect = [](const QQuickItem& item) {
            return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
        };
        // The first visible text with this beginning decides, and all of it must lie inside the
        // list's rectangle; a line cut off at the edge does not count.
        const auto lineInView = [&](const QString& start) {
            for (const QQuickItem* item : drawn(overlay))
                if (item->inherits("QQuickText") && item->isVisible()
                    && item->property("text").toString().startsWith(start))
                    return sceneRect(*list).contains(sceneRect(*item));
            return false;
        };
        // The answer has to be wholly inside the window and clear of the list, so it can neither
        // be cut off nor lie over the lines. A row not drawn yet gives false, which lets the wait
        // go on.
        const auto answerInView = [&](const char* id) {
            const QQuickItem* answer = row(id);
            return answer && QRectF(QPointF(), window->size()).contains(sceneRect(*answer))
                && !sceneRect(*list).intersects(sceneRect(*answer));
        };
        // The size is part of the condition because the layout of the previous window could
        // satisfy the others before the resize takes effect.
        EXPECT_TRUE(waitUntil([&] {
            return overlay->size() == QSizeF(shown) && lineInView("You give: ") && lineInView("You receive: ")
                && answerInView("accept") && answerInView("decline");
        })) << "in a picture of "
            << picture.width() << " x " << picture.height();
        keepPicture(
            screen(), QStringLiteral("trade-request-%1x%2.png").arg(shown.width()).arg(shown.height()));
        EXPECT_TRUE(shows("accept", "ACCEPT TRADE"));
        expectPlainText();
    }
}

// A card as the app writes it: a Pikachu at level 10 with four moves and its stats.
std::string pikachuCard()
{
    const std::map<std::int64_t, std::string> moves { { 84, "THUNDERSHOCK" }, { 45, "GROWL" },
        { 39, "TAIL WHIP" }, { 86, "THUNDER WAVE" } };
    // The first lookup finds no name for any number. The second uses at(), so a move outside the
    // four listed above would throw instead of leaving a gap on the card.
    return pryltrade::GameTradePokemonDisplay(25, 10, 0, 14, { 84, 45, 39, 86 }, { 31, 18, 14, 24, 17, 16 })
        .detail([](std::int64_t) { return std::nullopt; },
            [&](std::int64_t move) { return std::optional(moves.at(move)); });
}

// In the app's small windows, 620 × 400 and the smallest it allows, what a page tells shows with its title
// and its answers, in the window's type: both sides of a request with long names, what goes each way and the
// news that the other player left; every card's lines down to its stats. Lines that do not fit beside the
// answers scroll, and Down past the last answer brings each into sight, the title and the answers staying.
TEST_F(TradeScreenTest, aRequestAndACardInASmallWindowShowWhatTheyTellWithTheKeysAlone)
{
    using Direction = QuorTradeRequest::Direction;
    // One page to check: the request to show, if any, the choices that lead to the page, and the
    // row that must stay in sight on it.
    struct Page {
        const char* name;
        std::optional<Direction> request;
        std::string news;
        // What the player chooses to open the page.
        std::vector<QString> opening;
        // The id of the row that answers the page, such as "accept" or "confirm-own".
        const char* answer;
        // How many of the first lines must show; none: every line.
        std::optional<qsizetype> told;
    };
    const std::string explanation = "This request uses the saved Pok\u00E9mon shown here.";
    // Pages with news need `told` set, because it is dereferenced for them. With 4, the news must
    // be the line at index 3, and the explanation after it may stay unchecked.
    for (const auto& page : std::vector<Page> {
             { "incoming", Direction::incoming, trading::requesterLeftLine("Misty"), {}, "accept", 4 },
             { "outgoing", Direction::outgoing, trading::receiverLeftLine("Misty"), {}, "cancel", 4 },
             { "offered-card", Direction::incoming, "", { "offered-card" }, "back", std::nullopt },
             { "own-card", std::nullopt, "", { "own:own-0" }, "confirm-own", std::nullopt },
             { "peer-card", std::nullopt, "", { "own:own-0", "confirm-own", "peer:peer-1" }, "confirm-peer",
                 std::nullopt },
         }) {
        // Each page gets a snapshot with a new id, so the model drops the choices that the
        // previous page left behind.
        auto snapshot = markedSnapshot();
        // These are the two rows whose cards the last two pages open, so both need the long card.
        for (auto* card : { &snapshot.ownParty[0], &snapshot.nearbyPlayers[0].party[1] }) {
            card->levelText = "Level 10";
            card->detail = pikachuCard();
        }
        if (page.request) {
            snapshot.request = pendingRequest(*page.request);
            // Nickname, name on arrival and distinction are all filled in to make both lines of
            // the request as long as they get here.
            snapshot.request->offered.nickname = "BOLT";
            snapshot.request->offered.arrivesAs = "PIKACHU";
            snapshot.request->offered.distinction = "HASTY NATURE";
            snapshot.request->requested.nickname = "SPARKY";
            snapshot.request->requested.arrivesAs = "PIKACHU";
            snapshot.request->requested.levelText = "Level 10";
            snapshot.request->requested.distinction = "NAIVE NATURE";
            // The offered-card page shows this text. On an incoming request `offered` is what this
            // player gives and `requested` is what arrives.
            snapshot.request->requested.detail = pikachuCard();
            snapshot.request->detail = page.news.empty() ? explanation : page.news + "\n" + explanation;
        }
        model->update(snapshot);
        for (const QString& choice : page.opening) {
            // A choice works only on a page that has its row, and each one changes the page, so
            // the next row is awaited before it is selected.
            ASSERT_TRUE(waitUntil([&] { return row(choice) != nullptr; })) << choice.toStdString();
            view->select(choice);
        }
        const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
        for (const QSizeF size : { QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight), smallest }) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 x %3")
                             .arg(page.name)
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            const QSize shown = showInWindowOf(size, page.answer);
            keepPicture(screen(),
                QStringLiteral("trade-%1-%2x%3.png").arg(page.name).arg(shown.width()).arg(shown.height()));
            const QStringList lines = view->info();
            // Stops here when there are too few lines, since both the index and first() below need
            // at least `told` of them.
            ASSERT_GE(lines.size(), page.told.value_or(0)) << lines.join(" / ").toStdString();
            if (!page.news.empty())
                EXPECT_EQ(lines[*page.told - 1].toStdString(), page.news)
                    << "the news is not among the lines told";
            EXPECT_TRUE(inSight(*text(view->title()))) << "the title is out of sight";
            EXPECT_TRUE(inSight(*row(page.answer))) << "the answer is out of sight";
            // The keys go to the item with the focus, so the overlay must have it before Down is
            // pressed.
            overlay->forceActiveFocus();
            // Without `told` every line is checked, down to the last of the card.
            for (const QString& line : lines.first(page.told.value_or(lines.size()))) {
                const QQuickItem* drawnLine = text(line);
                ASSERT_TRUE(drawnLine) << line.toStdString();
                // Lines are visited from top to bottom and the cursor is not moved back between
                // them, so Down alone is enough. A line already in sight takes no presses, and the
                // limit of 12 turns an unreachable one into a failure instead of an endless loop.
                for (int press = 0; press < 12 && !inSight(*drawnLine); ++press)
                    key(Qt::Key_Down);
                EXPECT_TRUE(inSight(*drawnLine)) << "out of sight: " << line.toStdString();
                EXPECT_TRUE(inSight(*text(view->title()))) << "the title scrolled away";
                EXPECT_TRUE(inSight(*row(page.answer))) << "the answer is out of sight";
            }
        }
    }
}

// The party lists of full parties in the app's small windows, 620 × 400 and the smallest it allows: the
// keys reach every row, and the title, the prompt and the row under the cursor stay in sight throughout.
TEST_F(TradeScreenTest, thePartyListsInASmallWindowKeepTheirTitlePromptAndCursorInSight)
{
    auto snapshot = markedSnapshot();
    snapshot.ownParty.clear();
    snapshot.nearbyPlayers[0].party.clear();
    QStringList own;
    QStringList peer;
    // Fills slots 0 to 5 on both sides, the largest party that is admitted. All rows are
    // tradeable, as the egg from markedSnapshot() was cleared away.
    for (int slot = 0; slot < 6; ++slot) {
        const std::string index = std::to_string(slot);
        snapshot.ownParty.push_back(tradeRow("own-" + index, slot, "CHARMANDER"));
        snapshot.nearbyPlayers[0].party.push_back(tradeRow("peer-" + index, slot, "SQUIRTLE"));
        // The view's row ids put the side before the Pokémon's id, so own-3 becomes "own:own-3".
        own.append(QString::fromStdString("own:own-" + index));
        peer.append(QString::fromStdString("peer:peer-" + index));
    }
    model->update(snapshot);
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    for (const QSizeF size : { QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight), smallest }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QSize shown = showInWindowOf(size, "own:own-5");
        const QString picture = QStringLiteral("%1x%2.png").arg(shown.width()).arg(shown.height());
        ASSERT_EQ(view->title(), QString::fromUtf8("YOUR POK\u00C9MON"));
        // The walk must meet the six rows in slot order and then exit, with nothing skipped or
        // repeated.
        EXPECT_EQ(walkInSight(view->title(), QString::fromUtf8("Choose the Pok\u00E9mon you want to trade."),
                      "trade-own-party-" + picture),
            (own + QStringList { "exit" }));

        // Moves on to the other player's party, whose list has one more row at the end: "change"
        // before "exit".
        view->select("own:own-0");
        view->select("confirm-own");
        showInWindowOf(size, "peer:peer-5");
        ASSERT_EQ(view->title(), QString::fromUtf8("<B>MISTY</B>\u2019S POK\u00C9MON"));
        EXPECT_EQ(
            walkInSight(view->title(), QString::fromUtf8("Choose the Pok\u00E9mon you want to receive."),
                "trade-peer-party-" + picture),
            (peer + QStringList { "change", "exit" }));
        // Returns to the player's own party, where the next window size expects to begin.
        view->select("change");
        expectPlainText();
    }
}

// The request names what arrives under the name it will have and tells alike Pokémon apart; the receiver
// opens the offered Pokémon's card from it, in the smallest window too, and comes back to the answers.
TEST_F(TradeScreenTest, theRequestNamesWhatArrivesAndOpensTheOfferedCard)
{
    auto snapshot = markedSnapshot();
    snapshot.request = pendingRequest();
    snapshot.request->offered.distinction = "HASTY NATURE";
    // The nickname differs from the name it arrives under, which is what brings out the longer
    // wording checked below.
    snapshot.request->requested.nickname = "SPARKY";
    snapshot.request->requested.arrivesAs = "PSYDUCK";
    snapshot.request->requested.detail = "LV12  MILD NATURE\nHOLDS NOTHING";
    snapshot.request->detail = "This request uses the saved Pok\u00E9mon shown here.";
    model->update(snapshot);
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    window->resize(PlayerLayoutGeometry::landscape(smallest.width(), smallest.height(), 1, true)["core"]
                       .toRectF()
                       .size()
                       .toSize());
    ASSERT_TRUE(waitUntil([&] { return shows("offered-card", "VIEW ITS CARD"); }));
    keepPicture(screen(), "trade-request-named.png");
    const QStringList shown = texts();
    // The offered row has no nickname and no name on arrival, so its species stands alone,
    // followed by the level and the distinction.
    EXPECT_TRUE(shown.contains("You give: PIKACHU  Level 12  HASTY NATURE"));
    EXPECT_TRUE(shown.contains("You receive: SPARKY, which arrives as PSYDUCK  Level 12"));

    // Opens the card of `requested`, the Pokémon this player would receive; its detail is the one
    // starting with LV12.
    click(centre(*row("offered-card")));
    ASSERT_TRUE(waitUntil([&] { return shows("back", "BACK"); }));
    keepPicture(screen(), "trade-request-offered-card.png");
    // Built from the request's peerName, "Misty", which has no tags here, unlike the nearby
    // player's name.
    EXPECT_TRUE(texts().contains(QString::fromUtf8("MISTY’S POKÉMON")));
    EXPECT_TRUE(texts().contains("LV12  MILD NATURE"));
    EXPECT_FALSE(row("accept")) << "the answers stay on the request";
    // The row is looked up anew for each click, because the page has changed since the last one.
    click(centre(*row("back")));
    ASSERT_TRUE(waitUntil([&] { return shows("accept", "ACCEPT TRADE"); }));
    expectPlainText();
}

// Every way the player screen hands input to a menu over the game reaches the trade screen.
TEST_F(TradeScreenTest, theKeyboardTheGamepadAndTheMouseDriveTheMenu)
{
    ASSERT_TRUE(waitUntil([&] { return shows("own:own-0", "PIKACHU  Level 12"); }));
    // Key presses need the overlay to have the focus; the clicks and gamepad calls further down
    // take other routes.
    overlay->forceActiveFocus();

    // The keyboard: the menu opens with the cursor on its first row, then A opens its card.
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner(*row("own:own-0"))) == keyline; }));
    // X on the keyboard stands for the A button.
    key(Qt::Key_X);
    ASSERT_TRUE(waitUntil([&] { return row("confirm-own") != nullptr; }));

    // The mouse takes it, and the other player's party follows.
    click(centre(*row("confirm-own")));
    ASSERT_TRUE(waitUntil([&] { return row("peer:peer-0") != nullptr; }));
    EXPECT_EQ(model->selectedOwnPokemonID(), "own-0");

    // A gamepad: down to the other player's first Pokémon, and A opens its card.
    const auto* panel = overlay->findChild<PrylPanelView*>();
    ASSERT_TRUE(panel);
    // With no row highlighted the index is negative and the id empty, so the loop below goes on
    // instead of reading outside the options.
    const auto highlighted = [&] {
        const int index = panel->highlightedIndex();
        return index < 0 ? QString() : view->content().options[static_cast<std::size_t>(index)].id;
    };
    // Stops as soon as the cursor is on peer-0, after 8 steps at the latest. Each press must also
    // report that it was taken.
    for (int step = 0; step < 8 && highlighted() != "peer:peer-0"; ++step)
        EXPECT_TRUE(gamepad(prylcore::GBAKeys::down));
    ASSERT_EQ(highlighted(), "peer:peer-0");
    EXPECT_TRUE(gamepad(prylcore::GBAKeys::a));
    ASSERT_TRUE(waitUntil([&] { return shows("confirm-peer", "ASK FOR THIS ONE"); }));
    // Only the partner's card is open: the player's own was closed when it was confirmed.
    EXPECT_EQ(view->cards(), QuorTradeCards { .peer = "peer-0" });

    click(centre(*row("exit")));
    EXPECT_EQ(exits, 1);
}

} // namespace
