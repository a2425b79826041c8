/*
 * Runs the nuzlocke and shiny clients of a joined character against the fake service, from the
 * request a client sends to the reply or error its completion receives. Each fixture builds its
 * client on the base fixture's account, HTTP client and clock and activates it before use. Helpers
 * wait for the completion, so the tests read as plain calls, and turn a refusal into an exception.
 * Both leaderboards are read page by page, the position after one page opening the next.
 */
#include "DeviceClientFixture.hpp"

#include "PrylServices/ServiceNuzlockeClient.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServiceShinyClient.hpp"

#include <gtest/gtest.h>

namespace fakeservice::nuzlockeshinytests {
namespace {

using namespace prylservices;
using Bytes = std::vector<std::uint8_t>;

class NuzlockeClientEndToEndTest : public DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        nuzlocke = std::make_shared<ServiceNuzlockeClient>(account, http, clock);
        nuzlocke->setActive(true);
    }

    // Sends the body as the character red and waits for the answer. A refusal throws with its text
    // and code, which fails the test, so callers can use the JSON without checking for an error.
    nlohmann::json ask(const nlohmann::json& body)
    {
        const std::string text = body.dump();
        auto result = await<ServiceNuzlockeResult>(
            [&](auto completion) { nuzlocke->start(Bytes(text.begin(), text.end()), red.id, completion); });
        if (const auto* error = std::get_if<ServiceSaveError>(&result))
            throw std::runtime_error(std::string("The nuzlocke service refused: ") + error->what() + " "
                + std::to_string(error->code()));
        const auto& reply = std::get<Bytes>(result);
        return nlohmann::json::parse(reply.begin(), reply.end());
    }

    static ServiceNuzlockeRunCard card(std::int64_t badges, std::int64_t deaths)
    {
        // The play time is the same on each card, which leaves badges and deaths to decide the
        // order.
        return { badges, deaths, 3600, false, std::nullopt, { ServiceGameRegion::kanto } };
    }

    std::shared_ptr<ServiceNuzlockeClient> nuzlocke;
};

TEST_F(NuzlockeClientEndToEndTest, RunCardAndLeaderboardPages)
{
    // Blue leads with 5 badges despite its 9 deaths. Red and green tie at 3 badges and 2 deaths
    // and share rank 2; gold has as many badges but 4 deaths. The tie takes up two places, so gold
    // has rank 4, not 3.
    fake.devices().nuzlocke.recordRun(red.id, "red", card(3, 2));
    fake.devices().nuzlocke.recordRun("p-blue", "blue", card(5, 9));
    fake.devices().nuzlocke.recordRun("p-green", "green", card(3, 2));
    fake.devices().nuzlocke.recordRun("p-gold", "gold", card(3, 4));

    const auto run = ask({ { "v", 1 }, { "action", "run" } });
    EXPECT_EQ(run["profile"], red.id);
    EXPECT_EQ(ServiceNuzlockeRunCard::fromJson(run["run_card"]), card(3, 2));

    auto first = ServiceNuzlockeLeaderboard::fromJson(
        ask({ { "v", 1 }, { "action", "leaderboard" }, { "limit", 3 }, { "after", 0 } }));
    // The page is checked against the limit and position it was asked with, so these must match
    // the request above.
    EXPECT_NO_THROW(first.validate(3, 0));
    ASSERT_EQ(first.players.size(), 3u);
    EXPECT_EQ(first.players[0].id, "p-blue");
    EXPECT_EQ(first.players[1].rank, 2);
    EXPECT_EQ(first.players[2].rank, 2);
    EXPECT_EQ(first.next, 3);
    auto second = ServiceNuzlockeLeaderboard::fromJson(
        ask({ { "v", 1 }, { "action", "leaderboard" }, { "limit", 3 }, { "after", 3 } }));
    EXPECT_NO_THROW(second.validate(3, 3));
    ASSERT_EQ(second.players.size(), 1u);
    EXPECT_EQ(second.players[0].id, "p-gold");
    EXPECT_EQ(second.players[0].rank, 4);
    EXPECT_FALSE(second.next);
}

TEST_F(NuzlockeClientEndToEndTest, RefusalsReachTheCallerAsStatuses)
{
    const std::string body = R"({"v":1,"action":"run"})";
    // No run has been recorded for red here, so the service has nothing to answer with. The call
    // doesn't go through the helper, which would throw the error away as an exception; here the
    // error itself is compared.
    auto result = await<ServiceNuzlockeResult>(
        [&](auto completion) { nuzlocke->start(Bytes(body.begin(), body.end()), red.id, completion); });
    EXPECT_EQ(std::get<ServiceSaveError>(result), ServiceSaveError::httpStatus(404));
}

class ShinyClientEndToEndTest : public DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        shiny = std::make_shared<ServiceShinyClient>(account, http, clock);
        shiny->setActive(true);
    }

    // The client is a parameter so that a second player's client can use the same path.
    ServiceShinyReply expectReply(ServiceShinyClient& client, ServiceShinyAction action)
    {
        auto result = await<ServiceShinyResult>(
            [&](auto completion) { client.start(std::move(action), completion); });
        if (const auto* error = std::get_if<ServiceSaveError>(&result))
            throw std::runtime_error(std::string("The shiny service refused: ") + error->what() + " "
                + std::to_string(error->code()));
        return std::get<ServiceShinyReply>(result);
    }

    // The operation character is repeated to 32 characters and names the report, while the
    // personality tells Pokémon apart. The other values are fixed, so two reports with the same
    // personality are about the same Pokémon, whatever their operations.
    static ServiceShinyReport caught(char operation, std::uint32_t personality)
    {
        return { std::string(32, operation), ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(),
            "0123abcd", 9, personality, 77, 129, true, std::string(32, 'e') };
    }

    std::shared_ptr<ServiceShinyClient> shiny;
};

TEST_F(ShinyClientEndToEndTest, ReportsCountOnceAndRankThePlayers)
{
    auto receipt = [&](ServiceShinyClient& client, const ServiceShinyReport& report) {
        return std::get<ServiceShinyReceipt>(expectReply(client, { ServiceShinyAction::Report { report } }));
    };
    EXPECT_EQ(receipt(*shiny, caught('1', 100)).count, 1);
    // The same report again answers as the first time; the same Pokémon under a new operation is not counted.
    const auto repeated = receipt(*shiny, caught('1', 100));
    EXPECT_TRUE(repeated.counted);
    EXPECT_EQ(repeated.count, 1);
    const auto again = receipt(*shiny, caught('2', 100));
    EXPECT_FALSE(again.counted);
    EXPECT_EQ(again.count, 1);
    EXPECT_EQ(receipt(*shiny, caught('3', 200)).count, 2);
    // A Pokémon that was seen but not caught has no save operation either. Its operation and
    // personality are both new, so it isn't left out as a repeat.
    ServiceShinyReport seen = caught('4', 300);
    seen.caught = false;
    seen.saveOperation.reset();
    EXPECT_FALSE(receipt(*shiny, seen).counted);

    const auto blue = create(*profiles, "blue");
    ServiceShinyClient other(join(blue), http, clock);
    other.setActive(true);
    // Personality 100 was already counted for red, but counts are kept per player, so it counts
    // for blue too.
    EXPECT_EQ(receipt(other, caught('5', 100)).count, 1);

    const auto first = std::get<ServiceShinyLeaderboard>(
        expectReply(*shiny, { ServiceShinyAction::Leaderboard { 1, std::nullopt } }));
    ASSERT_EQ(first.players.size(), 1u);
    // Red's five reports come to 2: personalities 100 and 200, each counted once.
    EXPECT_EQ(first.players[0], (ServiceShinyRank { red.id, "red", 2 }));
    EXPECT_EQ(first.next, 1);
    const auto second = std::get<ServiceShinyLeaderboard>(
        expectReply(*shiny, { ServiceShinyAction::Leaderboard { 5, *first.next } }));
    EXPECT_EQ(second.players, (std::vector<ServiceShinyRank> { { blue.id, "blue", 1 } }));
    EXPECT_FALSE(second.next);
}

} // namespace
} // namespace fakeservice::nuzlockeshinytests
