#include "SaveHubWorldTradeFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

namespace savehubtests {
namespace {

// ash invites gary; each hub saves its running game through the game's own menu for the trade, uploads
// the save and the ledger pairs the two new heads.
TEST_F(SaveHubWorldTradeTest, APreparationBecomesReadyOnTwoSavesTheGamesMadeAndItsBaselineIsKept)
{
    const auto ashHead = ash.head();
    prepareBoth();

    for (HubTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->player);
        const auto& baseline = trader->hub->preparedTradeBaseline();
        ASSERT_TRUE(baseline);
        const pryltrade::ServiceSaveReceipt current = fake.ledger().current(trader->player);
        EXPECT_EQ(baseline->head(), current) << "the fresh save is the ledger's head";
        EXPECT_EQ(current.counter, trader->inputs.head.counter + 1) << "the game saved once more";
        const auto stored = trader->store->load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest, current.digest)
            << "the battery holds the uploaded save";
        EXPECT_EQ(trader->hub->admission()->head, current);
    }
    EXPECT_NE(ash.hub->preparedTradeBaseline()->head(), ashHead);

    // Asked again while nothing changed, the hub answers the kept baseline without saving again.
    const auto revision = fake.ledger().current(ash.player).revision;
    const auto cached
        = testsupport::runTask(ash.hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    EXPECT_EQ(cached.head(), ash.hub->preparedTradeBaseline()->head());
    EXPECT_EQ(fake.ledger().current(ash.player).revision, revision);
    EXPECT_FALSE(ash.hub->controlledGameplay()) << "the game was not taken";
}

// ash offers its first Pokémon for gary's second; gary accepts and each hub delivers the trade into its
// running game, which saves it; the ledger's heads are those saves.
TEST_F(SaveHubWorldTradeTest, AnAcceptedTradeLandsInBothRunningGames)
{
    prepareBoth();
    ASSERT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
    ASSERT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 25 }));
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    ASSERT_EQ(testsupport::runTask(gary.hub->canActOnTradeRequest(*found)),
        prylsavecoordinator::TradeRequestStanding::actionable);
    testsupport::runTask(gary.hub->acceptTrade(*found));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    EXPECT_EQ(playingSpecies(ash), (std::vector<std::int64_t> { 25, 4 })) << "the running game holds it too";
    EXPECT_EQ(playingSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    for (HubTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->player);
        const auto stored = trader->store->load(worldprofile::romSHA1());
        const pryltrade::ServiceSaveReceipt head = fake.ledger().current(trader->player);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest, head.digest);
        ASSERT_TRUE(trader->hub->admission());
        EXPECT_EQ(trader->hub->admission()->head, head);
    }
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

// Ash withdraws his request just as Gary accepts it: the acceptance is refused as a review that no longer
// holds, before anything is committed or kept, and the ledger holds no request left to accept, from which
// the trade screen tells Gary that Ash withdrew it.
TEST_F(SaveHubWorldTradeTest, ARequestWithdrawnAsItIsAcceptedIsRefusedAsStaleLeavingNothingToAccept)
{
    ASSERT_NO_FATAL_FAILURE(prepareBoth());
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    const auto sent = testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    testsupport::runTask(ash.hub->cancelTrade(sent));

    try {
        testsupport::runTask(gary.hub->acceptTrade(*found));
        ADD_FAILURE() << "the withdrawn request was accepted";
    } catch (const prylsavecoordinator::TradeRequestError& error) {
        EXPECT_EQ(error.errorCase(), prylsavecoordinator::TradeRequestError::Case::staleReview);
    }
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "nothing left to accept";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 25 }));
}

// Gary accepts Ash's request on one device, which commits the trade and is gone before it delivers it, its
// data folder with it. Gary's game started on another device, whose journal never heard of the trade, plays
// at once with the trade delivered from what the service holds, collected once; Ash's side lands too.
TEST_F(SaveHubWorldTradeTest, ATradeCommittedOnADeviceThatIsGoneIsFinishedOnAnother)
{
    ASSERT_NO_FATAL_FAILURE(garyAcceptsAshsRequest());
    ASSERT_FALSE(gary.journal().inspectActiveRecovery().empty()) << "the first device holds the trade";

    gary.hub->retire();
    std::filesystem::remove_all(gary.support.path() / "Tellurim");
    makeHub(gary);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
        EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    }
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
    EXPECT_EQ(playingSpecies(gary), (std::vector<std::int64_t> { 7, 1 })) << "the running game holds it too";
    expectBothPlayOnTheCollectedTrade();
}

// The same, but the first device comes back with its trade journal once the other finished the trade: it
// ends its committed reservation, which the service no longer owes, and plays the traded game.
TEST_F(SaveHubWorldTradeTest, ADeviceBackAfterAnotherFinishedItsTradePlaysOn)
{
    ASSERT_NO_FATAL_FAILURE(garyAcceptsAshsRequest());

    gary.hub->retire();
    const auto files = gary.support.path() / "Tellurim";
    const auto away = gary.support.path() / "first-device";
    std::filesystem::rename(files, away);
    makeHub(gary);
    ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
    gary.hub->retire();
    std::filesystem::remove_all(files);
    std::filesystem::rename(away, files);
    ASSERT_FALSE(gary.journal().inspectActiveRecovery().empty()) << "the first device holds the trade";

    makeHub(gary);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
        EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
        ASSERT_TRUE(gary.hub->admission());
        EXPECT_EQ(gary.hub->admission()->head, fake.ledger().current(gary.player));
    }
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

// Gary accepts Ash's request on one device, which delivers the trade, never hears the service's answer and
// is gone with its data folder. Gary's game started on another device, whose journal never heard of the
// trade and to which the service can give only the delivered save, plays at once on that save, the trade
// collected once; Ash's side lands too.
TEST_F(SaveHubWorldTradeTest, ATradeDeliveredOnADeviceThatIsGoneIsCollectedOnAnother)
{
    ASSERT_NO_FATAL_FAILURE(garyAcceptsAshsRequest());
    gary.hub->retire();
    makeHub(gary);
    deliverUnanswered(gary);
    const auto owed = [&] { return fake.ledger().held().trades.begin()->second["to"]; };
    ASSERT_EQ(owed()["stage"], "delivered") << "the first device's delivery reached the service";

    gary.hub->retire();
    std::filesystem::remove_all(gary.support.path() / "Tellurim");
    makeHub(gary);
    expectGaryCollectsAtEachStartAndAshLands();
}

// Gary accepts Ash's request on a first device, which is put away with its data folder; a second device
// takes the trade over and delivers it, but never hears the service's answer, and is lost in turn. The first
// device, back, holds a reservation of its own that the other delivery overtook: it takes that delivery over
// from the delivered save the service holds, collects it once and plays on that save; Ash's side lands too.
// The second device, found again later, ends its own record of the trade and plays the traded game.
TEST_F(SaveHubWorldTradeTest, ATradeAnotherDeviceDeliveredIsFinishedOnTheDeviceItOvertook)
{
    ASSERT_NO_FATAL_FAILURE(garyAcceptsAshsRequest());
    gary.hub->retire();
    const auto files = gary.support.path() / "Tellurim";
    const auto first = gary.support.path() / "first-device";
    const auto second = gary.support.path() / "second-device";
    std::filesystem::rename(files, first);
    makeHub(gary);
    deliverUnanswered(gary);
    const auto owed = [&] { return fake.ledger().held().trades.begin()->second["to"]; };
    ASSERT_EQ(owed()["stage"], "delivered") << "the second device's delivery reached the service";

    gary.hub->retire();
    std::filesystem::rename(files, second);
    std::filesystem::rename(first, files);
    makeHub(gary);
    ASSERT_FALSE(gary.journal().inspectActiveRecovery().empty()) << "the first device holds its reservation";
    expectGaryCollectsAtEachStartAndAshLands();

    gary.hub->retire();
    std::filesystem::remove_all(files);
    std::filesystem::rename(second, files);
    makeHub(gary);
    ASSERT_FALSE(gary.journal().inspectActiveRecovery().empty()) << "the second device holds its delivery";
    ASSERT_TRUE(testsupport::runTask(gary.hub->prepareForPlayback()));
    EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    expectBothPlayOnTheCollectedTrade();
}

// Each hub saves its game for a trade baseline of its own; gary's is then dropped. Going to the background,
// the kept baseline keeps ash's session from being paused, while gary's, in step otherwise, pauses.
TEST_F(SaveHubWorldTradeTest, AKeptTradeBaselineKeepsTheSessionFromBeingPaused)
{
    for (HubTrader* trader : { &ash, &gary })
        testsupport::runTask(trader->hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    ASSERT_TRUE(ash.hub->preparedTradeBaseline() && gary.hub->preparedTradeBaseline());
    gary.hub->invalidatePreparedTrade();
    for (HubTrader* trader : { &ash, &gary }) {
        trader->tradeScreen.reset(); // the players left the trade screen
        testsupport::runTask(trader->hub->suspendForBackground());
    }
    EXPECT_FALSE(ash.hub->pausedGame());
    EXPECT_TRUE(gary.hub->pausedGame());
}

// Both games hold the same Bulbasaur (the same trainer and personality): each could take the other's
// Pokémon but that one.
class SaveHubSharedIndividualTest : public SaveHubWorldTradeTest {
protected:
    SaveHubSharedIndividualTest() { garySpecies = { 1, 25 }; }

    // Nothing of a trade is left: no reservation in either journal, no trade on the ledger, and each
    // game's save still holds its own party.
    void expectNothingTraded()
    {
        for (HubTrader* trader : { &ash, &gary }) {
            SCOPED_TRACE(trader->player);
            EXPECT_TRUE(trader->journal().inspectActiveRecovery().empty());
        }
        EXPECT_EQ(fake.ledger().committedTrades(), 0u);
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 1, 25 }));
    }

    static std::string refusal(const std::function<void()>& trading)
    {
        try {
            trading();
        } catch (const prylsavecoordinator::UndeliverableTradeError& error) {
            return error.what();
        }
        return "no refusal";
    }

    const std::string alreadyHeld = prylsavecoordinator::UndeliverableTradeError::text(
        prylsavecoordinator::UndeliverableTradeError::Case::changedIncoming);
};

// Ash asks for Gary's Bulbasaur: his own quote is refused, so nothing is sent. He asks for Gary's Pikachu
// instead and sends that; Gary, who would receive Ash's Bulbasaur, cannot accept it, and declines.
TEST_F(SaveHubSharedIndividualTest, ATradeAGameCouldNotTakeIsRefusedBeforeAnythingIsReservedOnEitherSide)
{
    prepareBoth();
    EXPECT_EQ(refusal([&] { testsupport::runTask(ash.hub->quoteTrade(gary.player, 1, 0)); }), alreadyHeld);
    EXPECT_TRUE(fake.ledger().held().requests.empty()) << "no request was sent";
    expectNothingTraded();

    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    ASSERT_EQ(testsupport::runTask(gary.hub->canActOnTradeRequest(*found)),
        prylsavecoordinator::TradeRequestStanding::actionable);
    EXPECT_EQ(refusal([&] { testsupport::runTask(gary.hub->acceptTrade(*found)); }), alreadyHeld);
    EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty()) << "Gary reserved nothing";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);

    // The request is still his to answer: he declines it.
    const auto declined = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(declined);
    testsupport::runTask(gary.hub->cancelTrade(*declined));
    EXPECT_FALSE(testsupport::runTask(ash.hub->inspectTradeRequest()));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 1, 25 }));
}

// A trade committed by a device that did not check it (an older app, or a party that changed since): Ash
// is owed Gary's Bulbasaur, the very individual his own party holds, and the delivery's rules cannot tell
// the two records apart. The trade took Ash's Charmander away, so the Bulbasaur takes its slot: both
// sides are delivered and collected, and both games play on.
TEST_F(SaveHubSharedIndividualTest, ACommittedTradeOfAnIndividualTheGameHoldsIsDeliveredIntoTheGivenSlot)
{
    ASSERT_NO_FATAL_FAILURE(commitUnchecked(1, 0));
    EXPECT_TRUE(testsupport::runTask(gary.hub->retryTradeRecovery()));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 1 }));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 4, 25 }));
    expectEndedAndPlaying(fake, { &ash, &gary });
    EXPECT_EQ(playingSpecies(ash), (std::vector<std::int64_t> { 1, 1 })) << "his running game holds both";
    EXPECT_EQ(playingSpecies(gary), (std::vector<std::int64_t> { 4, 25 }));
}

// The committed trade above left Ash holding two records of one Bulbasaur. He may trade either away: his own,
// offered from its slot, leaves, and the one he received stays.
TEST_F(SaveHubSharedIndividualTest, EitherTwinACommittedTradeLeftMayBeTradedAwayFromItsSlot)
{
    ASSERT_NO_FATAL_FAILURE(commitUnchecked(1, 0));
    EXPECT_TRUE(testsupport::runTask(gary.hub->retryTradeRecovery()));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
    const auto twins = prylsavecoordinator::fixtures::storedWorldParty(*ash.store);
    ASSERT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 1 }));

    prepareBoth();
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    testsupport::runTask(gary.hub->acceptTrade(*found));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    const auto party = prylsavecoordinator::fixtures::storedWorldParty(*ash.store);
    ASSERT_EQ(party.size(), 2u);
    EXPECT_EQ(party[0].species(), 25);
    EXPECT_EQ(party[1], twins[1]) << "the twin he received stays";
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 4, 1 }));
    EXPECT_EQ(fake.ledger().committedTrades(), 2u);
}

// Gary's Pikachu holds mail and is at level 0, which Ash's game cannot take: no delivery could ever hold it.
class SaveHubUndeliverableTest : public SaveHubWorldTradeTest {
protected:
    SaveHubUndeliverableTest() { garyUnchecked[1] = { .mail = 0, .level = 0 }; }
};

// A trade committed by a device that did not check it: Ash's game refuses the Pikachu it is owed. His game
// stays on the save the trade started from, says why and how to leave, and is not retried on its own; a
// retry that fails otherwise leaves it held and the player still free to leave without a save.
TEST_F(SaveHubUndeliverableTest, ACommittedTradeNoDeliveryCouldHoldStopsRetryingSaysWhyAndLetsThePlayerLeave)
{
    std::vector<std::string> statuses;
    ash.hub->onStatus = [&](const std::string& status) { statuses.push_back(status); };
    ASSERT_NO_FATAL_FAILURE(commitUnchecked(0, 1));

    const std::string refusal = "The server holds your trade with the other player as made: BULBASAUR for "
                                "PIKACHU. "
        + std::string(
            pryltrade::TradeDeliveryError::of(pryltrade::TradeDeliveryError::Case::unsafeIncoming).what())
        + " Your save stays as it was before the trade, so the Pokémon you gave is still in your game while "
          "the other player may already have received it. The server keeps the trade owed to this "
          "character, and a later join finishes it only if the server then offers it in a form this game "
          "takes. Trying again cannot change this, so the game is not retried on its own. Choose Menu → "
          "Select Character to leave and play your other characters.";
    const pryltrade::ServiceSaveReceipt ashBaseline = fake.ledger().current(ash.player);
    const struct {
        const char* name;
        bool dropped;
    } retries[] { { "refused", false }, { "the connection dropped", true }, { "refused again", false } };
    for (const auto& retry : retries) {
        SCOPED_TRACE(retry.name);
        statuses.clear();
        if (retry.dropped)
            fake.ledger().dropReplies(1);
        EXPECT_FALSE(testsupport::runTask(ash.hub->retryTradeRecovery()));
        EXPECT_TRUE(ash.hub->holdsUndeliverableTrade()) << "Select Character leaves without a save";
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), refusal);
        EXPECT_FALSE(ash.hub->admission());
        EXPECT_FALSE(ash.hub->canStartOrdinaryAutosave(ash.inputs.selection.token, worldprofile::romSHA1()))
            << "nothing is saved over the trade's save";
        ash.uptime = std::max(ash.uptime, ash.hub->syncRetryAt());
        EXPECT_FALSE(ash.hub->automaticRetryDue()) << "no retry could change the refusal";
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
        EXPECT_EQ(fake.ledger().current(ash.player), ashBaseline);
        const auto ledger = fake.ledger().held();
        ASSERT_EQ(ledger.trades.size(), 1u);
        EXPECT_EQ(ledger.trades.begin()->second["from"]["stage"], "committed") << "owed to Ash";
    }
}

// Gary's Pikachu holds mail, which would corrupt Ash's save.
class SaveHubMailTest : public SaveHubWorldTradeTest {
protected:
    SaveHubMailTest() { garyUnchecked[1] = { .mail = 0 }; }
};

// A trade committed by a device that did not check it: Ash is owed Gary's Pikachu holding mail. His game
// receives it without the mail; Gary's, whose Pikachu left with it, receives Ash's Bulbasaur; both sides
// are delivered and collected.
TEST_F(SaveHubMailTest, ACommittedTradeOfAPokemonHoldingMailEndsOnBothSidesWithoutTheMail)
{
    ASSERT_NO_FATAL_FAILURE(commitUnchecked(0, 1));

    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
    EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 25, 4 }));
    const auto stored = ash.store->load(worldprofile::romSHA1());
    ASSERT_TRUE(stored);
    const auto image = worldprofile::saveProfile().validate(stored->image.bytes());
    const prylruntime::FireRedSavedParty party(image, image.lineage);
    const pryltrade::PartyMon received(std::span(party.bytes()).first(100), worldprofile::romSHA1());
    EXPECT_EQ(received.mail(), 0xFF);
    EXPECT_EQ(received.heldItem(), 0);
    EXPECT_TRUE(received.checksumIsValid());

    EXPECT_TRUE(testsupport::runTask(gary.hub->retryTradeRecovery()));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));
    expectEndedAndPlaying(fake, { &ash, &gary });
}

// How a request its receiver saw leaves the ledger.
enum class RequestEnding { withdrawn, expired };

class SaveHubEndedRequestTest : public SaveHubWorldTradeTest,
                                public ::testing::WithParamInterface<RequestEnding> {
protected:
    void end(const prylsavecoordinator::TradeRequestReview& sent)
    {
        if (GetParam() == RequestEnding::withdrawn) {
            testsupport::runTask(ash.hub->cancelTrade(sent));
            return;
        }
        // Its lifetime ran out on the service.
        auto ledger = fake.ledger().held();
        ledger.requests.at(sent.request.requestID)["state"] = "expired";
        fake.ledger().restore(std::move(ledger));
    }
};

// Gary saw Ash's request and his game saved on; then the request ended. Settled on Gary's hub, on the save
// it was made for, it ends there for good: no settlement or trade baseline is left on his hub, nothing in
// his journal, his new save stays admitted and the ledger has no work for him.
TEST_P(SaveHubEndedRequestTest, ARequestThatEndedAfterTheReceiverSavedOnIsSettledToTheEnd)
{
    prepareBoth();
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    const auto sent = testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto received = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(received);
    gary.hub->invalidatePreparedTrade();
    testsupport::runTask(gary.hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    ASSERT_TRUE(gary.hub->admission());
    const pryltrade::ServiceSaveReceipt savedOn = gary.hub->admission()->head;
    ASSERT_LT(received->request.to.revision, savedOn.revision) << "Gary's game saved on";
    end(sent);
    ASSERT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "the request left the ledger";

    testsupport::runTask(gary.hub->settleCancelledTrade(*received));
    EXPECT_FALSE(gary.hub->hasCancelledTradeSettlement());
    EXPECT_FALSE(gary.hub->preparedTradeBaseline()) << "the settlement ran to its end";
    EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
    ASSERT_TRUE(gary.hub->admission());
    EXPECT_EQ(gary.hub->admission()->head, savedOn);
    EXPECT_EQ(fake.ledger().current(gary.player), savedOn);
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 25 }));
}

INSTANTIATE_TEST_SUITE_P(Endings, SaveHubEndedRequestTest,
    ::testing::Values(RequestEnding::withdrawn, RequestEnding::expired),
    [](const ::testing::TestParamInfo<RequestEnding>& info) {
        return info.param == RequestEnding::withdrawn ? std::string("Withdrawn") : std::string("Expired");
    });

// The world cartridge's name of `species`, as its 10 bytes.
std::array<std::uint8_t, 10> worldName(std::uint16_t species)
{
    const auto name = worldprofile::tradeSession().speciesNameBytes(species).value();
    std::array<std::uint8_t, 10> bytes {};
    std::ranges::copy(name, bytes.begin());
    return bytes;
}

// Ash named his Bulbasaur "BULBY"; Gary's Pikachu goes by its species' name, with other bytes than 0xFF
// after the name's end. Neither name is in the checksummed data: both records are valid.
class SaveHubNamedTradeTest : public SaveHubWorldTradeTest {
protected:
    SaveHubNamedTradeTest()
    {
        ashUnchecked[0].nickname = { 0xBC, 0xCF, 0xC6, 0xBC, 0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
        auto pikachu = worldName(25);
        pikachu[8] = pikachu[9] = 0x00;
        garyUnchecked[1].nickname = pikachu;
    }
};

// Each game receives the other's Pokémon under its own name for the species, as the service names it;
// both sides are delivered and collected and both games play on.
TEST_F(SaveHubNamedTradeTest, NamedPokemonTradedEachWayArriveUnderTheReceivingGamesSpeciesNames)
{
    prepareBoth();
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    const auto sent = testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto pikachu = worldName(25);
    const auto bulbasaur = worldName(1);
    EXPECT_TRUE(std::ranges::equal(sent.request.fromNickname, pikachu)) << "the name Ash's game gives it";
    EXPECT_TRUE(std::ranges::equal(sent.request.toNickname, bulbasaur)) << "the name Gary's game gives it";
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    testsupport::runTask(gary.hub->acceptTrade(*found));
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));

    expectEndedAndPlaying(fake, { &ash, &gary });
    const auto ashParty = prylsavecoordinator::fixtures::storedWorldParty(*ash.store);
    const auto garyParty = prylsavecoordinator::fixtures::storedWorldParty(*gary.store);
    ASSERT_EQ(ashParty.size(), 2u);
    ASSERT_EQ(garyParty.size(), 2u);
    EXPECT_EQ(ashParty[0].species(), 25);
    EXPECT_EQ(ashParty[0].nickname(), pikachu);
    EXPECT_EQ(garyParty[1].species(), 1);
    EXPECT_EQ(garyParty[1].nickname(), bulbasaur);
}

// A service that names the Pokémon a trade delivers otherwise than the world cartridge does: `species` by
// the name of Charmander.
class SaveHubRenamingServiceTest : public SaveHubWorldTradeTest {
protected:
    void renameOnTheService(std::uint16_t species)
    {
        auto names = worldprofile::tradeSession().speciesNames();
        names[species] = names.at(4);
        fake.ledger().setCartridgeNames([names](const std::string&) { return std::optional(names); });
    }

    static std::optional<prylsavecoordinator::UndeliverableTradeError::Rule> refusal(
        const std::function<void()>& trading)
    {
        try {
            trading();
        } catch (const prylsavecoordinator::UndeliverableTradeError& error) {
            return error.rule();
        }
        return std::nullopt;
    }

    static constexpr auto renamed = prylsavecoordinator::UndeliverableTradeError::GameRule::renamed;
};

// The service would name what Ash receives otherwise: his own check of its answer withdraws the request
// before Gary can accept it, and nothing is committed.
TEST_F(SaveHubRenamingServiceTest, ARequestTheRequestersDeliveryWouldRefuseIsWithdrawnAtOnce)
{
    renameOnTheService(25);
    prepareBoth();
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    EXPECT_EQ(refusal([&] { testsupport::runTask(ash.hub->confirmTrade(quote)); }),
        prylsavecoordinator::UndeliverableTradeError::Rule(renamed));
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "nothing left to accept";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(ash.journal().inspectActiveRecovery().empty());
}

// The service would name what Gary receives otherwise: his check refuses to accept, and nothing is
// committed; the request stays for him to decline.
TEST_F(SaveHubRenamingServiceTest, ARequestTheReceiversDeliveryWouldRefuseIsNotAccepted)
{
    renameOnTheService(1);
    prepareBoth();
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    testsupport::runTask(ash.hub->confirmTrade(quote));
    const auto found = testsupport::runTask(gary.hub->inspectTradeRequest());
    ASSERT_TRUE(found);
    EXPECT_EQ(refusal([&] { testsupport::runTask(gary.hub->acceptTrade(*found)); }),
        prylsavecoordinator::UndeliverableTradeError::Rule(renamed));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(gary.journal().inspectActiveRecovery().empty());
    testsupport::runTask(gary.hub->cancelTrade(*found));
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest()));
}

// A trade the service committed under a name Ash's game does not give the species: Gary's side lands; Ash's
// game stays on the save the trade started from and says what was committed, with whom and why, is not
// retried on its own, and lets him leave without a save.
TEST_F(SaveHubRenamingServiceTest, ACommittedTradeUnderAnotherNameIsHeldSaysWhatAndWhyAndLetsThePlayerLeave)
{
    renameOnTheService(25);
    std::vector<std::string> statuses;
    ash.hub->onStatus = [&](const std::string& status) { statuses.push_back(status); };
    ASSERT_NO_FATAL_FAILURE(commitUnchecked(0, 1));
    EXPECT_TRUE(testsupport::runTask(gary.hub->retryTradeRecovery()));
    EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 1 }));

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        statuses.clear();
        EXPECT_FALSE(testsupport::runTask(ash.hub->retryTradeRecovery()));
        EXPECT_TRUE(ash.hub->holdsUndeliverableTrade()) << "Select Character leaves without a save";
        ASSERT_FALSE(statuses.empty());
        EXPECT_NE(statuses.back().find("BULBASAUR for PIKACHU. "
                      + std::string(prylsavecoordinator::UndeliverableTradeError::reason(renamed))),
            std::string::npos)
            << statuses.back();
        ash.uptime = std::max(ash.uptime, ash.hub->syncRetryAt());
        EXPECT_FALSE(ash.hub->automaticRetryDue()) << "no retry could change the refusal";
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
    }
}

// The service would name what Ash receives otherwise, and his withdrawal of the request meets a connection
// that drops: its answer never comes back, or it never reaches the service at all.
class SaveHubLostWithdrawalTest : public SaveHubRenamingServiceTest {
protected:
    // Ash sends his request and refuses the service's answer; the connection drops on the first request
    // after the reserve was answered. Where `reaches` is false, the service is as it was before it.
    void refuseWithTheWithdrawalLost(bool reaches)
    {
        renameOnTheService(25);
        ASSERT_NO_FATAL_FAILURE(prepareBoth());
        const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
        std::optional<fakeservice::FakeLedgerState> unsent;
        using Request = prylsavecoordinator::TradeRequestCoordinator::State;
        ash.hub->tradeRequests().setOnChange([&](Request state) {
            if (state != Request::requested)
                return;
            unsent = fake.ledger().held();
            fake.ledger().dropReplies(1);
        });
        EXPECT_EQ(refusal([&] { testsupport::runTask(ash.hub->confirmTrade(quote)); }),
            prylsavecoordinator::UndeliverableTradeError::Rule(renamed))
            << "Ash reads his own refusal, not the lost connection";
        ash.hub->tradeRequests().setOnChange({});
        ASSERT_TRUE(unsent) << "the withdrawal was sent";
        if (!reaches)
            fake.ledger().restore(std::move(*unsent));
    }

    // Nothing was traded and nothing is left to settle: no request open on the service, no trade, and
    // neither journal holds anything.
    void expectNothingTraded()
    {
        EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "nothing left to accept";
        EXPECT_EQ(fake.ledger().committedTrades(), 0u);
        for (HubTrader* trader : { &ash, &gary }) {
            SCOPED_TRACE(trader->player);
            EXPECT_TRUE(trader->journal().inspectActiveRecovery().empty());
        }
        EXPECT_EQ(storedSpecies(ash), (std::vector<std::int64_t> { 1, 4 }));
        EXPECT_EQ(storedSpecies(gary), (std::vector<std::int64_t> { 7, 25 }));
    }
};

// The withdrawal reached the service and only its answer was lost: Gary finds nothing to accept, and Ash's
// retry settles the withdrawal his journal kept.
TEST_F(SaveHubLostWithdrawalTest, AWithdrawalWhoseAnswerWasLostLeavesNothingToAcceptAndIsSettledOnRetry)
{
    ASSERT_NO_FATAL_FAILURE(refuseWithTheWithdrawalLost(true));
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest())) << "the request was withdrawn";
    EXPECT_FALSE(ash.journal().inspectActiveRecovery().empty()) << "the withdrawal is kept until answered";

    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
    expectNothingTraded();
}

// The withdrawal never reached the service, so the request is still open there: Ash's device does not show
// it as his open request, and its recovery sends the withdrawal again before anything else, so Gary has
// nothing left to accept.
TEST_F(SaveHubLostWithdrawalTest, AWithdrawalThatNeverReachedTheServiceIsSentAgainBeforeAnythingElse)
{
    ASSERT_NO_FATAL_FAILURE(refuseWithTheWithdrawalLost(false));
    const auto open = fake.ledger().held().requests;
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open.begin()->second["state"], "open") << "the service never had the withdrawal";

    try {
        testsupport::runTask(ash.hub->inspectTradeRequest());
        ADD_FAILURE() << "the refused request was shown again";
    } catch (const prylsavecoordinator::TradeRequestError& error) {
        EXPECT_EQ(error.errorCase(), prylsavecoordinator::TradeRequestError::Case::recoveryRequired);
    }
    EXPECT_TRUE(testsupport::runTask(ash.hub->retryTradeRecovery()));
    EXPECT_EQ(fake.ledger().held().requests.begin()->second["state"], "cancelled");
    expectNothingTraded();
}

// A Pokémon Gary's game has no name for (the world cartridge names species up to 25): the service refuses
// Ash's request at once, and Ash reads why in words.
class SaveHubUnnamedSpeciesTest : public SaveHubWorldTradeTest,
                                  public ::testing::WithParamInterface<std::uint16_t> {
protected:
    SaveHubUnnamedSpeciesTest() { ashSpecies = { GetParam(), 4 }; }
};

TEST_P(SaveHubUnnamedSpeciesTest, ASpeciesTheOtherGameHasNoNameForIsRefusedWithWords)
{
    ASSERT_NO_FATAL_FAILURE(prepareBoth());
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    const std::string words = prylsavecoordinator::UndeliverableTradeError::text(
        prylsavecoordinator::UndeliverableTradeError::GameRule::peerUnnamedSpecies);
    try {
        testsupport::runTask(ash.hub->confirmTrade(quote));
        ADD_FAILURE() << "the request went out";
    } catch (const prylsavecoordinator::UndeliverableTradeError& error) {
        EXPECT_EQ(error.what(), words);
    }
    EXPECT_TRUE(fake.ledger().held().requests.empty());
    EXPECT_FALSE(testsupport::runTask(gary.hub->inspectTradeRequest()));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Species, SaveHubUnnamedSpeciesTest, ::testing::Values(30, 64, 151, 410),
    [](const ::testing::TestParamInfo<std::uint16_t>& info) {
        return "Species" + std::to_string(info.param);
    });

// A service that holds no copy of the world cartridge has no name to give what either game would receive:
// it refuses the request, and Ash reads why in words.
TEST_F(SaveHubWorldTradeTest, AServiceWithoutAnImageOfTheGameRefusesTheRequestWithWords)
{
    fake.ledger().setCartridgeNames([](const std::string&) { return std::nullopt; });
    ASSERT_NO_FATAL_FAILURE(prepareBoth());
    const auto quote = testsupport::runTask(ash.hub->quoteTrade(gary.player, 0, 1));
    const std::string words = prylsavecoordinator::UndeliverableTradeError::text(
        prylsavecoordinator::UndeliverableTradeError::GameRule::unnamedGame);
    try {
        testsupport::runTask(ash.hub->confirmTrade(quote));
        ADD_FAILURE() << "the request went out";
    } catch (const prylsavecoordinator::UndeliverableTradeError& error) {
        EXPECT_EQ(error.what(), words);
    }
    EXPECT_TRUE(fake.ledger().held().requests.empty()) << "no request is left to accept";
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
}

} // namespace
} // namespace savehubtests
