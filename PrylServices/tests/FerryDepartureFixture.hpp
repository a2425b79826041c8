/*
 * Plays a ferry departure in memory: the source game is prepared first, then quotes, begins,
 * cancels and status requests go through ports whose replies are built here. The journal lives in
 * a temporary folder and is shared by the departure and the ports, so a begin or cancel reply is
 * accepted there before the departure sees it. Hooks alter the quote and status replies, gates
 * suspend a hold or a send halfway, and counters and request lists record what the departure asked
 * for. The usual order is inspect, quote, begin.
 */
#pragma once

#include "FerrySourceDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ferrytest {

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

inline FerryRequest beginForTestCartridge(std::string account, std::string profile, const FerryValue& intent,
    std::string operation, std::span<const std::uint8_t> image)
{
    // The four-iterator form compares lengths too, so an empty or shortened image is refused as
    // well as one with a changed byte.
    if (!std::equal(image.begin(), image.end(), testCartridge.begin(), testCartridge.end()))
        throw FerryError(FerryError::Case::destinationFileRequired);
    const auto destination = prylferry::ferryRegion(*intent.member("destination")->string());
    // The nonce is new on each call while the operation is the caller's, so two begins made for
    // one operation still differ.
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
        // Runs before the test body, so hooks a test sets on `game` come too late for this
        // preparation, and the game's call counters may already be above zero.
        prepared.emplace(testsupport::runTask(
            ServiceFerrySourcePreparation::create(game.ports())->prepare(ferryCapabilities())));
    }

    // The closures hold pointers to this fixture and its game, so a departure made from them must
    // not be run after the fixture is gone.
    ServiceFerryDeparturePorts ports()
    {
        return {
            .snapshot = game.ports().snapshot,
            .hold = [this]() -> QCoro::Task<> {
                // Counted before the gate, so a test can see the hold was asked for while it is
                // still suspended.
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
                // Anything but a status request is answered as a quote.
                co_return request.action() == FerryAction::status ? statusReply(request)
                                                                  : quoteReply(request);
            },
            .perform = [this](FerryRequest request, std::shared_ptr<FerryJournal> used,
                           ServiceFerryDeparturePorts::Image image) -> QCoro::Task<FerryResponse> {
                performed.push_back(request);
                EXPECT_EQ(used, journal);
                const bool beginning = request.action() == FerryAction::begin;
                // Only a begin carries the cartridge image; any other durable request must come
                // without one.
                EXPECT_EQ(image, beginning ? ServiceFerryDeparturePorts::Image(testCartridge) : std::nullopt);
                // Journaling comes before the gate and the possible failure, so a suspended or
                // failed send leaves its request in the journal, as an interrupted one would.
                used->prepare(request);
                if (performGate) {
                    sending = true;
                    co_await *performGate;
                }
                // Read after the gate, so a test can decide the outcome while the send is waiting.
                // It applies to cancels as well as begins.
                if (!beginState)
                    throw FerryError(FerryError::Case::io);
                FerryResponse reply = beginning ? beginReply(request) : cancelReply(request);
                used->accept(reply);
                co_return reply;
            },
        };
    }

    FerryResponse quoteReply(const FerryRequest& request)
    {
        // The revision and head come from the prepared snapshot, not from the game's current
        // state, so moving the game after preparation does not change what is quoted.
        const ServiceFerrySourceSnapshot& source = prepared->snapshot;
        json intent { { "profile", request.profile() }, { "source_region", "kanto" },
            { "destination", json(*request.member("destination")) },
            { "region_revision", source.owner.regionRevision },
            { "source", json(ferrySaveHead(source.head)) }, { "target", nullptr }, { "policy", "standard" } };
        json plan { { "fare", 0 }, { "shared_pc", { { "revision", 3 }, { "digest", digestOf("pc") } } } };
        // The hook must run before the digest is taken: an altered intent then still matches its
        // digest, and a test reaches the check on the altered field itself. The plan is not part
        // of the digest.
        alterQuote(intent, plan);
        const std::string digest = prylferry::FerryCodec::intentDigest(FerryValue::fromJson(intent));
        return replyTo(request, { { "intent", intent }, { "intent_digest", digest }, { "plan", plan } });
    }

    FerryResponse beginReply(const FerryRequest& request) const
    {
        // A begin can be answered by a cancel: the reply then has an operation of its own, names
        // the begin as its target and has no transfer. Any other value of `beginState` gives the
        // pending reply.
        if (*beginState == "cancelled")
            return replyTo(request,
                { { "kind", "cancel" }, { "state", "cancelled" },
                    { "operation", platform::freshIdentifier() },
                    { "target_operation", *request.operation() }, { "transfer", nullptr } });
        return replyTo(request,
            { { "kind", "begin" }, { "operation", *request.operation() }, { "transfer", transfer },
                { "state", "pending" }, { "phase", "awaiting_initialization" } });
    }

    static FerryResponse cancelReply(const FerryRequest& request)
    {
        return replyTo(request,
            { { "kind", "cancel" }, { "state", "cancelled" }, { "operation", *request.operation() },
                { "target_operation", json(*request.member("target_operation")) },
                { "transfer", transfer } });
    }

    // The journey's progress as the service reports it, from the intent of the quote it began with.
    FerryResponse statusReply(const FerryRequest& request)
    {
        // Needs a quote retained in the journal, since the request alone does not supply the
        // regions and revision.
        const FerryResponse quoted = journal->retainedQuote().value();
        const FerryValue& intent = *quoted.result().member("intent");
        json result { { "transfer", transfer }, { "state", "pending" },
            { "source_region", json(*intent.member("source_region")) },
            { "destination", json(*intent.member("destination")) },
            { "region_revision", json(*intent.member("region_revision")) },
            { "phase", "awaiting_initialization" }, { "fare", 0 }, { "arrival_available", false } };
        // Runs last, so a test can override any field set above.
        alterStatus(result);
        return replyTo(request, result);
    }

    std::shared_ptr<ServiceFerryDeparture> depart(
        ServiceFerryDeparture::MakeBegin makeBegin = beginForTestCartridge)
    {
        // Each call makes a new departure over the same journal, so a second one starts from what
        // the first left there.
        return ServiceFerryDeparture::create(journal, ports(), std::move(makeBegin));
    }

    FerryResponse quote(ServiceFerryDeparture& departure, FerryRegion destination = FerryRegion::johto)
    {
        return testsupport::runTask(departure.quote(*prepared, destination, ferryCapabilities()));
    }

    // The image is a by-value parameter so that the coroutine owns its bytes; a coroutine lambda
    // reading its captures would depend on the lambda outliving it.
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
        // An error of another type is not caught here and reaches the test framework; a missing
        // error or wrong case is recorded and the test goes on.
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.errorCase(), expected) << error.what();
        }
    }

    // Declared before the journal, which is built from its path; members are destroyed in reverse,
    // so the folder goes after the fixture's own hold on the journal.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<FerryJournal> journal = std::make_shared<FerryJournal>(folder.path(),
        prylferry::FerryJournalScope::make("https://ferry.example", "/api", "login-account", "character-7"));
    SourceGame game;
    std::optional<ServiceFerryPreparedSource> prepared;
    static inline const std::string transfer = std::string(32, 'e');
    std::function<void(json& status)> alterStatus = [](json&) {};
    std::function<void(json& intent, json& plan)> alterQuote = [](json&, json&) {};
    // The state of the begin's reply; none makes every durable send fail after journaling.
    std::optional<std::string> beginState = "pending";
    // An unset gate lets the step run straight through. The matching flags below turn true when a
    // step starts waiting and are not reset afterwards.
    std::optional<QFuture<void>> holdGate;
    std::optional<QFuture<void>> performGate;
    bool holding = false;
    bool sending = false;
    int holds = 0;
    int releases = 0;
    std::vector<FerryRequest> queries;
    // Includes requests whose send then failed.
    std::vector<FerryRequest> performed;
};

} // namespace ferrytest
