#include "SaveHubSocialFixture.hpp"

#include "PrylTradeStorage/told/UntoldExchanges.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace savehubtests {
namespace socialdelivery {
namespace {

using prylsavecoordinator::FinishedExchange;

// Where the service lists the exchange still to deliver: before or after the one already collected.
struct ListingOrder {
    const char* name;
    bool deliveryFirst;
};

void PrintTo(const ListingOrder& order, std::ostream* out)
{
    *out << order.name;
}

// Red's device started again.
class SaveHubSocialRestartTest : public SaveHubSocialDeliveryTest {
protected:
    // Red's device starts again; once the game holds the service's save, what Red is told.
    std::vector<FinishedExchange> startAgain()
    {
        hub = makeHub(socialPorts());
        testsupport::runTask(hub->prepareForPlayback());
        admitRed();
        return hub->takeFinishedExchanges();
    }
};

class SaveHubSocialRestoreTest : public SaveHubSocialRestartTest,
                                 public ::testing::WithParamInterface<ListingOrder> {
protected:
    // The service's listing puts `exchange` first or last: its id is the smallest or the largest.
    void list(const SocialJSON& exchange, bool first)
    {
        fakeservice::FakeLedgerState state = fake.ledger().held();
        const std::string id = *exchange["exchange"].string();
        auto listed = state.exchanges.at(id);
        state.exchanges.erase(id);
        state.exchanges.emplace(std::string(32, first ? '0' : 'f'), std::move(listed));
        fake.ledger().restore(std::move(state));
    }

    // Red's stored save of the exchange's game: the one the exchanges follow, or one played on since.
    void storeSave(std::uint32_t counter)
    {
        const std::optional<prylruntime::LoadedBatterySave> current = store->load(game.romSHA1);
        store->commit({ prylruntime::BatterySaveImage(game.romSHA1, image(counter), std::nullopt), 1, 0,
            current ? std::optional(current->image.digest()) : std::nullopt });
    }
};

// Red collected Gary's first exchange, which Gary has not, and accepted his second; Red then saved his game
// offline, and his device stopped before it delivered the second. Wherever the service lists the second,
// the next game start delivers it and collects it, and leaves the first as it is. Once the game holds the
// service's save, Red is told of each exchange once, with what went each way, and that his game went back to
// the second's save to receive it; a start before Red saw the words tells them again, and the start after he
// saw them nothing.
TEST_P(SaveHubSocialRestoreTest, EveryExchangeLeftForThisPlayerIsSettledAndToldOnceWhateverTheListingsOrder)
{
    storeSave(5);
    const SocialJSON collected = deliver(committed());
    ASSERT_EQ(collected["stage"], SocialJSON("collected"));
    const SocialJSON second = committed(0, 1, 1);
    ASSERT_EQ(second["stage"], SocialJSON("committed"));
    list(second, GetParam().deliveryFirst);
    storeSave(6);

    const std::vector<FinishedExchange> told = startAgain();
    const SocialJSON settled = recovered(
        SocialJSON::object({ { "exchange", std::string(32, GetParam().deliveryFirst ? '0' : 'f') } }));
    EXPECT_EQ(settled["stage"], SocialJSON("collected"));
    EXPECT_EQ(recovered(collected)["stage"], SocialJSON("collected")) << "Gary has yet to collect it";
    EXPECT_EQ(deliveries(), 2u);
    EXPECT_EQ(fake.ledger().record(red.id, 0), fakeservice::monster(133));
    EXPECT_EQ(fake.ledger().record(red.id, 1), fakeservice::monster(7));
    const auto level = [&](std::uint16_t species) {
        return " · Lv. " + std::to_string(fakeservice::monster(species).level());
    };
    // The one delivered now first, then the one an earlier run collected.
    const std::vector<FinishedExchange> expected {
        { gary.id, "gary", { "No. 1" + level(1) }, { "No. 7" + level(7) }, true,
            *settled["exchange"].string() },
        { gary.id, "gary", { "No. 25" + level(25) }, { "No. 133" + level(133) }, false,
            *collected["exchange"].string() },
    };
    EXPECT_EQ(told, expected);
    EXPECT_THAT(startAgain(), ::testing::UnorderedElementsAreArray(expected))
        << "their words were never seen";
    for (const FinishedExchange& exchange : expected)
        hub->exchangeTold(exchange.exchangeID);
    EXPECT_TRUE(startAgain().empty());
}

INSTANTIATE_TEST_SUITE_P(ListingOrders, SaveHubSocialRestoreTest,
    ::testing::Values(ListingOrder { "deliveryFirst", true }, ListingOrder { "deliveryLast", false }),
    [](const ::testing::TestParamInfo<ListingOrder>& info) { return info.param.name; });

class SaveHubExchangeAcceptTest : public SaveHubSocialRestartTest {
protected:
    pryltradestorage::UntoldExchanges presses() const
    {
        return pryltradestorage::UntoldExchanges(support.path() / "Tellurim" / "UntoldExchangeAccepts");
    }

    // Red's exchange model finds Gary's offer and Red accepts it, but the accept never reaches the service:
    // his game has no save session then. The press is kept at once; what Red is to be told of it once the
    // offer ended.
    std::vector<FinishedExchange> acceptedUnanswered()
    {
        const SocialJSON offered = proposed();
        admitRed();
        testsupport::runTask(hub->social().poll());
        EXPECT_TRUE(hub->social().incoming() && hub->social().pendingConsent());
        hub->setAdmission(std::nullopt);
        testsupport::runTask(hub->social().accept());
        EXPECT_THAT(presses().kept(),
            ::testing::ElementsAre(::testing::Field(
                &pryltradestorage::UntoldExchange::exchangeID, *offered["exchange"].string())));
        EXPECT_EQ(recovered(offered)["state"], SocialJSON("offered")) << "nothing of the accept was sent";
        const auto level = [&](std::uint16_t species) {
            return " · Lv. " + std::to_string(fakeservice::monster(species).level());
        };
        return { { gary.id, "gary", { "No. 25" + level(25) }, { "No. 133" + level(133) }, false,
            *offered["exchange"].string(), true } };
    }
};

// Red's next game start ends the offer his accept never reached with nothing moved, and tells Red once that
// his acceptance did not take effect, with what it would have moved; a start before Red saw the word tells
// it again, the start after it nothing.
TEST_F(SaveHubExchangeAcceptTest, AnAcceptTheServiceNeverTookIsToldOnceTheNextStartEndsTheOffer)
{
    const std::vector<FinishedExchange> expected = acceptedUnanswered();
    EXPECT_EQ(startAgain(), expected);
    const SocialJSON ended
        = recovered(SocialJSON::object({ { "exchange", SocialJSON(expected[0].exchangeID) } }));
    EXPECT_EQ(ended["stage"], SocialJSON("cancelled"));
    EXPECT_EQ(fake.ledger().record(red.id, 0), fakeservice::monster(25));
    EXPECT_EQ(startAgain(), expected) << "its word was never seen";
    hub->exchangeTold(expected[0].exchangeID);
    EXPECT_TRUE(startAgain().empty());
    EXPECT_TRUE(presses().kept().empty());
}

// Red declines the offer his accept never reached, in the same run: he is told that his acceptance did not
// take effect, and once he saw it, nothing is kept.
TEST_F(SaveHubExchangeAcceptTest, AnAcceptTheServiceNeverTookIsToldOnceTheOfferIsDeclined)
{
    const std::vector<FinishedExchange> expected = acceptedUnanswered();
    admitRed();
    testsupport::runTask(hub->social().cancel());
    EXPECT_EQ(hub->social().message(), std::optional<std::string>("Request cancelled."));
    EXPECT_EQ(hub->takeFinishedExchanges(), expected);
    hub->exchangeTold(expected[0].exchangeID);
    EXPECT_TRUE(presses().kept().empty());
    EXPECT_TRUE(startAgain().empty());
}

// The service took Red's accept, whose answer reached him: nothing is kept of the press, and the exchange's
// own record tells what became of it.
TEST_F(SaveHubExchangeAcceptTest, AnAcceptTheServiceAnsweredKeepsNothing)
{
    proposed();
    admitRed();
    prylservices::social::QuorSocialExchangeModel& model = hub->social();
    testsupport::runTask(model.poll());
    ASSERT_TRUE(model.incoming() && model.pendingConsent());
    testsupport::runTask(model.accept());
    ASSERT_TRUE(model.review());
    ASSERT_NE((*model.review())["state"], SocialJSON("offered"));
    EXPECT_TRUE(presses().kept().empty());
    for (const FinishedExchange& told : startAgain())
        EXPECT_FALSE(told.acceptNotMade);
}

} // namespace
} // namespace socialdelivery
} // namespace savehubtests
