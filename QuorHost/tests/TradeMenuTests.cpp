/*
 * Checks how the state of a trade model becomes a menu page, and how the row ids picked on that
 * page become model actions. The first tests hand QuorTradeMenu::content a model and a set of open
 * cards; the fixture tests drive a view that keeps its own cards over a shared model. Scripted
 * actions record each call as text and can be held to keep the model busy, then released. A quote
 * reply has to be in place before the row that asks for it is selected, and results of started
 * actions are awaited with waitUntil.
 */
#include "QuorHost/tests/TradeModelFixture.hpp"
#include "QuorHost/trading/PrylTradeOverlayView.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using testsupport::runTask;
using Direction = QuorTradeRequest::Direction;

// A row as "id|title", with " (off)" when it is disabled.
QStringList rows(const PrylPanelContent& content)
{
    QStringList rows;
    for (const auto& option : content.options)
        rows.append(option.id + "|" + option.title + (option.enabled ? "" : " (off)"));
    return rows;
}

// The rows that only the model's work disables.
QStringList waiting(const PrylPanelContent& content)
{
    QStringList ids;
    for (const auto& option : content.options)
        if (option.waiting)
            ids.append(option.id);
    return ids;
}

// Keeps the order of the pinned ids, which need not be the row order: the page with a reviewed
// quote lists send before exit but pins exit before send.
QStringList pinned(const PrylPanelContent& content)
{
    return { content.pinnedActionIDs.begin(), content.pinnedActionIDs.end() };
}

// Misty's party has a card on PSYDUCK; ONIX of the player's own party cannot be traded.
QuorTradeSnapshot tradeSnapshot()
{
    auto snapshot = readySnapshot();
    snapshot.ownParty[1].canTrade = false;
    snapshot.ownParty[1].unavailableReason = "Eggs cannot be traded.";
    // The line break becomes two info lines on the peer card, Water and Confusion.
    snapshot.nearbyPlayers[0].party[1].detail = "Water\nConfusion";
    return snapshot;
}

// A party list and an opened card of the same side share one title, so tests that must tell them
// apart also look at the info lines, the rows or the cards.
const QString ownTitle = QString::fromUtf8("YOUR POKÉMON");
const QString peerTitle = QString::fromUtf8("MISTY’S POKÉMON");

// Each case edits a fresh snapshot, builds a model from it, makes the choices and compares the
// whole page. An empty function in the table means that step is left out.
TEST(TradeMenu, eachStateShowsItsTitleLinesAndRows)
{
    // The inner lambda copies the direction, because it runs in the loop below, long after this
    // call has returned.
    const auto request = [](Direction direction) {
        return [direction](QuorTradeSnapshot& s) {
            s.request = pendingRequest(direction);
            s.request->detail = "Expires soon\nLevel 12";
        };
    };
    const auto selectOwn = [](QuorTradeModel& m) { m.selectOwnPokemon("own-0"); };
    const struct {
        const char* state;
        std::function<void(QuorTradeSnapshot&)> snapshot;
        std::function<void(QuorTradeModel&)> choices;
        // The open card is an argument to the menu and not part of the model, so one model can be
        // shown with different cards.
        QuorTradeCards cards;
        QString title;
        QStringList info;
        QStringList rows;
        // Says whether the page pins at least one row, not which one.
        bool pinned;
    } cases[] = {
        { "own party", {}, {}, {}, ownTitle, { QString::fromUtf8("Choose the Pokémon you want to trade.") },
            { "own:own-0|PIKACHU  Level 12", "own:own-1|ONIX  Level 12 (off)", "exit|EXIT" }, false },
        { "own card without detail", {}, {}, { .own = "own-0" }, ownTitle,
            { "PIKACHU  Level 12", "NO DETAILS SHARED YET" },
            { "confirm-own|TRADE THIS ONE", "back|BACK", "exit|EXIT" }, true },
        { "own card of a Pokémon that left", {}, {}, { .own = "gone" }, ownTitle,
            { QString::fromUtf8("Choose the Pokémon you want to trade.") },
            { "own:own-0|PIKACHU  Level 12", "own:own-1|ONIX  Level 12 (off)", "exit|EXIT" }, false },
        { "peer party", {}, selectOwn, {}, peerTitle,
            { QString::fromUtf8("Choose the Pokémon you want to receive.") },
            { "peer:peer-0|STARYU  Level 12", "peer:peer-1|PSYDUCK  Level 12",
                QString::fromUtf8("change|CHANGE YOUR POKÉMON"), "exit|EXIT" },
            false },
        { "peer card", {}, selectOwn, { .peer = "peer-1" }, peerTitle,
            { "PSYDUCK  Level 12", "Water", "Confusion" },
            { "confirm-peer|ASK FOR THIS ONE", "back|BACK", "exit|EXIT" }, true },
        { "two nearby players",
            [](auto& s) { s.nearbyPlayers.push_back(s.nearbyPlayers[0]), s.nearbyPlayers[1].id = "brock"; },
            selectOwn, {}, peerTitle, { QString::fromUtf8("Choose the Pokémon you want to receive.") },
            { QString::fromUtf8("change|CHANGE YOUR POKÉMON"), "exit|EXIT" }, false },
        { "incoming request", request(Direction::incoming), {}, {}, "TRADE REQUEST",
            { "Misty wants to trade.", "You give: PIKACHU  Level 12", "You receive: PSYDUCK  Level 12",
                "Expires soon", "Level 12" },
            { "accept|ACCEPT TRADE", "decline|DECLINE", "offered-card|VIEW ITS CARD", "exit|EXIT" }, true },
        { "the card of what an incoming request offers", request(Direction::incoming), {},
            { .offered = true }, peerTitle, { "PSYDUCK  Level 12", "NO DETAILS SHARED YET" },
            { "back|BACK", "exit|EXIT" }, true },
        { "an outgoing request has no offered card", request(Direction::outgoing), {}, { .offered = true },
            "REQUEST SENT",
            { "Waiting for Misty.", "You give: PIKACHU  Level 12", "You receive: PSYDUCK  Level 12",
                "Expires soon", "Level 12" },
            { "cancel|CANCEL REQUEST", "exit|EXIT" }, true },
        { "a request of a named Pokémon and one that reads like another",
            [](auto& s) {
                // In a request, offered is the player's own side even when the request comes in:
                // the distinction set on offered appears on the "You give" line, and the names set
                // on requested appear on the "You receive" line.
                s.request = pendingRequest(Direction::incoming);
                s.request->requested.nickname = "SPARKY";
                // A nickname alone would hide the species, so the line becomes "SPARKY, which
                // arrives as PSYDUCK" followed by the level.
                s.request->requested.arrivesAs = "PSYDUCK";
                s.request->offered.distinction = "HASTY NATURE";
            },
            {}, {}, "TRADE REQUEST",
            { "Misty wants to trade.", "You give: PIKACHU  Level 12  HASTY NATURE",
                "You receive: SPARKY, which arrives as PSYDUCK  Level 12" },
            { "accept|ACCEPT TRADE", "decline|DECLINE", "offered-card|VIEW ITS CARD", "exit|EXIT" }, true },
        { "outgoing request", request(Direction::outgoing), {}, {}, "REQUEST SENT",
            { "Waiting for Misty.", "You give: PIKACHU  Level 12", "You receive: PSYDUCK  Level 12",
                "Expires soon", "Level 12" },
            { "cancel|CANCEL REQUEST", "exit|EXIT" }, true },
        { "return to game only",
            [](auto& s) {
                // This flag replaces the party list by the status detail and one exit row with its
                // own wording.
                s.status.returnToGameOnly = true;
                s.status.detail = "Finish the trade in the game.";
            },
            {}, {}, "TRADING", { "Finish the trade in the game." }, { "exit|RETURN TO GAME" }, true },
        { "the card of what an incoming request offers, its nature in the details",
            [](auto& s) {
                s.request = pendingRequest(Direction::incoming);
                // The details already contain this distinction, so the card's first line stays
                // "PSYDUCK  Level 12" and does not repeat it. The offered card reads the requested
                // side, which is what the player would receive.
                s.request->requested.distinction = "NAIVE NATURE";
                s.request->requested.detail = "LV12  NAIVE NATURE\nHOLDS NOTHING";
            },
            {}, { .offered = true }, peerTitle,
            { "PSYDUCK  Level 12", "LV12  NAIVE NATURE", "HOLDS NOTHING" }, { "back|BACK", "exit|EXIT" },
            true },
        { "an own card whose details do not say what tells it apart",
            [](auto& s) {
                // The counterpart of the case above: "Party preview" does not mention the nature,
                // so the first line has to carry it, or two alike Pokémon could not be told apart.
                s.ownParty[0].distinction = "HASTY NATURE";
                s.ownParty[0].detail = "Party preview";
            },
            {}, { .own = "own-0" }, ownTitle, { "PIKACHU  Level 12  HASTY NATURE", "Party preview" },
            { "confirm-own|TRADE THIS ONE", "back|BACK", "exit|EXIT" }, true },
        { "recovery with a card open",
            [](auto& s) {
                // Recovery changes the rows but not the lines of an open card: the card's text
                // stays, while confirm-own and back give way to retry.
                s.status.tone = QuorTradeStatus::Tone::recovery;
                s.status.detail = "Your last trade needs checking.";
            },
            {}, { .own = "own-0" }, ownTitle, { "PIKACHU  Level 12", "NO DETAILS SHARED YET" },
            { "retry|RETRY", "exit|EXIT" }, true },
    };
    for (const auto& each : cases) {
        auto snapshot = tradeSnapshot();
        if (each.snapshot)
            each.snapshot(snapshot);
        ScriptedTradeActions scripted;
        QuorTradeModel model(snapshot, scripted.actions());
        // No view is involved here to choose the partner, so the test does it. With two players
        // nearby the page still lists no peer rows after this call.
        model.selectPeer("misty");
        if (each.choices)
            each.choices(model);
        const auto content = QuorTradeMenu::content(model, each.cards, "Misty");
        EXPECT_EQ(content.title, each.title) << each.state;
        EXPECT_EQ(content.info, each.info) << each.state;
        EXPECT_EQ(rows(content), each.rows) << each.state;
        // Both sides are negations: a case marked as pinned needs a list that is not empty.
        EXPECT_EQ(content.pinnedActionIDs.empty(), !each.pinned) << each.state;
        EXPECT_FALSE(content.compactActions) << each.state;
    }
}

// A page with nothing else to show says what it waits for while a background poll runs on it, as when the
// poll finishes the player's accepted trade in the game.
TEST(TradeMenu, aPageWithoutOtherLinesSaysWhatItWaitsForDuringAPoll)
{
    // No party and no request are given, so the status detail is the one text the page can show.
    QuorTradeSnapshot finishing { .id = QUuid::createUuid(),
        .status = { .title = "Finishing the trade",
            .detail = "Your game is saving the traded Pok\u00E9mon\u2026",
            .tone = QuorTradeStatus::Tone::waiting } };
    ScriptedTradeActions scripted;
    QuorTradeModel model(finishing, scripted.actions());
    // An unfinished promise keeps the poll's work suspended for as long as the test needs the
    // model to be busy.
    QPromise<void> running;
    running.start();
    // A QCoro task starts when it is called, so the work has already reached the future when poll
    // returns, and the next line can check that the model is busy.
    auto poll = model.poll([&]() -> QCoro::Task<> { co_await running.future(); });
    ASSERT_TRUE(model.isBusy());
    EXPECT_EQ(QuorTradeMenu::content(model, {}, "Misty").info,
        QStringList { QString::fromUtf8("Your game is saving the traded Pokémon…") });
    // The poll has to end before the promise and the model leave scope, so the promise is finished
    // first and the task is then run to its end.
    running.finish();
    testsupport::runTask(std::move(poll));
}

// Covers two things at once: the reason for a disabled row travels in the row's detail, and the
// content id joins the snapshot id with the page. The model is const, so building a page cannot
// alter it.
TEST(TradeMenu, aRowThatCannotBeTradedCarriesItsReasonAndTheKeyNamesSnapshotAndPage)
{
    ScriptedTradeActions scripted;
    const QuorTradeModel model(tradeSnapshot(), scripted.actions());
    const auto content = QuorTradeMenu::content(model, {}, "Misty");
    EXPECT_EQ(content.options[1].detail, QStringLiteral("Eggs cannot be traded."));
    const QString snapshot = model.snapshot().id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(content.contentID, snapshot + "/party");
    // The open card's id takes the place of "party" in the key. This follows the cards argument
    // alone, as no Pokémon of the player's own has been chosen here.
    EXPECT_EQ(QuorTradeMenu::content(model, { .peer = "peer-1" }, "Misty").contentID, snapshot + "/peer-1");
}

// The view over a model whose party list shows Misty's side once the player's own Pokémon is chosen.
struct TradeViewTest : ::testing::Test {
    // Builds a new model and view, and can be called several times in one test. Without explicit
    // actions the scripted ones are used; their record of calls carries over from one show to the
    // next.
    void show(QuorTradeSnapshot snapshot = tradeSnapshot(), std::optional<QuorTradeActions> actions = {})
    {
        // The view holds a raw pointer to the model and touches it when destroyed, so it must go
        // before the model is replaced.
        view.reset();
        model
            = std::make_unique<QuorTradeModel>(std::move(snapshot), actions ? *actions : scripted.actions());
        view = std::make_unique<PrylTradeOverlayView>(
            model.get(), "Misty", [this](const QString& text) { spoken.append(text); }, [this] { ++exits; });
    }

    ScriptedTradeActions scripted;
    std::unique_ptr<QuorTradeModel> model;
    // Declared after the model, so it is destroyed before the model it points to.
    std::unique_ptr<PrylTradeOverlayView> view;
    QStringList spoken;
    int exits = 0;
};

// Walks the whole path: open an own card, confirm it, open a peer card, go back, open it again,
// ask for a quote and send it. The viewing flag in the model has to follow the card at each
// opening and closing.
TEST_F(TradeViewTest, aTradeIsChosenCardByCardAndRequested)
{
    show();
    EXPECT_EQ(model->selectedPeerID(), "misty") << "the only nearby player is the partner";
    view->select("own:own-1");
    EXPECT_EQ(view->cards(), QuorTradeCards {}) << "an untradeable Pokémon's card stays shut";
    view->select("own:own-0");
    EXPECT_EQ(view->cards(), QuorTradeCards { .own = "own-0" });
    EXPECT_TRUE(model->isViewingPokemonDetails());
    // Confirming turns the open card into the model's choice and closes it; the party list then
    // moves on to the partner's side.
    view->select("confirm-own");
    EXPECT_EQ(model->selectedOwnPokemonID(), "own-0");
    EXPECT_EQ(view->cards(), QuorTradeCards {});
    EXPECT_FALSE(model->isViewingPokemonDetails());
    EXPECT_EQ(view->title(), peerTitle);

    view->select("peer:peer-1");
    EXPECT_EQ(view->cards(), QuorTradeCards { .peer = "peer-1" });
    view->select("back");
    EXPECT_EQ(view->cards(), QuorTradeCards {});
    EXPECT_FALSE(model->isViewingPokemonDetails());

    view->select("peer:peer-1");
    // The quote must match the model's choices or it is refused, so the peer is chosen by hand
    // before the reply is built from the model.
    model->selectPeerPokemon("peer-1");
    // The flag asks for confirmation: the flow stops at the quote with one recorded call, and a
    // send row appears.
    scripted.quoteReply = matchingQuote(*model, true);
    view->select("confirm-peer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->quote().has_value(); }));
    EXPECT_EQ(scripted.calls, std::vector<std::string> { "quote:own-0/peer-1" });
    EXPECT_EQ(view->title(), "TRADE WITH MISTY");
    EXPECT_EQ(rows(view->content()), (QStringList { "send|SEND REQUEST", "exit|EXIT" }));
    EXPECT_EQ(pinned(view->content()), (QStringList { "exit", "send" }));
    view->select("send");
    // Waits for both conditions, so that the second call is recorded and the action has also ended
    // before the check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->isBusy() && scripted.calls.size() == 2; }));
    EXPECT_EQ(scripted.calls.back(), "send");
}

// Freezes the moment between receiving a quote and finishing its send, when the quote exists but
// there is nothing left to confirm.
TEST_F(TradeViewTest, aQuoteSentStraightAwayLeavesOnlyExitPinnedWhileThePeerCardStaysOpen)
{
    auto actions = scripted.actions();
    // Shared between the test and the closure, so the promise lives for as long as either still
    // needs it.
    const auto sending = std::make_shared<QPromise<void>>();
    sending->start();
    actions.send = [sending](QuorTradeQuote) -> QCoro::Task<> { co_await sending->future(); };
    show(tradeSnapshot(), actions);
    model->selectOwnPokemon("own-0");
    view->select("peer:peer-1");
    model->selectPeerPokemon("peer-1");
    // Without the confirmation flag the model goes from the quote straight into send, which then
    // hangs on the promise above.
    scripted.quoteReply = matchingQuote(*model);
    view->select("confirm-peer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->quote().has_value(); }));
    EXPECT_EQ(view->cards(), QuorTradeCards { .peer = "peer-1" });
    EXPECT_EQ(view->title(), "TRADE WITH MISTY");
    // The send is already running, so the page offers no send row, although the model holds a
    // quote.
    EXPECT_EQ(rows(view->content()), QStringList { "exit|EXIT" });
    EXPECT_EQ(pinned(view->content()), QStringList { "exit" });
    // The same model without an open card pins nothing: here the pinning of exit comes from the
    // card and not from the quote.
    EXPECT_TRUE(QuorTradeMenu::content(*model, {}, "Misty").pinnedActionIDs.empty())
        << "without the card the same row scrolls";
    // Ends the suspended send while the model still exists, and waits until the model has noticed.
    sending->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->isBusy(); }));
}

// The offered card has no accept or decline row, so the receiver must go back to the request to
// answer it.
TEST_F(TradeViewTest, theReceiverOpensTheOfferedCardFromTheRequestAndAnswersOnlyOnTheRequest)
{
    auto snapshot = tradeSnapshot();
    snapshot.request = pendingRequest(Direction::incoming);
    // The detail is set on the requested side, since that is what the receiver gets and what the
    // offered card shows.
    snapshot.request->requested.detail = "LV12  MILD NATURE";
    show(snapshot);
    view->select("offered-card");
    EXPECT_EQ(view->cards(), QuorTradeCards { .offered = true });
    EXPECT_EQ(view->title(), peerTitle);
    EXPECT_EQ(view->info(), (QStringList { "PSYDUCK  Level 12", "LV12  MILD NATURE" }));
    view->select("back");
    EXPECT_EQ(view->title(), "TRADE REQUEST");
    view->select("accept");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scripted.calls.empty(); }));
    // A rfind from position 0 that returns 0 is a prefix test, so the request id after "accept"
    // does not matter here.
    EXPECT_EQ(scripted.calls.front().rfind("accept", 0), 0u) << scripted.calls.front();
}

// The id confirm-peer names no Pokémon. With no peer card open, the pair comes from the choices in
// the model, giving quote:own-0/peer-0.
TEST_F(TradeViewTest, askingWithoutAnOpenCardStillRequestsTheChosenTrade)
{
    show();
    model->selectOwnPokemon("own-0");
    model->selectPeerPokemon("peer-0");
    scripted.quoteReply = matchingQuote(*model, true);
    view->select("confirm-peer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scripted.calls.empty(); }));
    EXPECT_EQ(scripted.calls.front(), "quote:own-0/peer-0");
}

// Follows one held refresh through two pages, and separates rows that wait for the model from rows
// that are disabled for a reason of their own.
TEST_F(TradeViewTest, whileBusyOnlyExitActsAndTheRowsAreDrawnDisabled)
{
    show();
    // Must come before the selection, or the refresh could finish before the busy state is
    // checked.
    scripted.hold();
    view->select("change");
    ASSERT_TRUE(model->isBusy());
    EXPECT_EQ(scripted.calls.front().rfind("refresh:", 0), 0u) << scripted.calls.front();
    // own-0 could be opened if the model were idle; while it is busy the selection is dropped and
    // no card opens.
    view->select("own:own-0");
    EXPECT_EQ(view->cards(), QuorTradeCards {});
    EXPECT_EQ(view->info(),
        (QStringList { QString::fromUtf8("Choose the Pokémon you want to trade."),
            QString::fromUtf8("Refreshing players…") }));
    EXPECT_EQ(rows(view->content()),
        (QStringList { "own:own-0|PIKACHU  Level 12 (off)", "own:own-1|ONIX  Level 12 (off)", "exit|EXIT" }));
    // Both own rows are drawn off, but only own-0 counts as waiting, because it becomes usable
    // once the refresh ends.
    EXPECT_EQ(waiting(view->content()), QStringList { "own:own-0" }) << "ONIX cannot be traded at all";

    // A new snapshot while the action still runs: the way back to the game waits for it.
    auto only = tradeSnapshot();
    // A fresh id makes this count as another snapshot, not as the one already shown.
    only.id = QUuid::createUuid();
    only.status.returnToGameOnly = true;
    model->update(only);
    EXPECT_EQ(rows(view->content()), (QStringList { "exit|RETURN TO GAME (off)" }));
    EXPECT_EQ(waiting(view->content()), QStringList { "exit" });
    EXPECT_EQ(view->info(), (QStringList { QString::fromUtf8("Refreshing players…") }));
    // The row is drawn disabled, yet selecting it still reaches the exit callback, so the player
    // is not trapped behind a slow action.
    view->select("exit");
    EXPECT_EQ(exits, 1);
    // Lets the held refresh finish before the fixture takes down the view and the model.
    scripted.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->isBusy(); }));
}

// Cards belong to the snapshot they were opened on, so a snapshot with a new id closes them and
// the page returns to the party list.
TEST_F(TradeViewTest, aNewSnapshotClosesTheCardAndChoosesThePartnerAgain)
{
    show();
    view->select("own:own-0");
    ASSERT_TRUE(view->cards().own);
    auto next = tradeSnapshot();
    next.id = QUuid::createUuid();
    model->update(next);
    EXPECT_EQ(view->cards(), QuorTradeCards {});
    // The card is closed by the time update returns, but the partner's return is awaited, as it
    // need not happen within that call.
    EXPECT_TRUE(testsupport::waitUntil([&] { return model->selectedPeerID() == "misty"; }));
    EXPECT_TRUE(view->contentID().endsWith("/party"));
}

// The automatic choice is made when one player is nearby; with misty and brock both there, the
// selected peer stays empty.
TEST_F(TradeViewTest, withTwoPlayersNearbyNoPartnerIsChosen)
{
    auto crowded = tradeSnapshot();
    crowded.nearbyPlayers.push_back(crowded.nearbyPlayers[0]);
    crowded.nearbyPlayers[1].id = "brock";
    show(crowded);
    EXPECT_EQ(model->selectedPeerID(), std::nullopt);
}

TEST_F(TradeViewTest, theAnswersStartTheirModelActions)
{
    const struct {
        Direction direction;
        const char* id;
        std::string call;
    } cases[] = { { Direction::incoming, "accept", "accept:request-1" },
        { Direction::incoming, "decline", "decline:request-1" },
        { Direction::outgoing, "cancel", "cancel:request-1" } };
    // Each round gets a new model and view over the same script, so the recorded calls are cleared
    // at the end; otherwise the next wait would end at once on an old entry.
    for (const auto& each : cases) {
        auto snapshot = tradeSnapshot();
        snapshot.request = pendingRequest(each.direction);
        show(snapshot);
        view->select(each.id);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !scripted.calls.empty(); })) << each.id;
        EXPECT_EQ(scripted.calls.back(), each.call);
        scripted.calls.clear();
    }
    auto recovering = tradeSnapshot();
    recovering.status.tone = QuorTradeStatus::Tone::recovery;
    show(recovering);
    view->select("retry");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scripted.calls.empty(); }));
    // Only the prefix is compared, because the text after the colon depends on the snapshot.
    EXPECT_EQ(scripted.calls.back().rfind("retry:", 0), 0u);
}

// Highlighting a row only speaks its text, while selecting it opens the card and sets the viewing
// flag in the model.
TEST_F(TradeViewTest, aPressedRowIsAnnouncedAndLeavingEndsTheDetails)
{
    show();
    view->highlight("PIKACHU  Level 12");
    EXPECT_EQ(spoken, QStringList { "PIKACHU  Level 12" });
    view->select("own:own-0");
    ASSERT_TRUE(model->isViewingPokemonDetails());
    // Destroying the view with a card open must clear the flag, as the model lives on and would
    // otherwise report details that are no longer on screen.
    view.reset();
    EXPECT_FALSE(model->isViewingPokemonDetails());
}

} // namespace
