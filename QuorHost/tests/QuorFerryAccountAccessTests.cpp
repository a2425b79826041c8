// The ferry access of a character signed in on the service fake: which action each operation lets out,
// which go through the journal, and how a retired or no longer current access refuses.

#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"
#include "tests/service/tests/ProfileClientFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using fakeservice::answerDeadline;
using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylservices::ServiceProfileError;
using prylservices::ferry::ServiceFerrySourceError;
using testsupport::runTask;

// Sends ferry requests through accesses built for one signed-in character and judges each call by
// three things: how it ended, how many ferry requests the service fake recorded, and what the
// journal holds afterwards. A Door value picks the access operation that call() runs, and call()
// folds the reply or exception into an Outcome, so that a table of cases can compare them. The
// access, the journal's scope and the requests take their owner from the fixture's login and
// character, unless a test passes another. Request counts add up over a test, so most checks
// compare with a count taken just before.
enum class Door { registration, departureQuery, departurePerform, arrivalQuery, arrivalPerform };

// How one call ended: "sent" with a reply, the access's refusal, or the client's or journal's error.
enum class Outcome { replied, ownerChanged, otherError };

class FerryAccountAccessTest : public fakeservice::ProfileClientEndToEndTest {
protected:
    // The session exists only after the sign-in and is needed before the character can be used in
    // a request. The ferry mode is set here because the capabilities, and with them the tests
    // below, depend on what the fake reports.
    void SetUp() override
    {
        auto profiles = signedIn("ash_acct");
        login = *profiles->session();
        character = create(*profiles, "ash");
        fake.setFerryMode("recovery");
    }

    // Reads login and character at the time of the call, so a test can change the character first
    // and build an access for the changed one. Without arguments the access counts as current for
    // good and talks to the fake's own server profile.
    std::shared_ptr<QuorFerryAccountAccess> make(
        std::function<bool()> current = [] { return true; },
        std::optional<prylservices::ServiceProfile> server = {})
    {
        return std::make_shared<QuorFerryAccountAccess>(
            server.value_or(fake.serverProfile()), login, character, std::move(current),
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
    }

    // Returns a new journal object over the same directory at each call. What it holds therefore
    // comes from the directory, and a test that wants an empty journal has to remove that
    // directory first.
    std::shared_ptr<prylferry::FerryJournal> journal()
    {
        return std::make_shared<prylferry::FerryJournal>(folder.path() / "journal",
            prylferry::FerryJournalScope::make(
                fake.serverProfile().origin, "/quor", login.account, character.id));
    }

    // Builds a request with the payload fields its action needs. The identifiers are made up, 32
    // equal letters or 64 for the digest, and name no journey the fake has begun. The requests are
    // thus good for checking what the access lets out, not for a successful journey.
    FerryRequest request(FerryAction action, const std::string& account, const std::string& profile) const
    {
        const std::string transfer(32, 'f');
        const std::string image = prylcore::base64Encoded(std::vector<std::uint8_t>(131072, 0xFF));
        FerryRequest::Payload payload;
        switch (action) {
        case FerryAction::quote:
            payload = { { "destination", "johto" } };
            break;
        case FerryAction::status:
            payload = { { "selector", FerryValue::Object { { "operation", std::string(32, 'a') } } } };
            break;
        case FerryAction::context:
            payload = { { "transfer", transfer } };
            break;
        case FerryAction::cancel:
            payload = { { "operation", std::string(32, 'b') }, { "target_operation", std::string(32, 'a') },
                { "intent_digest", std::string(64, 'd') } };
            break;
        case FerryAction::arrive:
            payload = { { "transfer", transfer }, { "operation", std::string(32, 'c') }, { "image", image },
                { "initialization", nullptr } };
            break;
        // ADD_FAILURE doesn't leave the function: the test is marked as failed and the request is
        // still made, with an empty payload.
        default:
            ADD_FAILURE() << "no request of this action in the test";
        }
        return FerryRequest::make(account, profile, action, std::move(payload));
    }

    FerryRequest request(FerryAction action) const { return request(action, login.account, character.id); }

    // The journal in held is used by the two perform operations alone; the queries and the
    // registration take none. The source error has to be caught before std::exception, or a
    // refusal by the access could not be told from a failure of the client or the journal.
    Outcome call(QuorFerryAccountAccess& access, Door door, FerryRequest sent,
        const std::shared_ptr<prylferry::FerryJournal>& held)
    {
        try {
            switch (door) {
            case Door::registration:
                runTask(access.registerRequest(sent), answerDeadline);
                break;
            case Door::departureQuery:
                runTask(access.queryDeparture(sent), answerDeadline);
                break;
            case Door::departurePerform:
                runTask(access.performDeparture(sent, held, std::nullopt), answerDeadline);
                break;
            case Door::arrivalQuery:
                runTask(access.queryArrival(sent), answerDeadline);
                break;
            case Door::arrivalPerform:
                runTask(access.performArrival(sent, held), answerDeadline);
                break;
            }
            return Outcome::replied;
        } catch (const ServiceFerrySourceError& error) {
            return error.errorCase() == ServiceFerrySourceError::Case::ownerChanged ? Outcome::ownerChanged
                                                                                    : Outcome::otherError;
        } catch (const std::exception&) {
            return Outcome::otherError;
        }
    }

    // Matches the end of the path, so a server path prefix makes no difference, and leaves out the
    // sign-in and profile requests of SetUp.
    std::size_t ferryRequests() const
    {
        return std::size_t(std::ranges::count_if(
            fake.requests(), [](const auto& recorded) { return recorded.path.ends_with("/v2/ferry"); }));
    }

    prylservices::ServiceLoginSession login;
    prylservices::ServiceGameProfile character;
    testsupport::TemporaryFolder folder;
};

TEST_F(FerryAccountAccessTest, EachOperationLetsOutOnlyItsOwnActionsAndJournalsOnlyTheDurableOnes)
{
    // The first six rows are let out and the other nine refused. Status passes through both
    // queries, while quote belongs to the departure's query and context to the arrival's.
    const struct {
        Door door;
        FerryAction action;
        bool admitted;
    } cases[] = {
        { Door::departureQuery, FerryAction::status, true },
        { Door::departureQuery, FerryAction::quote, true },
        { Door::arrivalQuery, FerryAction::status, true },
        { Door::arrivalQuery, FerryAction::context, true },
        { Door::departurePerform, FerryAction::cancel, true },
        { Door::arrivalPerform, FerryAction::arrive, true },
        { Door::registration, FerryAction::status, false },
        { Door::departureQuery, FerryAction::cancel, false },
        { Door::departureQuery, FerryAction::context, false },
        { Door::arrivalQuery, FerryAction::arrive, false },
        { Door::arrivalQuery, FerryAction::quote, false },
        { Door::departurePerform, FerryAction::quote, false },
        { Door::departurePerform, FerryAction::arrive, false },
        { Door::arrivalPerform, FerryAction::cancel, false },
        { Door::arrivalPerform, FerryAction::status, false },
    };
    const auto access = make();
    for (const auto& one : cases) {
        const auto held = journal();
        const FerryRequest sent = request(one.action);
        const std::size_t before = ferryRequests();
        const Outcome outcome = call(*access, one.door, sent, held);
        const std::string label = std::to_string(int(one.door)) + " " + std::string(rawValue(one.action));
        // A refusal has to come before both the sending and the journaling: the request count
        // stays as it was and the journal stays empty.
        if (!one.admitted) {
            EXPECT_EQ(outcome, Outcome::ownerChanged) << label;
            EXPECT_EQ(ferryRequests(), before) << label;
            EXPECT_TRUE(held->entries().empty()) << label;
            continue;
        }
        // The outcome is only required not to be a refusal, since the service may well answer the
        // made-up identifiers with an error. The count going up by one shows that the request got
        // out.
        EXPECT_NE(outcome, Outcome::ownerChanged) << label;
        EXPECT_EQ(ferryRequests(), before + 1) << label;
        const bool durable = one.door == Door::departurePerform || one.door == Door::arrivalPerform;
        // An assertion that ends the test, because the next check reads the first entry. The entry
        // must hold the very bytes of the encoded request.
        ASSERT_EQ(held->entries().size(), durable ? 1u : 0u) << label;
        if (durable)
            EXPECT_EQ(held->entries()[0].request, sent.encoded()) << label;
        // Clears the directory so that the next row's journal starts empty; otherwise the cancel's
        // entry would still be there when the arrive is counted.
        std::filesystem::remove_all(folder.path() / "journal");
    }
}

TEST_F(FerryAccountAccessTest, ARequestOfAnotherAccountOrCharacterNeverReachesTheService)
{
    const auto access = make();
    const auto held = journal();
    // Each pair gets one half of the owner wrong and keeps the other right, so matching either the
    // account or the character alone is not enough. Both a query and a journaled operation are
    // tried.
    for (const auto& [account, profile] : { std::pair { std::string("other_acct"), character.id },
             std::pair { login.account, std::string("other_character") } }) {
        EXPECT_EQ(call(*access, Door::departureQuery, request(FerryAction::status, account, profile), held),
            Outcome::ownerChanged);
        EXPECT_EQ(call(*access, Door::arrivalPerform, request(FerryAction::arrive, account, profile), held),
            Outcome::ownerChanged);
    }
    EXPECT_EQ(ferryRequests(), 0u);
    EXPECT_TRUE(held->entries().empty());
}

TEST_F(FerryAccountAccessTest, CapabilitiesAreTheAccountsFerryMode)
{
    const auto access = make();
    EXPECT_EQ(runTask(access->capabilities(), answerDeadline).mode,
        prylservices::ServiceFerryCapabilities::Mode::recovery);
    // The same access is asked again after the mode changed, so its answer must follow the service
    // and not the first reply.
    fake.setFerryMode("off");
    EXPECT_FALSE(runTask(access->capabilities(), answerDeadline).permitsRecovery());
}

TEST_F(FerryAccountAccessTest, AReplyThatComesBackAfterTheWorldChangedIsWithheld)
{
    // Captured by reference, so the test can flip the flag under an access that already exists.
    // The first call, with the flag still true, shows that this quote does get a reply.
    bool current = true;
    const auto access = make([&current] { return current; });
    EXPECT_EQ(call(*access, Door::departureQuery, request(FerryAction::quote), journal()), Outcome::replied);

    // The world changes while the request is on its way.
    auto quote = access->queryDeparture(request(FerryAction::quote));
    // A QCoro task runs from the call up to its first suspension. Changing the flag between the
    // call and runTask therefore hits a request that has already started, not one refused at the
    // door.
    current = false;
    EXPECT_THROW(runTask(std::move(quote), answerDeadline), ServiceFerrySourceError);
    EXPECT_FALSE(access->isCurrent());
    // Not being current is a state that can pass, unlike being retired: once the flag is true
    // again, the same access takes the capabilities call below.
    EXPECT_FALSE(access->retired());

    current = true;
    auto capabilities = access->capabilities();
    current = false;
    EXPECT_THROW(runTask(std::move(capabilities), answerDeadline), ServiceFerrySourceError);
}

TEST_F(FerryAccountAccessTest, AnInvalidatedAccessEndsItsRequestAndRefusesEveryLaterCall)
{
    const auto access = make();
    auto task = access->queryDeparture(request(FerryAction::status));
    // Unlike the flag in the test above, this ends the access for good, although its current
    // callback still returns true. The kind of exception the waiting task ends with is left open.
    access->invalidate();
    EXPECT_ANY_THROW(runTask(std::move(task), answerDeadline));
    EXPECT_TRUE(access->retired());
    EXPECT_FALSE(access->isCurrent());
    // Taken after the ended request, which may or may not have reached the fake, so that only the
    // later calls are measured.
    const std::size_t before = ferryRequests();
    EXPECT_EQ(
        call(*access, Door::arrivalQuery, request(FerryAction::status), journal()), Outcome::ownerChanged);
    EXPECT_THROW(runTask(access->capabilities(), answerDeadline), ServiceFerrySourceError);
    EXPECT_EQ(ferryRequests(), before);
}

TEST_F(FerryAccountAccessTest, BuildingTakesTheCharacterAndServerAndRefusesAnEndedNuzlockeRun)
{
    auto server = fake.serverProfile();
    // A server without a path prefix must come out as an empty string.
    server.pathPrefix.reset();
    const auto access = make([] { return true; }, server);
    EXPECT_EQ(access->account(), login.account);
    EXPECT_EQ(access->profileID(), character.id);
    EXPECT_EQ(access->origin(), server.origin);
    EXPECT_EQ(access->pathPrefix(), "");
    EXPECT_FALSE(access->nuzlocke());
    // Two accesses for the same account and character still have different ids.
    EXPECT_NE(access->id(), make()->id());

    character.nuzlockeFlag = true;
    character.seedVersion = 1;
    character.rulesVersion = 1;
    EXPECT_TRUE(make()->nuzlocke());
    // Each pass breaks one condition. The first has the run ended with rules version 1, the second
    // a run that goes on but with rules version 0, and both must be refused while building.
    for (const bool ended : { true, false }) {
        character.runEndedFlag = ended;
        character.rulesVersion = ended ? 1 : 0;
        try {
            make();
            ADD_FAILURE() << "an access was built for a run that cannot travel";
        } catch (const ServiceProfileError& error) {
            EXPECT_EQ(error.kind(), ServiceProfileError::Case::invalidResponse);
        }
    }
}

} // namespace
} // namespace quorhost::testing
