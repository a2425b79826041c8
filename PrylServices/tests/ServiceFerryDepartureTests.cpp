#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include "FerryDepartureFixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ferrytest;

TEST_F(FerryDeparture, QuotesReviewsAndBeginsWithTheBeginJournaledAndItsReplyRecorded)
{
    auto departure = depart();
    testsupport::runTask(departure->inspect());
    EXPECT_EQ(departure->state(), State::idle);
    EXPECT_EQ(holds, 0);

    const FerryResponse quoted = quote(*departure);
    EXPECT_EQ(departure->state(), State::quoted);
    EXPECT_EQ(holds, 1);
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(queries[0].action(), FerryAction::quote);
    EXPECT_EQ(queries[0].payload(), (FerryRequest::Payload { { "destination", "johto" } }));
    EXPECT_EQ(departure->quoteReview(), (ServiceFerryQuoteReview { FerryRegion::johto, true, 0, false }));

    const FerryResponse reply = begin(*departure);
    EXPECT_EQ(departure->state(), State::destinationPending);
    ASSERT_EQ(performed.size(), 1U);
    EXPECT_EQ(performed[0].action(), FerryAction::begin);
    EXPECT_EQ(*performed[0].member("intent"), *quoted.result().member("intent"));
    EXPECT_EQ(journal->retainedQuote(), quoted);
    const auto entries = journal->entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].request, performed[0].encoded());
    EXPECT_EQ(entries[0].response, reply.encoded());
    EXPECT_TRUE(journal->hasUnresolvedJourney());

    // A departure over the same journal finds the journey and holds the source for recovery.
    auto later = depart();
    testsupport::runTask(later->inspect());
    EXPECT_EQ(later->state(), State::recoveryRequired);
    EXPECT_EQ(holds, 2);
}

TEST_F(FerryDeparture, TakesItsStateFromTheBeginReply)
{
    for (const auto& [replied, expected] : std::vector<std::pair<std::string, State>> {
             { "pending", State::destinationPending }, { "cancelled", State::cancelledNeedsRejoin } }) {
        SCOPED_TRACE(replied);
        journal = std::make_shared<FerryJournal>(folder.path() / replied, journal->scope());
        beginState = replied;
        auto departure = quotedDeparture();
        begin(*departure);
        EXPECT_EQ(departure->state(), expected);
    }
}

TEST_F(FerryDeparture, RefusesToQuoteWithoutNewTravelAndTouchesNothing)
{
    auto departure = depart();
    testsupport::runTask(departure->inspect());
    expectError<ServiceFerrySourceError>(
        [&] {
            testsupport::runTask(departure->quote(
                *prepared, FerryRegion::johto, ferryCapabilities(ServiceFerryCapabilities::Mode::recovery)));
        },
        ServiceFerrySourceError::Case::unavailable);
    EXPECT_EQ(holds, 0);
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(departure->state(), State::idle);
}

TEST_F(FerryDeparture, RefusesToQuoteBeforeTheJournalIsInspected)
{
    auto departure = depart();
    expectError<ServiceFerrySourceError>(
        [&] { quote(*departure); }, ServiceFerrySourceError::Case::unavailable);
}

TEST_F(FerryDeparture, RefusesTheRegionItIsInAfterHoldingUntilAbandoned)
{
    auto departure = depart();
    testsupport::runTask(departure->inspect());
    expectError<FerryError>([&] { quote(*departure, FerryRegion::kanto); }, FerryError::Case::scopeChanged);
    EXPECT_EQ(departure->state(), State::quoting);
    EXPECT_EQ(holds, 1);
    EXPECT_TRUE(queries.empty());

    testsupport::runTask(departure->abandonUnsent());
    EXPECT_EQ(departure->state(), State::idle);
    EXPECT_EQ(releases, 1);
}

TEST_F(FerryDeparture, RefusesAQuoteThatDoesNotMatchTheSourceOrItsRegistration)
{
    const std::vector<std::pair<std::string, std::function<void(json&, json&)>>> cases {
        { "other source revision", [](json& intent, json&) { intent["source"]["counter"] = 1; } },
        { "other region revision", [](json& intent, json&) { intent["region_revision"] = 5; } },
        { "no shared PC", [](json&, json& plan) { plan.erase("shared_pc"); } },
        { "other PC digest", [](json&, json& plan) { plan["shared_pc"]["digest"] = digestOf("other pc"); } },
        { "PC without revision", [](json&, json& plan) { plan["shared_pc"].erase("revision"); } },
    };
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        alterQuote = alter;
        auto departure = depart();
        testsupport::runTask(departure->inspect());
        expectError<FerryError>([&] { quote(*departure); }, FerryError::Case::scopeChanged);
        EXPECT_EQ(departure->state(), State::quoting);
        expectError<FerryError>([&] { departure->quoteReview(); }, FerryError::Case::conflict);
    }
}

TEST_F(FerryDeparture, RefusesASourceFromAnotherJournalScope)
{
    prepared->snapshot.owner.pathPrefix = "/other";
    auto departure = depart();
    testsupport::runTask(departure->inspect());
    expectError<FerryError>([&] { quote(*departure); }, FerryError::Case::scopeChanged);
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(departure->state(), State::idle);
}

TEST_F(FerryDeparture, RefusesToBeginASourceThatRanOnAndJournalsNothing)
{
    auto departure = quotedDeparture();
    game.state.frameSequence += 1;
    expectError<FerryError>([&] { begin(*departure); }, FerryError::Case::scopeChanged);
    EXPECT_EQ(departure->state(), State::quoted);
    EXPECT_FALSE(journal->hasUnresolvedJourney());
    EXPECT_FALSE(journal->retainedQuote().has_value());
    EXPECT_TRUE(performed.empty());
}

TEST_F(FerryDeparture, RefusesAnImageThatIsNotTheDestinationsCartridgeBeforeWriting)
{
    auto departure = depart({});
    testsupport::runTask(departure->inspect());
    quote(*departure);
    expectError<FerryError>([&] { begin(*departure); }, FerryError::Case::destinationFileRequired);
    EXPECT_EQ(departure->state(), State::quoted);
    EXPECT_FALSE(journal->retainedQuote().has_value());
    EXPECT_TRUE(performed.empty());
}

TEST_F(FerryDeparture, AFailedSendLeavesTheQuoteRetainedAndTheBeginJournaled)
{
    beginState.reset();
    auto departure = quotedDeparture();
    EXPECT_THROW(begin(*departure), FerryError);
    EXPECT_EQ(departure->state(), State::recoveryRequired);
    EXPECT_TRUE(journal->retainedQuote().has_value());
    ASSERT_EQ(performed.size(), 1U);
    EXPECT_EQ(journal->pending(), performed[0]);
    // Nothing new may start over the unresolved journey.
    expectError<FerryError>(
        [&] { testsupport::runTask(departure->abandonUnsent()); }, FerryError::Case::conflict);
    EXPECT_EQ(releases, 0);
}

TEST_F(FerryDeparture, InvalidationDuringTheSendRecordsTheReplyThenFails)
{
    QPromise<void> gate;
    gate.start();
    performGate = gate.future();
    auto departure = quotedDeparture();
    auto task = departure->begin([] { return cartridge(testCartridge); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending; }));
    departure->invalidate();
    EXPECT_EQ(departure->state(), State::recoveryRequired);
    gate.finish();
    expectError<FerryError>([&] { testsupport::runTask(std::move(task)); }, FerryError::Case::scopeChanged);
    EXPECT_EQ(departure->state(), State::recoveryRequired);
    const auto entries = journal->entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_TRUE(entries[0].response.has_value());
}

TEST_F(FerryDeparture, ASecondOperationWhileTheFirstWaitsIsBusy)
{
    beginState.reset();
    auto first = quotedDeparture();
    EXPECT_THROW(begin(*first), FerryError);

    QPromise<void> gate;
    gate.start();
    holdGate = gate.future();
    auto departure = depart();
    auto inspecting = departure->inspect();
    ASSERT_TRUE(testsupport::waitUntil([&] { return holding; }));
    expectError<ServiceFerrySourceError>(
        [&] { testsupport::runTask(departure->inspect()); }, ServiceFerrySourceError::Case::busy);
    expectError<ServiceFerrySourceError>(
        [&] { testsupport::runTask(departure->abandonUnsent()); }, ServiceFerrySourceError::Case::busy);
    gate.finish();
    testsupport::runTask(std::move(inspecting));
    EXPECT_EQ(departure->state(), State::recoveryRequired);
}

TEST_F(FerryDeparture, InvalidationInIdleStaysIdle)
{
    auto departure = depart();
    testsupport::runTask(departure->inspect());
    departure->invalidate();
    EXPECT_EQ(departure->state(), State::idle);
    // The new epoch governs the next operation.
    quote(*departure);
    EXPECT_EQ(departure->state(), State::quoted);
}

TEST_F(FerryDeparture, ReviewsTheQuotedFareBagAndFirstVisit)
{
    json returning = json(ferrySaveHead(headReceipt()));
    returning["rom"] = std::string(prylferry::rom(FerryRegion::johto));
    struct Case {
        std::string name;
        std::function<void(json&, json&)> alter;
        std::optional<ServiceFerryQuoteReview> expected;
    };
    const std::vector<Case> cases {
        { "returning", [returning](json& intent, json&) { intent["target"] = returning; },
            ServiceFerryQuoteReview { FerryRegion::johto, false, 0, false } },
        { "bag travels",
            [](json& intent, json& plan) {
                intent["policy"] = "gen3-region-locked-bag-v1";
                plan["bag"] = { { "policy", "gen3-region-locked-bag-v1" } };
            },
            ServiceFerryQuoteReview { FerryRegion::johto, true, 0, true } },
        { "bag of another policy",
            [](json& intent, json& plan) {
                intent["policy"] = "gen3-region-locked-bag-v1";
                plan["bag"] = { { "policy", "other" } };
            },
            std::nullopt },
        { "bag policy without its bag",
            [](json& intent, json&) { intent["policy"] = "gen3-region-locked-bag-v1"; }, std::nullopt },
        { "a bag without its policy",
            [](json&, json& plan) {
                plan["bag"] = { { "policy", "gen3-region-locked-bag-v1" } };
            },
            std::nullopt },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        alterQuote = entry.alter;
        auto departure = quotedDeparture();
        if (entry.expected)
            EXPECT_EQ(departure->quoteReview(), *entry.expected);
        else
            expectError<FerryError>([&] { departure->quoteReview(); }, FerryError::Case::invalidResponse);
    }
    EXPECT_THROW(ServiceFerryQuoteReview::make(prepared->registration), FerryError);
}

} // namespace
