#include "SaveHubSocialFixture.hpp"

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

class SaveHubSocialRestoreTest : public SaveHubSocialDeliveryTest,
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

    // Red's device starts again; once the game holds the service's save, what Red is told.
    std::vector<FinishedExchange> startAgain()
    {
        hub = makeHub(socialPorts());
        testsupport::runTask(hub->prepareForPlayback());
        admitRed();
        return hub->takeFinishedExchanges();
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

} // namespace
} // namespace socialdelivery
} // namespace savehubtests
