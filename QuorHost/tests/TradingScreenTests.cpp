#include "QuorHost/tests/OverlayScene.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/TradingControllerFixture.hpp"
#include "QuorHost/trading/PrylTradeOverlayView.hpp"

#include "tests/support/RunTask.hpp"

#include <QQuickItem>

#include <algorithm>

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
    for (const char* line : { "TRADE WITH Misty", "Arrives as: Pokémon #7  Level 5",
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

} // namespace
} // namespace quorhost::testing
