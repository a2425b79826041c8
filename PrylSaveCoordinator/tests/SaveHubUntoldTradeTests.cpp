#include "SaveHubWorldTradeFixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace savehubtests {
namespace {

using prylsavecoordinator::RecoveredTradeDelivery;
using Delivery = prylsavecoordinator::TradeDeliveryCoordinator::State;

// How gary's device ended the run in which it delivered the trade he accepted.
struct LastRun {
    const char* what;
    // The delivery step whose mutation reached the service and whose answer never came back: after the
    // collect's, the next start finds nothing left to deliver; after the deliver's, it collects again.
    std::optional<Delivery> answerLostAt;
    // The trade's word was taken, as the trade menu that shows "Trade complete." takes it.
    bool sawTheFinish;
};

void PrintTo(const LastRun& run, std::ostream* out)
{
    *out << run.what;
}

const LastRun lastRuns[] = {
    { "gone once the collection was journaled, before the word was told", std::nullopt, false },
    { "gone while the collection's answer was on its way", Delivery::collecting, false },
    { "gone while the delivery's answer was on its way", Delivery::delivering, false },
    { "saw the trade complete", std::nullopt, true },
};

class SaveHubUntoldTradeTest : public SaveHubWorldTradeTest,
                               public ::testing::WithParamInterface<LastRun> { };

// Gary's device is gone (its process, not its files) at the end of the trade he accepted. The starts after
// that tell him of the trade until he saw it, unless he saw it finish: each start hands it over until he saw
// its word, and the next does not, naming ash as gary saw him when he accepted.
TEST_P(SaveHubUntoldTradeTest, ATradeFinishedWhileThePlayerWasAwayIsToldOnceAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(garyAcceptsAshsRequest("Ash"));
    if (const auto lost = GetParam().answerLostAt) {
        gary.hub->tradeDelivery().setOnChange([this, lost](Delivery state) {
            if (state == *lost)
                fake.ledger().dropReplies(1);
        });
        EXPECT_FALSE(testsupport::runTask(gary.hub->retryTradeRecovery()));
        EXPECT_EQ(
            fake.ledger().held().trades.begin()->second["to"]["collected"], lost == Delivery::collecting);
        // The game had received the trade (its delivered save stored by the service) before the collection's
        // answer was lost: the run that lost it tells it at once, without waiting for the service.
        EXPECT_EQ(gary.hub->takeRecoveredDeliveries().size(), lost == Delivery::collecting ? 1u : 0u);
    } else {
        ASSERT_TRUE(testsupport::runTask(gary.hub->retryTradeRecovery()));
        ASSERT_TRUE(gary.journal().inspectActiveRecovery().empty()) << "the trade is collected";
    }
    if (GetParam().sawTheFinish) {
        const std::vector<RecoveredTradeDelivery> seen = gary.hub->takeRecoveredDeliveries();
        ASSERT_EQ(seen.size(), 1u);
        gary.hub->tradeTold(seen[0].reservationID);
    }

    // A start that hands the trade over before the player saw it hands it over again at the next.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        gary.hub->retire();
        makeHub(gary);
        ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
        const bool toldNow = start < 2 && !GetParam().sawTheFinish;
        std::vector<RecoveredTradeDelivery> told = gary.hub->takeRecoveredDeliveries();
        ASSERT_EQ(told.size(), toldNow ? 1u : 0u);
        if (!toldNow)
            continue;
        EXPECT_EQ(told[0],
            (RecoveredTradeDelivery {
                ash.player, "PIKACHU", "BULBASAUR", false, told[0].reservationID, "Ash" }));
        EXPECT_FALSE(told[0].reservationID.empty());
        if (start == 1)
            gary.hub->tradeTold(told[0].reservationID);
    }
}

INSTANTIATE_TEST_SUITE_P(LastRuns, SaveHubUntoldTradeTest, ::testing::ValuesIn(lastRuns));

} // namespace
} // namespace savehubtests
