#include "SaveHubSocialFixture.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace socialdelivery {
namespace {

using SaveHubSocialWiringTest = SaveHubSocialDeliveryTest;

// Leaving the meeting menu declines an offer that waits for Red's answer before the exchange is closed.
TEST_F(SaveHubSocialWiringTest, ClosingDeclinesAnOfferWaitingForThisPlayerFirst)
{
    const SocialJSON offer = proposed();
    prylservices::social::QuorSocialExchangeModel& model = hub->social();
    testsupport::runTask(model.poll());
    ASSERT_TRUE(model.pendingConsent());
    EXPECT_TRUE(hub->hasSocialExchange());

    testsupport::runTask(hub->closeSocialExchange());
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.review());
    EXPECT_FALSE(hub->hasSocialExchange());
    EXPECT_NE(recovered(offer)["state"], SocialJSON("offered")) << "the offer was left waiting";
}

// While the model is under way, leaving would break it: the close is refused and changes nothing.
TEST_F(SaveHubSocialWiringTest, ClosingWhileTheModelIsUnderWayIsBusy)
{
    admitRed();
    prylservices::social::QuorSocialExchangeModel& model = hub->social();
    QCoro::Task<> opening = model.open(gary.id);
    ASSERT_TRUE(model.busy()) << "the inventory request is on its way";
    EXPECT_EQ(socialRefusal([&] { testsupport::runTask(hub->closeSocialExchange()); }), ErrorCase::busy);
    testsupport::runTask(std::move(opening));
    EXPECT_TRUE(model.active());
    ASSERT_TRUE(model.inventory());

    testsupport::runTask(hub->closeSocialExchange());
    EXPECT_FALSE(model.active());
}

// A completion while another one restores the game returns at once and retires nothing more. This
// fixture's game start admits no play, so the restoring one fails with unavailable,
// and no longer counts as restoring.
TEST_F(SaveHubSocialWiringTest, ASecondCompletionWhileOneRunsReturnsAtOnce)
{
    const std::uint64_t revision = hub->revision();
    QCoro::Task<> first = hub->completeSocial();
    ASSERT_TRUE(hub->socialRestoring()) << "the game-start preparation is on its way";
    EXPECT_EQ(hub->revision(), revision + 1);
    testsupport::runTask(hub->completeSocial());
    EXPECT_EQ(hub->revision(), revision + 1);
    EXPECT_TRUE(hub->socialRestoring());
    EXPECT_EQ(socialRefusal([&] { testsupport::runTask(std::move(first)); }), ErrorCase::unavailable);
    EXPECT_FALSE(hub->socialRestoring());
}

// A completion while a game start is under way joins it and retires nothing: that start settles the exchange,
// and plays the game on. This fixture's game start admits no play, so the completion fails with it, and is
// tried again by a later poll.
TEST_F(SaveHubSocialWiringTest, ACompletionDuringAGameStartJoinsIt)
{
    const std::uint64_t revision = hub->revision();
    QCoro::Task<bool> starting = hub->prepareForPlayback();
    QCoro::Task<> completion = hub->completeSocial();
    EXPECT_EQ(hub->revision(), revision) << "the game start under way was retired";
    EXPECT_FALSE(hub->socialRestoring());
    EXPECT_FALSE(testsupport::runTask(std::move(starting)));
    EXPECT_EQ(socialRefusal([&] { testsupport::runTask(std::move(completion)); }), ErrorCase::unavailable);
    EXPECT_EQ(hub->revision(), revision);
}

// The game start settled the exchange and admitted the game on its delivered save while the model, which
// found the request by polling, still held it: its next look finds it collected, and its completion finds
// the game already there and retires nothing, and the exchange holds the game, and the trades, no longer.
TEST_F(SaveHubSocialWiringTest, ACompletionOnTheDeliveredSaveRetiresNothing)
{
    const SocialJSON offered = proposed();
    prylservices::social::QuorSocialExchangeModel& model = hub->social();
    testsupport::runTask(model.poll());
    ASSERT_TRUE(model.pendingConsent());
    admitRed();
    const SocialJSON accepted = testsupport::runTask(hub->socialRequest(ServiceSocialExchangeRequest::make(
        "accept", { { "exchange", offered["exchange"] }, { "plan_digest", offered["plan_digest"] } },
        fakeservice::hexID(++nonces))));
    hub->setAdmission(std::nullopt);
    const SocialJSON collected = deliver(accepted);
    ASSERT_EQ(collected["stage"], SocialJSON("collected"));
    hub->setAdmission(prylsavecoordinator::ReconciledSaveSession { game, player,
        prylservices::social::ServiceSocialExchangeCodec::receipt(collected["receipt"]), redSession, {} });
    const std::uint64_t revision = hub->revision();
    testsupport::runTask(model.retry());
    EXPECT_EQ(model.message(), "Exchange complete. Saved and synchronized.");
    EXPECT_TRUE(model.settled());
    EXPECT_EQ(hub->revision(), revision);
    EXPECT_TRUE(hub->tradeAdmission());
    EXPECT_FALSE(hub->hasSocialExchange());
}

} // namespace
} // namespace socialdelivery
} // namespace savehubtests
