#include "SaveHubWorldTradeFixture.hpp"

#include "PrylCore/RAMWrite.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace savehubtests {
namespace {

using prylsavecoordinator::TradeRequestError;
using prylsavecoordinator::TradeRequestReview;
using prylsavecoordinator::TradeRequestStanding;
using Direction = pryltrade::ServiceLedgerTradeDirection;
namespace game = veskcore::worldcartridge;

// What a player does to the game after its trade save without saving again, as a real game changes while
// it is played: `slot` is the party slot the trade takes from that game.
struct PlayedOn {
    const char* what;
    std::function<void(HubTrader&, std::size_t slot)> play;
};

class SaveHubPlayedOnTradeTest : public SaveHubWorldTradeTest {
protected:
    // ash asks for gary's second Pokémon against his first; the sent request and the one gary finds.
    std::pair<TradeRequestReview, TradeRequestReview> sendAshsRequest()
    {
        prepareBoth();
        const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
        const TradeRequestReview sent = testsupport::runTask(ash.hub->confirmTrade(quote));
        const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
        if (!found)
            throw std::runtime_error("gary finds no request.");
        return { sent, *found };
    }

    static TradeRequestStanding standing(HubTrader& trader, TradeRequestReview review)
    {
        return testsupport::runTask(trader.hub->canActOnTradeRequest(std::move(review)));
    }

    // The newest frame's memory of the trader's game, which plays on.
    static prylcore::MemorySnapshot playingMemory(HubTrader& trader)
    {
        testsupport::runTask(trader.session->resume());
        std::optional<prylcore::PresentationPacket> packet;
        if (!testsupport::waitUntil([&] { return (packet = trader.session->takeLatestFrame()).has_value(); }))
            throw std::runtime_error("The game shows no frame.");
        return packet->frame().memory();
    }

    static void write(HubTrader& trader, std::uint32_t address, std::vector<std::uint8_t> bytes)
    {
        testsupport::runTask(trader.session->resume());
        testsupport::runTask(trader.session->execute(prylcore::RAMWrite(address, std::move(bytes))));
    }

    static std::vector<std::uint8_t> partyRecords(HubTrader& trader)
    {
        return playingMemory(trader).readBytes(game::party, 200);
    }

    static const std::vector<PlayedOn>& playedOn()
    {
        static const std::vector<PlayedOn> changes {
            { "the party reordered",
                [](HubTrader& trader, std::size_t) {
                    auto records = partyRecords(trader);
                    std::rotate(records.begin(), records.begin() + 100, records.end());
                    write(trader, game::party, records);
                } },
            { "the PC's current box switched",
                [](HubTrader& trader, std::size_t) {
                    const auto memory = playingMemory(trader);
                    const std::uint32_t storage = memory.read32(game::storagePointer);
                    write(trader, storage, { static_cast<std::uint8_t>(memory.read8(storage) + 1) });
                } },
            { "the traded Pokémon renamed",
                [](HubTrader& trader, std::size_t slot) {
                    write(trader, game::party + static_cast<std::uint32_t>(100 * slot) + 8, { 0xBB, 0xFF });
                } },
            { "the traded Pokémon put in the PC",
                [](HubTrader& trader, std::size_t slot) {
                    auto records = partyRecords(trader);
                    records.erase(records.begin() + static_cast<std::ptrdiff_t>(100 * slot),
                        records.begin() + static_cast<std::ptrdiff_t>(100 * slot + 100));
                    records.resize(200, 0);
                    write(trader, game::party, records);
                    write(trader, game::partyCount, { 1 });
                } },
            { "a save made in the game",
                [](HubTrader& trader, std::size_t) {
                    testsupport::runTask(trader.session->resume());
                    trader.store->commit(saveThroughMenu(*trader.session));
                } },
        };
        return changes;
    }
};

// Each way of playing on, in turn.
class SaveHubPlayedOnEachWayTest : public SaveHubPlayedOnTradeTest,
                                   public ::testing::WithParamInterface<std::size_t> {
protected:
    const PlayedOn& change() const { return playedOn().at(GetParam()); }
};
class SaveHubReceiverPlayedOnTest : public SaveHubPlayedOnEachWayTest { };
// A save the requester's game makes while his request is open goes up as any other and moves his head on
// the service, which then refuses the accept: it never meets a committed trade.
class SaveHubRequesterPlayedOnTest : public SaveHubPlayedOnEachWayTest { };

// Gary leaves ash's request open and plays on before he answers it. The delivery could never land the trade
// in the game he now plays, so nothing is committed: he reads why, keeps what he played, may leave, and
// declines.
TEST_P(SaveHubReceiverPlayedOnTest, ARequestItsReceiverPlayedOnFromIsRefusedBeforeItIsCommitted)
{
    SCOPED_TRACE(change().what);
    {
        const auto [sent, found] = sendAshsRequest();
        change().play(gary, 1);
        const auto played = playingMemory(gary).readBytes(game::party, 200);

        try {
            testsupport::runTask(gary.hub->acceptTrade(found));
            ADD_FAILURE() << "the accept went on";
        } catch (const TradeRequestError& error) {
            EXPECT_NE(error.errorCase(), TradeRequestError::Case::recoveryRequired)
                << "nothing was committed";
        }
        EXPECT_EQ(fake.ledger().committedTrades(), 0u);
        EXPECT_NE(standing(gary, found), TradeRequestStanding::actionable) << "ACCEPT stays refused";
        EXPECT_EQ(playingMemory(gary).readBytes(game::party, 200), played) << "what he played stays";
        gary.tradeScreen.reset(); // he leaves the trade screen
        EXPECT_TRUE(gary.hub->canStartOrdinaryAutosave(gary.inputs.selection.token, worldprofile::romSHA1()))
            << "he may save and leave";

        const auto declined = testsupport::runTask(gary.hub->inspectTradeRequest());
        ASSERT_TRUE(declined) << "the request is still his to answer";
        testsupport::runTask(gary.hub->cancelTrade(*declined));
        EXPECT_FALSE(testsupport::runTask(ash.hub->inspectTradeRequest()));
    }
}

// The words for a game played on since the request's save tell the receiver what to do, and the request
// stands refused for the accept from then on.
TEST_F(SaveHubPlayedOnTradeTest, AReceiverWhoPlayedOnReadsWhyAcceptCannotGoOn)
{
    const auto [sent, found] = sendAshsRequest();
    EXPECT_EQ(standing(gary, found), TradeRequestStanding::actionable);
    playedOn().front().play(gary, 1);
    try {
        testsupport::runTask(gary.hub->acceptTrade(found));
        ADD_FAILURE() << "the accept went on";
    } catch (const TradeRequestError& error) {
        EXPECT_EQ(error.errorCase(), TradeRequestError::Case::playedOnSinceSave);
    }
    EXPECT_EQ(standing(gary, found), TradeRequestStanding::playedOnSinceSave);
    EXPECT_EQ(standing(ash, sent), TradeRequestStanding::actionable) << "ash may still withdraw it";
}

// Ash's game was played on after its trade save while his request was open, and gary accepted it. No proof
// of the live game could hold, so his side ends at once the way a new start ends it: on the trade's save
// restored, the Pokémon he received in place of the one he gave, told what was put back; both sides are
// collected and his game plays online.
TEST_P(SaveHubRequesterPlayedOnTest, ACommittedTradeWhoseRequesterPlayedOnEndsOnTheTradesSaveAndSaysSo)
{
    SCOPED_TRACE(change().what);
    {
        sendAshsRequest();
        const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
        ASSERT_TRUE(found);
        testsupport::runTask(gary.hub->acceptTrade(*found));
        change().play(ash, 0);

        EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
        EXPECT_EQ(playingSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
        expectEndedAndPlaying(fake, { &ash, &gary });
        const auto told = ash.hub->takeRecoveredDeliveries();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told.front().restoredTradeSave) << "he is told what was put back";
        ash.tradeScreen.reset(); // he leaves the trade screen
        EXPECT_TRUE(ash.hub->canStartOrdinaryAutosave(ash.inputs.selection.token, worldprofile::romSHA1()))
            << "he may save and leave";
    }
}

// Where the game did not change, the live game keeps its play and nothing is said of a restored save.
TEST_F(SaveHubPlayedOnTradeTest, ACommittedTradeOfAnUnchangedGameSaysNothingOfARestoredSave)
{
    sendAshsRequest();
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    testsupport::runTask(gary.hub->acceptTrade(*found));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
    const auto told = ash.hub->takeRecoveredDeliveries();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told.front().restoredTradeSave);
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveHubReceiverPlayedOnTest, ::testing::Range<std::size_t>(0, 5));
INSTANTIATE_TEST_SUITE_P(Ways, SaveHubRequesterPlayedOnTest, ::testing::Range<std::size_t>(0, 4));

} // namespace
} // namespace savehubtests
