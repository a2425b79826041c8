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

} // namespace
} // namespace socialdelivery
} // namespace savehubtests
