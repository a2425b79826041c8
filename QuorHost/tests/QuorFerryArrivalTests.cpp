// The arrival of a journey begun on the service fake from Kanto to Johto, as far as it goes without the
// destination's commercial cartridge: what it reads from the journal, what it asks the service and where it
// stops.

#include "QuorHost/ferry/QuorFerryArrival.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"
#include "tests/service/tests/ProfileClientFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using fakeservice::answerDeadline;
using prylferry::FerryAction;
using prylferry::FerryError;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylservices::ferry::ServiceFerrySourceError;
using testsupport::runTask;
using Bytes = std::vector<std::uint8_t>;

// Drives the arrival's resume() from journal and service states that the tests arrange, then
// checks which requests the fake received, which cartridges were read and what is still pending.
// The access, journal and arrival belong to one character, and travel() replaces them together so
// that a test can start another journey. begun() and journaledBegin() prepare the departure, with
// or without its reply, and change() and cancelOf() build the requests that follow. failureOf()
// gives the case of the expected error type, or nothing after a reply; an exception of another
// type passes through and fails the test.
template <typename Error> std::optional<typename Error::Case> failureOf(QCoro::Task<FerryResponse> task)
{
    try {
        runTask(std::move(task), answerDeadline);
    } catch (const Error& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

class FerryArrivalTest : public fakeservice::ProfileClientEndToEndTest {
protected:
    // travel() comes last because it needs the client and the login.
    void SetUp() override
    {
        profiles = signedIn("ash_acct");
        login = *profiles->session();
        fake.setFerryMode("recovery");
        travel();
    }

    // A new character of the account, with its access, journal and arrival.
    void travel()
    {
        // The counter goes up before it is used, so the characters are named ash1, ash2 and so on,
        // and a test that travels several times doesn't create the same name twice.
        character = create(*profiles, "ash" + std::to_string(++travellers));
        access = std::make_shared<QuorFerryAccountAccess>(
            fake.serverProfile(), login, character, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
        // The folder is named after the character's id, which keeps the journal of one traveller
        // apart from the next one's.
        journal = std::make_shared<prylferry::FerryJournal>(folder.path() / character.id,
            prylferry::FerryJournalScope::make(fake.serverProfile().origin,
                fakeservice::FakeProfileService::pathPrefix, login.account, character.id));
        arrival = std::make_unique<QuorFerryArrival>(
            access, journal,
            [this](prylferry::FerryRegion region) -> QCoro::Task<Bytes> {
                // Recorded before the bytes are returned, so the list shows the attempt even when
                // the arrival then rejects the cartridge.
                cartridgesRead.push_back(region);
                // A cartridge of another revision than the region's own.
                co_return Bytes(4096, 0xA5);
            },
            [this] { return held; });
    }

    FerryRequest make(FerryAction action, FerryValue::Object payload) const
    {
        return FerryRequest::make(login.account, character.id, action, std::move(payload));
    }

    // The departure's begin of a quoted journey, journaled, as the client would send it: no test has the
    // destination's cartridge, which the client requires.
    FerryRequest journaledBegin()
    {
        const FerryResponse quote = runTask(
            access->queryDeparture(make(FerryAction::quote, { { "destination", "johto" } })), answerDeadline);
        journal->retainQuote(quote);
        // Put together field by field with the region's own ROM value, and turned into a request
        // from its encoded bytes, since FerryRequest::begin would want the cartridge itself. The
        // intent is the one the quote returned.
        const FerryRequest begin = FerryRequest::recovered(prylferry::FerryCodec::encode(
            FerryValue(FerryValue::Object { { "schema", 1 }, { "account", login.account },
                { "profile", character.id }, { "nonce", platform::freshIdentifier() }, { "action", "begin" },
                { "operation", platform::freshIdentifier() }, { "intent", *quote.result().member("intent") },
                { "destination_rom", std::string(prylferry::rom(prylferry::FerryRegion::johto)) } })));
        // Leaves the begin pending: journaled, with no reply recorded yet.
        journal->prepare(begin);
        return begin;
    }

    // The departure's side as it leaves the journal: the begin sent and its reply recorded.
    FerryRequest begun()
    {
        const FerryRequest begin = journaledBegin();
        // Posts directly to the fake, past the access, and records the reply by hand, which
        // settles the begin. If the service gives no reply, value() throws and the test ends here.
        journal->accept(FerryResponse(postFerry(begin.encoded(), login.token).value(), begin));
        return begin;
    }

    // The cancel has an operation of its own and names the begin twice over, by its operation and
    // by the digest of its intent.
    FerryRequest cancelOf(const FerryRequest& begin) const
    {
        return make(FerryAction::cancel,
            { { "operation", platform::freshIdentifier() }, { "target_operation", *begin.operation() },
                { "intent_digest", prylferry::FerryCodec::intentDigest(*begin.member("intent")) } });
    }

    // The "stage" or "arrive" of the journey `transfer`, carrying `image`.
    FerryRequest change(FerryAction action, const std::string& transfer, const Bytes& image,
        FerryValue initialization = nullptr) const
    {
        FerryValue::Object payload { { "transfer", transfer }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(image) } };
        // The two actions share the other fields and differ in this one. A stage with the default
        // null has no base digest, as for a first save, while an arrive puts the staged save's
        // operation and digest here.
        payload.emplace(
            action == FerryAction::stage ? "base_digest" : "initialization", std::move(initialization));
        return make(action, std::move(payload));
    }

    // Asks the service with a status request, which received("status") counts too. A test that
    // compares status counts has to take its starting value after this call.
    std::string transferOf(const FerryRequest& begin)
    {
        return *runTask(access->queryArrival(make(FerryAction::status,
                            { { "selector", FerryValue::Object { { "operation", *begin.operation() } } } })),
            answerDeadline)
                    .transfer();
    }

    // The ferry requests of `action` the service received.
    std::size_t received(std::string_view action) const
    {
        // Searches the encoded body as text, so it relies on the encoding having no space after
        // the colon. The closing quote keeps an action from matching a longer name that starts the
        // same way. The count covers all travellers of the test.
        const std::string named = "\"action\":\"" + std::string(action) + "\"";
        return std::size_t(std::ranges::count_if(fake.requests(), [&](const auto& request) {
            return request.path.ends_with("/v2/ferry") && request.body.find(named) != std::string::npos;
        }));
    }

    std::shared_ptr<prylservices::ServiceProfileClient> profiles;
    prylservices::ServiceLoginSession login;
    int travellers = 0;
    prylservices::ServiceGameProfile character;
    std::shared_ptr<QuorFerryAccountAccess> access;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<prylferry::FerryJournal> journal;
    std::unique_ptr<QuorFerryArrival> arrival;
    // Not cleared by travel(), so it lists the reads of the whole test in order.
    std::vector<prylferry::FerryRegion> cartridgesRead;
    // Read by the arrival's last callback whenever it asks, so a test can let go of the arrival
    // after building it.
    bool held = true;
};

TEST_F(FerryArrivalTest, AJourneyTheServiceCancelledIsReturnedAsItIsWithoutTouchingTheDestination)
{
    const FerryRequest begin = begun();
    // The cancel goes straight to the service and the journal still knows only the begin, so the
    // arrival can learn of the end from the status reply alone.
    ASSERT_TRUE(postFerry(cancelOf(begin).encoded(), login.token));

    const FerryResponse ended = runTask(arrival->resume(), answerDeadline);
    EXPECT_EQ(ended.state(), "cancelled");
    EXPECT_EQ(ended.request().action(), FerryAction::status);
    EXPECT_TRUE(cartridgesRead.empty());
    EXPECT_EQ(arrival->native(), nullptr);
    EXPECT_FALSE(arrival->running());
}

TEST_F(FerryArrivalTest, AFirstVisitIsCheckedWithTheServiceThenNeedsTheDestinationsOwnCartridge)
{
    begun();
    // The fixture's cartridge is 4096 equal bytes and not Johto's game, so this is as far as a
    // first visit can get.
    EXPECT_EQ(failureOf<FerryError>(arrival->resume()), FerryError::Case::destinationFileRequired);
    EXPECT_EQ(cartridgesRead, std::vector { prylferry::FerryRegion::johto });
    // begun() sends a quote and a begin but no status, so the one counted here comes from
    // resume().
    EXPECT_EQ(received("status"), 1u);
    EXPECT_EQ(received("context"), 1u);
    EXPECT_EQ(received("stage") + received("arrive"), 0u);
    EXPECT_EQ(journal->entries().size(), 1u) << "only the begin is journaled";
    EXPECT_EQ(arrival->native(), nullptr);

    // Nothing was kept: the next attempt asks the service again.
    EXPECT_EQ(failureOf<FerryError>(arrival->resume()), FerryError::Case::destinationFileRequired);
    EXPECT_EQ(received("status"), 2u);
}

TEST_F(FerryArrivalTest, ABeginWhoseReplyWasLostIsResolvedWithTheStatus)
{
    const FerryRequest begin = journaledBegin();
    ASSERT_TRUE(postFerry(begin.encoded(), login.token)) << "the reply is never recorded";
    // Makes sure of the starting point: the service has the begin, while the journal still waits
    // for its reply.
    ASSERT_EQ(journal->pending(), begin);

    EXPECT_EQ(failureOf<FerryError>(arrival->resume()), FerryError::Case::destinationFileRequired);
    // Settled even though resume() failed, so the status reply is recorded before the cartridge is
    // needed.
    EXPECT_FALSE(journal->pending()) << "the begin is settled by the status reply";
}

TEST_F(FerryArrivalTest, AnArriveWhoseReplyWasLostIsSentAgainAndEndsTheCallWithoutAStatus)
{
    const std::string transfer = transferOf(begun());
    const Bytes fresh(131072, 0x11);
    // This stage goes through the access and gets its reply, so nothing is pending when the arrive
    // is journaled.
    const FerryResponse staged = runTask(
        access->performArrival(change(FerryAction::stage, transfer, fresh), journal), answerDeadline);
    // Ties the arrive to the stage by the operation the service returned and the digest of the
    // staged image.
    const FerryValue initialization
        = FerryValue::Object { { "operation", *staged.result().member("operation") },
              { "digest", prylferry::FerryCodec::digest(fresh) } };
    const FerryRequest arrive = change(FerryAction::arrive, transfer, Bytes(131072, 0x22), initialization);
    // Journaled here but not sent, so the single arrive counted below is the one resume() sends.
    journal->prepare(arrive);
    // Already 1 because of transferOf(), hence the comparison with this value and not with zero.
    const std::size_t statuses = received("status");

    const FerryResponse arrived = runTask(arrival->resume(), answerDeadline);
    EXPECT_EQ(arrived.request(), arrive) << "the journaled bytes, sent again";
    EXPECT_EQ(arrived.state(), "arrived");
    EXPECT_EQ(received("status"), statuses);
    EXPECT_EQ(received("arrive"), 1u);
    EXPECT_FALSE(journal->pending()) << "the reply is recorded";

    // The journey is over: the next call learns it from the service and returns that.
    const FerryResponse ended = runTask(arrival->resume(), answerDeadline);
    EXPECT_EQ(ended.request().action(), FerryAction::status);
    EXPECT_EQ(ended.state(), "arrived");
    // Still one: with its reply recorded, the arrive is not sent a second time.
    EXPECT_EQ(received("arrive"), 1u);
    EXPECT_TRUE(cartridgesRead.empty());
}

TEST_F(FerryArrivalTest, AStageWhoseReplyWasLostIsSentAgainBeforeTheJourneyGoesOn)
{
    const std::string transfer = transferOf(begun());
    // Journaled without being sent, as above. The null base digest marks it as the journey's first
    // stage.
    journal->prepare(change(FerryAction::stage, transfer, Bytes(131072, 0x11)));

    // Sending the stage again doesn't end the call, as an arrive does: resume() carries on to the
    // cartridge and stops there.
    EXPECT_EQ(failureOf<FerryError>(arrival->resume()), FerryError::Case::destinationFileRequired);
    EXPECT_EQ(received("stage"), 1u);
    EXPECT_FALSE(journal->pending()) << "the stage's reply is recorded";
    EXPECT_EQ(received("context"), 1u) << "the journey went on past the stage";
}

TEST_F(FerryArrivalTest, WhatTheJournalOrTheServiceDoesNotAllowStopsBeforeTheStatusIsAsked)
{
    // Each row sets exactly one of the two errors, and the loop uses that to choose the exception
    // type to catch.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::optional<FerryError::Case> ferryError;
        std::optional<ServiceFerrySourceError::Case> sourceError;
    } cases[] = {
        { "no journey journaled", [] {}, FerryError::Case::conflict, {} },
        { "a cancel waits for its reply",
            [this] {
                const FerryRequest begin = begun();
                journal->prepare(cancelOf(begin));
            },
            FerryError::Case::conflict, {} },
        { "the ferry is off",
            [this] {
                begun();
                fake.setFerryMode("off");
            },
            {}, ServiceFerrySourceError::Case::unavailable },
        { "the owner let go",
            [this] {
                begun();
                held = false;
            },
            FerryError::Case::scopeChanged, {} },
    };
    for (const auto& one : cases) {
        // A new character with an empty journal for each row; arrange then acts on this one,
        // because the lambdas reach the members through this.
        travel();
        one.arrange();
        // Taken after arrange, so that only what resume() asks is compared.
        const std::size_t statuses = received("status");
        if (one.ferryError)
            EXPECT_EQ(failureOf<FerryError>(arrival->resume()), one.ferryError) << one.name;
        else
            EXPECT_EQ(failureOf<ServiceFerrySourceError>(arrival->resume()), one.sourceError) << one.name;
        EXPECT_EQ(received("status"), statuses) << one.name;
        EXPECT_FALSE(arrival->running()) << one.name;
        // travel() resets neither the flag nor the fake's mode. With the ferry left off, the next
        // row's quote and begin could not go through.
        held = true;
        fake.setFerryMode("recovery");
    }
}

TEST_F(FerryArrivalTest, ASecondResumeWhileTheFirstWaitsIsRefusedAndLeavesTheFirstRunning)
{
    const FerryRequest begin = begun();
    // Cancelled so that the first call can finish with a reply, without a cartridge.
    ASSERT_TRUE(postFerry(cancelOf(begin).encoded(), login.token));

    // The task starts at the call and waits for the service, so the arrival is already running
    // before runTask() is reached.
    auto first = arrival->resume();
    EXPECT_TRUE(arrival->running());
    // The refusal must not clear the running state or disturb the waiting call, which still
    // returns its own reply below.
    EXPECT_EQ(failureOf<ServiceFerrySourceError>(arrival->resume()), ServiceFerrySourceError::Case::busy);
    EXPECT_EQ(runTask(std::move(first), answerDeadline).state(), "cancelled");
    EXPECT_FALSE(arrival->running());
}

} // namespace
} // namespace quorhost::testing
