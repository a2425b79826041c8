#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include "FerrySourceDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ferrytest;
using nlohmann::json;
using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryJournal;
using prylferry::FerryRegion;
using prylservices::ServiceFerryCapabilities;
using prylservices::ferry::ServiceFerryDeparture;
using prylservices::ferry::ServiceFerryDeparturePorts;
using prylservices::ferry::ServiceFerryPreparedSource;
using prylservices::ferry::ServiceFerryQuoteReview;
using prylservices::ferry::ServiceFerrySourceError;
using prylservices::ferry::ServiceFerrySourcePreparation;
using State = prylservices::ferry::ServiceFerryDepartureState;

// The test's stand-in for the destination's cartridge: no test has the real one, so the begin is made
// for this image alone, exactly as the real maker makes it for the real cartridge.
const std::vector<std::uint8_t> testCartridge(512 * 1024, 0x5a);

FerryRequest beginForTestCartridge(std::string account, std::string profile, const FerryValue& intent,
    std::string operation, std::span<const std::uint8_t> image)
{
    if (!std::equal(image.begin(), image.end(), testCartridge.begin(), testCartridge.end()))
        throw FerryError(FerryError::Case::destinationFileRequired);
    const auto destination = prylferry::ferryRegion(*intent.member("destination")->string());
    const json body { { "schema", 1 }, { "account", account }, { "profile", profile },
        { "nonce", platform::freshIdentifier() }, { "action", "begin" }, { "operation", operation },
        { "intent", json(intent) }, { "destination_rom", std::string(prylferry::rom(*destination)) } };
    return FerryRequest::recovered(prylferry::FerryCodec::encode(body));
}

// A departing source game, its journal, and the ferry service answering quotes and begins in memory.
class FerryDeparture : public ::testing::Test {
protected:
    FerryDeparture()
    {
        prepared.emplace(testsupport::runTask(
            ServiceFerrySourcePreparation::create(game.ports())->prepare(ferryCapabilities())));
    }

    ServiceFerryDeparturePorts ports()
    {
        return {
            .snapshot = game.ports().snapshot,
            .hold = [this]() -> QCoro::Task<> {
                ++holds;
                if (holdGate) {
                    holding = true;
                    co_await *holdGate;
                }
            },
            .releaseUnsent = [this]() -> QCoro::Task<> {
                ++releases;
                co_return;
            },
            .query = [this](FerryRequest request) -> QCoro::Task<FerryResponse> {
                queries.push_back(request);
                co_return quoteReply(request);
            },
            .perform = [this](FerryRequest request, std::shared_ptr<FerryJournal> used,
                           ServiceFerryDeparturePorts::Image image) -> QCoro::Task<FerryResponse> {
                performed.push_back(request);
                EXPECT_EQ(used, journal);
                EXPECT_EQ(image, testCartridge);
                used->prepare(request);
                if (performGate) {
                    sending = true;
                    co_await *performGate;
                }
                if (!beginState)
                    throw FerryError(FerryError::Case::io);
                FerryResponse reply = beginReply(request);
                used->accept(reply);
                co_return reply;
            },
        };
    }

    FerryResponse quoteReply(const FerryRequest& request)
    {
        const ServiceFerrySourceSnapshot& source = prepared->snapshot;
        json intent { { "profile", request.profile() }, { "source_region", "kanto" },
            { "destination", json(*request.member("destination")) },
            { "region_revision", source.owner.regionRevision },
            { "source", json(ferrySaveHead(source.head)) }, { "target", nullptr }, { "policy", "standard" } };
        json plan { { "fare", 0 }, { "shared_pc", { { "revision", 3 }, { "digest", digestOf("pc") } } } };
        alterQuote(intent, plan);
        const std::string digest = prylferry::FerryCodec::intentDigest(FerryValue::fromJson(intent));
        return replyTo(request, { { "intent", intent }, { "intent_digest", digest }, { "plan", plan } });
    }

    FerryResponse beginReply(const FerryRequest& request) const
    {
        if (*beginState == "cancelled")
            return replyTo(request,
                { { "kind", "cancel" }, { "state", "cancelled" },
                    { "operation", platform::freshIdentifier() },
                    { "target_operation", *request.operation() }, { "transfer", nullptr } });
        return replyTo(request,
            { { "kind", "begin" }, { "operation", *request.operation() },
                { "transfer", std::string(32, 'e') }, { "state", "pending" },
                { "phase", "awaiting_initialization" } });
    }

    std::shared_ptr<ServiceFerryDeparture> depart(
        ServiceFerryDeparture::MakeBegin makeBegin = beginForTestCartridge)
    {
        return ServiceFerryDeparture::create(journal, ports(), std::move(makeBegin));
    }

    FerryResponse quote(ServiceFerryDeparture& departure, FerryRegion destination = FerryRegion::johto)
    {
        return testsupport::runTask(departure.quote(*prepared, destination, ferryCapabilities()));
    }

    static QCoro::Task<std::vector<std::uint8_t>> cartridge(std::vector<std::uint8_t> image)
    {
        co_return image;
    }

    FerryResponse begin(ServiceFerryDeparture& departure, std::vector<std::uint8_t> image = testCartridge)
    {
        return testsupport::runTask(departure.begin([image] { return cartridge(image); }));
    }

    // A departure inspected, quoted and ready to begin.
    std::shared_ptr<ServiceFerryDeparture> quotedDeparture()
    {
        auto departure = depart();
        testsupport::runTask(departure->inspect());
        quote(*departure);
        return departure;
    }

    template <typename Error, typename Case>
    static void expectError(const std::function<void()>& work, Case expected)
    {
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.errorCase(), expected) << error.what();
        }
    }

    testsupport::TemporaryFolder folder;
    std::shared_ptr<FerryJournal> journal = std::make_shared<FerryJournal>(folder.path(),
        prylferry::FerryJournalScope::make("https://ferry.example", "/api", "login-account", "character-7"));
    SourceGame game;
    std::optional<ServiceFerryPreparedSource> prepared;
    std::function<void(json& intent, json& plan)> alterQuote = [](json&, json&) {};
    // The state of the begin's reply; none makes the send fail.
    std::optional<std::string> beginState = "pending";
    std::optional<QFuture<void>> holdGate;
    std::optional<QFuture<void>> performGate;
    bool holding = false;
    bool sending = false;
    int holds = 0;
    int releases = 0;
    std::vector<FerryRequest> queries;
    std::vector<FerryRequest> performed;
};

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
