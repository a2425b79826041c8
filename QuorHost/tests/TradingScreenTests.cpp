#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/TradingControllerFixture.hpp"
#include "QuorHost/trading/PrylTradeOverlayView.hpp"

#include "tests/support/RunTask.hpp"

#include <QQuickItem>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace quorhost::testing {
namespace {

using pryltrade::ServiceLedgerTradeDirection;
using testsupport::waitUntil;

// The trade screen over the game, drawn from what the trading controller gives its model.
class TradingScreen : public ::testing::Test, protected OverlayScene {
protected:
    void show()
    {
        view = std::make_unique<PrylTradeOverlayView>(
            &world.controller->model(), "Misty", [](const QString&) {}, [] {});
        loadTradeOverlay(view.get());
    }
    // The window goes before the view it shows, and the view before the model.
    void TearDown() override
    {
        window.reset();
        view.reset();
    }

    // The pale grey of an unavailable row's label (#b4b4b4); an available one is drawn darker.
    static constexpr int unavailableInk = 0xb4;

    // The darkest grey drawn in row `id`: its label's ink.
    int ink(const QImage& picture, const QString& id) const
    {
        const QQuickItem* item = row(id);
        if (!item)
            return -1;
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
        int darkest = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        return darkest;
    }

    QuotingWorld world;
    std::unique_ptr<PrylTradeOverlayView> view;
};

// A cross-region quote waits on the screen for the player, with the service's notes written as sent.
TEST_F(TradingScreen, aTranslatedQuoteWaitsForThePlayer)
{
    world.hub->quoteReply->quote.translation
        = pryltrade::ServiceLedgerTradeTranslation { "kanto", "hoenn", { "<b>nickname</b> cleared" } };
    world.open();
    world.choose();
    show();
    view->select("confirm-peer");
    ASSERT_TRUE(waitUntil([&] { return shows("send", "SEND REQUEST"); }));
    const QImage picture = screen();
    keepPicture(picture, "trading-quote.png");
    const QStringList shown = texts();
    for (const char* line : { "TRADE WITH MISTY", "Arrives as: Pokémon #7  Level 5",
             "Translated from Classic Kanto to Classic Hoenn:", "• <b>nickname</b> cleared",
             "Review the changes above, then send the request." })
        EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << line;
    EXPECT_NEAR(picture.pixelColor(3, 320).green(), qGreen(gamePicture) * 0.55, 3)
        << "the game shows, dimmed";
    EXPECT_LT(ink(picture, "send"), unavailableInk) << "the request can be sent";
    expectPlainText();

    view->select("send");
    ASSERT_TRUE(waitUntil([&] { return shows("cancel", "CANCEL REQUEST"); }));
    keepPicture(screen(), "trading-sent.png");
    EXPECT_TRUE(texts().contains("REQUEST SENT"));
    EXPECT_TRUE(texts().contains("Waiting for Misty."));
    EXPECT_EQ(world.hub->confirmed.size(), 1u);
}

// A request that arrives while the save connection is not the admitted one may only be declined.
TEST_F(TradingScreen, anIncomingRequestWithoutTheLeaseCanOnlyBeDeclined)
{
    world.open();
    world.services->snapshot.peers[0].name = "<i>Misty</i>";
    auto incoming = world.request(ServiceLedgerTradeDirection::incoming);
    incoming.request.expires = world.hub->confirmReply->request.expires;
    world.hub->review = incoming;
    world.services->snapshot.status = prylservices::PresenceStatus::reconnecting;
    world.run(world.controller->refresh());
    show();
    ASSERT_TRUE(waitUntil([&] { return shows("decline", "DECLINE"); }));
    const QImage picture = screen();
    keepPicture(picture, "trading-request.png");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("TRADE REQUEST"));
    EXPECT_TRUE(shown.contains("<i>Misty</i> wants to trade."));
    EXPECT_TRUE(shown.contains(
        "Acceptance needs the existing matching save connection. You can decline this request."));
    EXPECT_EQ(ink(picture, "accept"), unavailableInk) << "ACCEPT is drawn as unavailable";
    EXPECT_LT(ink(picture, "decline"), unavailableInk) << "DECLINE is drawn as available";
    expectPlainText();

    view->select("decline");
    // Declined on the ledger, then the save is reconciled before play goes on.
    const auto& calls = world.hub->calls;
    ASSERT_TRUE(waitUntil([&] { return !calls.empty() && calls.back() == "retryTradeRecovery"; }));
    EXPECT_EQ(std::ranges::count(calls, "cancelTrade"), 1);
}

// A request waiting on the trade screen over the game, this player's to misty or hers to this player, and
// the trades the screen finished.
struct WaitingRequest : OverlayScene {
    explicit WaitingRequest(ServiceLedgerTradeDirection direction)
    {
        world.open();
        world.controller->onTradeFinished = [this](bool exchanged) -> QCoro::Task<> {
            finished.push_back(exchanged);
            co_return;
        };
        auto waiting = world.request(direction);
        waiting.request.expires = world.hub->confirmReply->request.expires;
        world.hub->review = waiting;
        world.run(world.controller->refresh());
        view = std::make_unique<PrylTradeOverlayView>(
            &world.controller->model(), "Misty", [](const QString&) {}, [] {});
        loadTradeOverlay(view.get());
        world.hub->calls.clear();
    }
    // The window goes before the view it shows, and the view before the model.
    ~WaitingRequest()
    {
        window.reset();
        view.reset();
    }
    WaitingRequest(const WaitingRequest&) = delete;
    WaitingRequest& operator=(const WaitingRequest&) = delete;

    // Starts the trade monitor's next poll, due now; it waits in its look at the ledger until released.
    QCoro::Task<> heldPoll()
    {
        world.now += std::chrono::seconds(1);
        world.hub->hold();
        const auto looks = std::ranges::count(world.hub->calls, "inspectTradeRequest");
        auto polling = world.controller->poll();
        EXPECT_TRUE(waitUntil(
            [&] { return std::ranges::count(world.hub->calls, "inspectTradeRequest") == looks + 1; }));
        return polling;
    }

    void finishPoll(QCoro::Task<> polling)
    {
        world.hub->release();
        world.run(std::move(polling));
    }

    QuotingWorld world;
    std::unique_ptr<PrylTradeOverlayView> view;
    std::vector<bool> finished;
};

const QStringList answerRows { "accept", "decline", "cancel" };

// While a request waits, the trade monitor polls the ledger once a second, and a poll may take long (a loaded
// machine, a ledger call that waits). No poll, not one that fails nor the one that draws the card anew under
// the renewed review, takes the answers away: the requester's CANCEL REQUEST and the receiver's ACCEPT TRADE
// and DECLINE are offered through every one of them.
TEST(TradingWaitingRequest, itsAnswersStayOfferedThroughEveryBackgroundPoll)
{
    using enum ServiceLedgerTradeDirection;
    const std::function<void(QuotingWorld&)> plain = [](auto&) {};
    const std::function<void(QuotingWorld&)> polls[] = {
        plain,
        plain,
        [](auto& w) {
            w.hub->inspectFailure = std::make_exception_ptr(std::runtime_error("ledger unreachable"));
        },
        // The ledger renews the review of the request after the failure: the card is drawn anew.
        [](auto& w) {
            w.hub->inspectFailure = nullptr;
            w.hub->review->id = "0e5d8b1a-7c2f-4a6e-8d3b-9f1c2e4a5b6c";
        },
        plain,
    };
    for (const auto direction : { outgoing, incoming }) {
        int takenAway = 0;
        WaitingRequest screen(direction);
        const QStringList offered
            = direction == outgoing ? QStringList { "cancel" } : QStringList { "accept", "decline" };
        // Each answer row drawn without being offered, counted at every change of the screen.
        const auto count = [&] {
            for (const auto& option : screen.view->content().options)
                if (answerRows.contains(option.id) && !option.enabled)
                    ++takenAway;
        };
        QObject::connect(screen.view.get(), &PrylTradeOverlayView::changed, count);
        const auto drawn = screen.world.controller->model().snapshot().id;
        for (const auto& arrange : polls) {
            arrange(screen.world);
            auto polling = screen.heldPoll();
            count();
            screen.finishPoll(std::move(polling));
            count();
        }
        EXPECT_NE(screen.world.controller->model().snapshot().id, drawn) << "the card was drawn anew";
        EXPECT_EQ(takenAway, 0) << (direction == outgoing ? "outgoing" : "incoming");
        QStringList shown;
        for (const auto& option : screen.view->content().options)
            if (answerRows.contains(option.id) && option.enabled)
                shown.append(option.id);
        EXPECT_EQ(shown, offered);
    }
}

// An answer pressed while a background poll runs is taken once the poll has ended, on what the poll found:
// once, however often it was pressed, and on the review the poll renewed; not at all when the card the poll
// drew no longer offers it.
TEST(TradingWaitingRequest, anAnswerPressedDuringABackgroundPollIsTakenOnceItEnds)
{
    using enum ServiceLedgerTradeDirection;
    constexpr const char* renewed = "0e5d8b1a-7c2f-4a6e-8d3b-9f1c2e4a5b6c";
    enum class Press { click, keyTwice };
    enum class Meanwhile { nothing, reviewRenewed, gameSavedOn };
    const struct {
        const char* state;
        ServiceLedgerTradeDirection direction;
        const char* row;
        Press press;
        Meanwhile meanwhile;
        std::vector<std::string> calls;
        // Whether Pokémon changed hands in the trade that finished; none when nothing went out.
        std::optional<bool> exchanged;
    } cases[] = {
        { "withdrawn with the mouse", outgoing, "cancel", Press::click, Meanwhile::nothing,
            { "inspectTradeRequest", "cancelTrade" }, false },
        { "withdrawn with A pressed twice", outgoing, "cancel", Press::keyTwice, Meanwhile::nothing,
            { "inspectTradeRequest", "cancelTrade" }, false },
        { "accepted as the poll renews its review", incoming, "accept", Press::click,
            Meanwhile::reviewRenewed, { "inspectTradeRequest", "canActOnTradeRequest", "acceptTrade" },
            true },
        { "declined with A pressed twice as the poll renews its review", incoming, "decline", Press::keyTwice,
            Meanwhile::reviewRenewed, { "inspectTradeRequest", "canActOnTradeRequest", "cancelTrade" },
            false },
        // The poll draws the card anew, offering the decline alone: the acceptance is not sent.
        { "accepted after the game saved on", incoming, "accept", Press::click, Meanwhile::gameSavedOn,
            { "inspectTradeRequest", "canActOnTradeRequest" }, std::nullopt },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.state);
        WaitingRequest screen(each.direction);
        auto& world = screen.world;
        const auto drawnOn = world.hub->review->id;
        if (each.meanwhile == Meanwhile::gameSavedOn) {
            ++world.hub->admission->head.revision;
            world.hub->standing = prylsavecoordinator::TradeRequestStanding::unavailable;
        }
        // Answer rows offered once an answer went out, while the card answered is still shown.
        int offeredAgain = 0;
        QObject::connect(screen.view.get(), &PrylTradeOverlayView::changed, [&] {
            for (const auto& option : screen.view->content().options)
                if (!world.hub->answered.empty() && answerRows.contains(option.id) && option.enabled)
                    ++offeredAgain;
        });
        auto polling = screen.heldPoll();
        if (each.meanwhile == Meanwhile::reviewRenewed)
            world.hub->review->id = renewed;
        ASSERT_TRUE(waitUntil([&] { return screen.row(each.row) != nullptr; }));
        if (each.press == Press::click) {
            screen.click(OverlayScene::centre(*screen.row(each.row)));
        } else {
            screen.overlay->forceActiveFocus();
            // The cursor opens on the first answer.
            if (std::string_view(each.row) == "decline")
                EXPECT_TRUE(screen.gamepad(prylcore::GBAKeys::down));
            screen.key(Qt::Key_X);
            // Again on the row drawn waiting for the answer pressed.
            ASSERT_TRUE(waitUntil(
                [&] { return !screen.row(each.row)->property("row").toMap().value("enabled").toBool(); }));
            screen.key(Qt::Key_X);
        }
        screen.finishPoll(std::move(polling));
        const auto& model = world.controller->model();
        ASSERT_TRUE(
            waitUntil([&] { return !model.isBusy() && (!each.exchanged || !screen.finished.empty()); }));
        EXPECT_EQ(world.hub->calls, each.calls);
        std::vector<std::string> answeredOn;
        for (const auto& review : world.hub->answered)
            answeredOn.push_back(review.id);
        const std::string expected = each.meanwhile == Meanwhile::reviewRenewed ? renewed : drawnOn;
        EXPECT_EQ(answeredOn, each.exchanged ? std::vector { expected } : std::vector<std::string> {});
        EXPECT_EQ(model.errorMessage(), std::nullopt);
        EXPECT_EQ(offeredAgain, 0);
        if (each.exchanged) {
            EXPECT_EQ(screen.finished, std::vector<bool> { *each.exchanged });
            continue;
        }
        EXPECT_TRUE(screen.finished.empty());
        EXPECT_FALSE(model.canAccept());
        EXPECT_TRUE(model.canDecline());
    }
}

} // namespace
} // namespace quorhost::testing
