/*
 * Drives the ferry client and its journal against a fake service that runs in this process, and
 * checks that an interrupted send is settled once. The fixture signs in, creates a character and
 * opens a journal; a journey then goes from quote to begin to cancel, with each change journaled
 * before it is posted. A test loses a reply or kills a child process in mid-send, reopens the
 * journal from the same folder and lets a new client finish the pending request. Reopening
 * matters, since the new journal object must rely on what reached the disk. The last test goes
 * through source preparation and departure, stopping at the quote.
 */
#include "ProfileClientFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryJournal.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"
#include "PrylServices/tests/FerrySourceDoubles.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace fakeservice {
namespace {

using namespace prylservices;
using prylferry::FerryAction;
using prylferry::FerryJournal;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylservices::ferry::ServiceFerryClient;
using prylservices::ferry::ServiceFerryResult;
using Bytes = std::vector<std::uint8_t>;

// The child's orders: a file that names the service, the sign-in, the journal and the request to send.
constexpr const char* childOrders = "TELLURIM_FERRY_CHILD_ORDERS";

// Makes a blocking call of the callback query by waiting until the callback fills `result`. A
// refusal comes back as a value, so a test can look at its code. After 30 seconds without an
// outcome the expectation fails the test, and a `timedOut` error stands in for the result.
ServiceFerryResult sent(ServiceFerryClient& client, FerryRequest request)
{
    std::optional<ServiceFerryResult> result;
    client.query(std::move(request), [&](ServiceFerryResult outcome) { result = std::move(outcome); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
    return result.value_or(ServiceProfileError(ServiceProfileError::Case::timedOut));
}

// For steps that must succeed: a refusal becomes an exception carrying its code, which ends the
// test there unless it is caught. Use `sent` where the refusal itself is under test.
FerryResponse answered(ServiceFerryClient& client, FerryRequest request)
{
    ServiceFerryResult result = sent(client, std::move(request));
    if (const auto* error = std::get_if<ServiceProfileError>(&result))
        throw std::runtime_error(std::string("The ferry refused: ") + error->what() + " " + error->code());
    return std::get<FerryResponse>(std::move(result));
}

// The client's plain send as a port: its reply, or its refusal thrown.
QCoro::Task<FerryResponse> queried(std::shared_ptr<ServiceFerryClient> client, FerryRequest request)
{
    // `QPromise` can't be copied, so the callback shares it; that also keeps the promise alive
    // while the coroutine is suspended.
    auto promise = std::make_shared<QPromise<ServiceFerryResult>>();
    QFuture<ServiceFerryResult> future = promise->future();
    promise->start();
    client->query(std::move(request), [promise](ServiceFerryResult result) {
        // The result goes in before `finish`, which wakes the waiting coroutine: a result added to
        // a finished promise would be dropped.
        promise->addResult(std::move(result));
        promise->finish();
    });
    ServiceFerryResult result = co_await future;
    if (const auto* error = std::get_if<ServiceProfileError>(&result))
        throw *error;
    co_return std::get<FerryResponse>(std::move(result));
}

// Dies by SIGKILL at one point of a send: as it starts ("journaled"), or once the service has answered
// ("sent").
class KillingHTTPClient final : public prylnetwork::SpeechHTTPClient {
public:
    // A stage other than "journaled" means dying at the response.
    explicit KillingHTTPClient(std::string stage)
        : stage_(std::move(stage))
    {
    }

    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        // Raised before the transport is started, so the request never leaves the process. SIGKILL
        // can't be caught and runs no destructors: what survives is what the journal had already
        // written.
        if (stage_ == "journaled")
            std::raise(SIGKILL);
        return transport_.start(
            std::move(request), std::move(tls), [event](const prylnetwork::HTTPEvent& received) {
                // The response shows that the service has handled the request. Dying before the
                // event is passed on means that the client never learns of it and the journal
                // still holds the request as pending.
                if (std::holds_alternative<prylnetwork::HTTPEvent::Response>(received.value))
                    std::raise(SIGKILL);
                event(received);
            });
    }

private:
    std::string stage_;
    prylnetwork::URLSessionHTTPClient transport_;
};

// One character of a signed-in account with its ferry client and journal, and a journey begun.
class FerryClientEndToEndTest : public ProfileClientEndToEndTest {
protected:
    // The order matters: the client is given the session, and the journal's scope is built from
    // the session's account and the character.
    void SetUp() override
    {
        auto profiles = signedIn("ash_k");
        session = *profiles->session();
        character = create(*profiles, "red").id;
        client = freshClient();
        journal = openJournal();
    }

    // Without a transport the client uses the fixture's own. A new client takes over nothing but
    // the session from an earlier one, which is how the tests play a restart.
    std::shared_ptr<ServiceFerryClient> freshClient(
        std::shared_ptr<prylnetwork::SpeechHTTPClient> transport = {})
    {
        auto made = ServiceFerryClient::create(fake.serverProfile(), transport ? transport : http, clock);
        made->setActive(true);
        made->setSession(session);
        return made;
    }

    // Each call opens the same folder under the same scope, so a second journal finds what the
    // first one left there.
    std::shared_ptr<FerryJournal> openJournal() const
    {
        return std::make_shared<FerryJournal>(folder.path() / "journal",
            prylferry::FerryJournalScope::make("https://127.0.0.1:" + std::to_string(fake.port()),
                FakeProfileService::pathPrefix, session.account, character));
    }

    FerryRequest request(FerryAction action, FerryValue::Object payload) const
    {
        return FerryRequest::make(session.account, character, action, std::move(payload));
    }

    // `key` names what the journey is looked up by, "operation" or "transfer" in these tests: the
    // selector for an operation is { "operation": id }.
    FerryRequest statusOf(const std::string& key, const std::string& id) const
    {
        return request(FerryAction::status, { { "selector", FerryValue::Object { { key, id } } } });
    }

    // The begin of the quote's journey as the departure journals it. It is posted here as the client would
    // post it: no test has the destination's cartridge, which the client requires.
    FerryRequest beginOf(const FerryResponse& quote) const
    {
        // The nonce and the operation are new at each call, so two begins of one quote differ.
        // Keep the returned request to compare it with the journal or to cancel it. The
        // destination is fixed, so the quote must be to Johto as well.
        FerryValue::Object body { { "schema", 1 }, { "account", session.account }, { "profile", character },
            { "nonce", platform::freshIdentifier() }, { "action", "begin" },
            { "operation", platform::freshIdentifier() }, { "intent", *quote.result().member("intent") },
            { "destination_rom", std::string(prylferry::rom(prylferry::FerryRegion::johto)) } };
        return FerryRequest::recovered(prylferry::FerryCodec::encode(FerryValue(std::move(body))));
    }

    // The reply body, or nothing when the connection dropped.
    std::optional<Bytes> post(const FerryRequest& journaled)
    {
        // Goes past the client and the journal: the caller has to prepare the request before and
        // accept the reply after.
        return postFerry(journaled.encoded(), session.token);
    }

    // Quoted, retained, journaled and begun: the journey's begin and its reply.
    std::pair<FerryRequest, FerryResponse> begun()
    {
        const FerryResponse quote
            = answered(*client, request(FerryAction::quote, { { "destination", "johto" } }));
        journal->retainQuote(quote);
        const FerryRequest begin = beginOf(quote);
        // Journaled before it is posted, so that a begin whose reply is lost can still be found by
        // its operation.
        journal->prepare(begin);
        // A dropped reply makes `value()` throw, which leaves the begin pending. After `accept`
        // the journal holds one entry and nothing pending.
        const FerryResponse reply(post(begin).value(), begin);
        journal->accept(reply);
        return { begin, reply };
    }

    // Names the journey by the begin's operation and the digest of its intent. The cancel gets an
    // operation of its own, new at each call, by which the tests recognise it in later replies.
    FerryRequest cancelOf(const FerryRequest& begin) const
    {
        return request(FerryAction::cancel,
            { { "operation", platform::freshIdentifier() }, { "target_operation", *begin.operation() },
                { "intent_digest", prylferry::FerryCodec::intentDigest(*begin.member("intent")) } });
    }

    // Sends through whichever journal the fixture holds now, so reopen it first when playing a
    // restart. A failure comes out as a thrown `ServiceProfileError`.
    FerryResponse durably(ServiceFerryClient& sender, FerryRequest change)
    {
        return testsupport::runTask(
            sender.performDurably(std::move(change), journal, std::nullopt), std::chrono::seconds(60));
    }

    // The journey's state as the service reports it now.
    std::string serviceState(const FerryRequest& begin)
    {
        // A status query that leaves the journal alone, so it can be asked while a change is still
        // pending.
        return answered(*freshClient(), statusOf("operation", *begin.operation())).state().value_or("");
    }

    // Declared before the journal and so destroyed after it: the fixture lets go of the journal
    // before the folder its files are in.
    testsupport::TemporaryFolder folder;
    ServiceLoginSession session;
    std::string character;
    std::shared_ptr<ServiceFerryClient> client;
    std::shared_ptr<FerryJournal> journal;
};

TEST_F(FerryClientEndToEndTest, ALostBeginReplyIsSettledFromItsStatusByAFreshClient)
{
    const FerryResponse quote
        = answered(*client, request(FerryAction::quote, { { "destination", "johto" } }));
    journal->retainQuote(quote);
    const FerryRequest begin = beginOf(quote);
    journal->prepare(begin);
    // Set after the quote, so that the reply lost is the begin's. The service still acts on the
    // request, as the status below shows.
    fake.ferry().dropReplies(1);
    EXPECT_FALSE(post(begin));
    ASSERT_EQ(journal->pending(), begin);

    // After a restart: a new client and the journal as it was left.
    journal = openJournal();
    // Asked by operation, which the journaled begin holds: the transfer would have come with the
    // lost reply.
    const FerryResponse status = answered(*freshClient(), statusOf("operation", *begin.operation()));
    EXPECT_EQ(status.state(), "pending");
    // The status stands in for the lost reply: its bytes become the entry's response, and the
    // begin is not posted again.
    journal->resolveBegin(status);
    EXPECT_FALSE(journal->pending());
    ASSERT_EQ(journal->entries().size(), 1u);
    EXPECT_EQ(journal->entries()[0].response, status.encoded());
    EXPECT_EQ(fake.ferry().journeys(character), 1u);
}

TEST_F(FerryClientEndToEndTest, ALostCancelReplyIsSentAgainWithTheSameBytesAndTakesEffectOnce)
{
    const auto [begin, beginReply] = begun();
    const FerryRequest cancel = cancelOf(begin);
    // Set after `begun`, whose own reply must arrive; the next reply, the cancel's, is the one
    // lost.
    fake.ferry().dropReplies(1);
    try {
        durably(*client, cancel);
        ADD_FAILURE() << "the lost reply was taken";
    } catch (const ServiceProfileError& error) {
        EXPECT_EQ(error.kind(), ServiceProfileError::Case::network);
    }
    ASSERT_EQ(journal->pending(), cancel);
    // The two sides now differ: the service has cancelled the journey while the journal still
    // waits for the answer.
    EXPECT_EQ(serviceState(begin), "cancelled");

    journal = openJournal();
    // Sends the request read back from the journal. Building a new cancel here would give it
    // another operation, and the checks below would no longer show that the first one was
    // repeated.
    const FerryResponse reply = durably(*freshClient(), *journal->pending());
    EXPECT_EQ(reply.state(), "cancelled");
    EXPECT_EQ(*reply.result().member("operation")->string(), *cancel.operation());
    EXPECT_FALSE(journal->pending());
    EXPECT_EQ(journal->entries().back().response, reply.encoded());
    // The service took the one cancellation: its status names it.
    const FerryResponse status = answered(*freshClient(), statusOf("transfer", *beginReply.transfer()));
    EXPECT_EQ(*status.result().member("operation")->string(), *cancel.operation());
    EXPECT_EQ(fake.ferry().journeys(character), 1u);
}

// The child: sends the journaled request durably and is killed on the way.
TEST(FerryClientKillChild, SendsTheJournaledRequest)
{
    // An ordinary run of the whole test program lacks the variable and skips this test.
    const char* orders = std::getenv(childOrders);
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const auto read = nlohmann::json::parse(std::ifstream(orders));
    auto sender = ServiceFerryClient::create(ServiceProfile::fromJson(read.at("server")),
        std::make_shared<KillingHTTPClient>(read.at("stage")),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    sender->setActive(true);
    sender->setSession(ServiceLoginSession::fromJson(read.at("session")));
    const auto scope = read.at("scope");
    // Opened on the parent's folder and scope, so what the child journals is what the parent finds
    // after its death.
    auto kept = std::make_shared<FerryJournal>(read.at("journal").get<std::string>(),
        prylferry::FerryJournalScope::make(
            scope.at("origin"), scope.at("pathPrefix"), scope.at("account"), scope.at("profile")));
    const std::string body = read.at("request");
    testsupport::runTask(
        sender->performDurably(FerryRequest::recovered(Bytes(body.begin(), body.end())), kept, {}),
        std::chrono::seconds(60));
    // Reached when the send returns without a kill. The child then exits normally, which the
    // parent sees as no death by signal.
    ADD_FAILURE() << "the child was not killed";
}

class FerryClientKillTest : public FerryClientEndToEndTest,
                            public ::testing::WithParamInterface<const char*> {
protected:
    // Runs the child over `change` until it dies; whether it died by a signal.
    bool killedWhileSending(const FerryRequest& change)
    {
        const auto orders = folder.path() / "orders.json";
        const auto encoded = change.encoded();
        const auto scope = journal->scope();
        // The stream is a temporary, closed at the end of this statement, so the orders are
        // complete on disk before the child starts.
        std::ofstream(orders) << nlohmann::json { { "server", fake.serverProfile().toJson() },
            { "session", session.toJson() }, { "journal", journal->root().string() },
            { "scope",
                { { "origin", scope.origin }, { "pathPrefix", scope.pathPrefix },
                    { "account", scope.account }, { "profile", scope.profile } } },
            { "request", std::string(encoded.begin(), encoded.end()) },
            { "stage", GetParam() } }.dump();
        QProcess child;
        // Setting a process environment replaces the inherited one, so the variable is added to a
        // copy of it.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childOrders, QString::fromStdString(orders.string()));
        child.setProcessEnvironment(environment);
        // The child is this same test program, filtered down to the one test that sends.
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=FerryClientKillChild.SendsTheJournaledRequest" });
        // The loop runs while waiting: the service answering the child lives in this process.
        const bool ended = testsupport::waitUntil(
            [&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(90));
        if (!ended)
            child.kill();
        child.waitForFinished();
        // `ended` is needed too: a child killed above for running past 90 seconds also counts as a
        // crash exit.
        return ended && child.exitStatus() == QProcess::CrashExit;
    }
};

TEST_P(FerryClientKillTest, AFreshProcessSettlesTheInterruptedSendExactlyOnce)
{
    const auto [begin, beginReply] = begun();
    const FerryRequest cancel = cancelOf(begin);
    ASSERT_TRUE(killedWhileSending(cancel));

    // The journal opened in `SetUp` predates the child, so it is opened again to read what the
    // child wrote.
    journal = openJournal();
    ASSERT_EQ(journal->pending(), cancel);
    // Killed before the send, the service never heard of it; killed after, it acted on it once.
    EXPECT_EQ(serviceState(begin), std::string(GetParam()) == "journaled" ? "pending" : "cancelled");

    // For "journaled" this is the first time the service sees the cancel; for "sent" it is the
    // second, and the outcome must be the same.
    const FerryResponse reply = durably(*freshClient(), *journal->pending());
    EXPECT_EQ(*reply.result().member("operation")->string(), *cancel.operation());
    EXPECT_FALSE(journal->pending());
    // The begin and the cancel: the interrupted attempt adds no entry of its own.
    ASSERT_EQ(journal->entries().size(), 2u);
    EXPECT_EQ(journal->entries()[1].response, reply.encoded());
    EXPECT_EQ(serviceState(begin), "cancelled");
    EXPECT_EQ(fake.ferry().journeys(character), 1u);
}

// The names are passed to `KillingHTTPClient` through the orders and also pick the state expected
// after the kill.
INSTANTIATE_TEST_SUITE_P(Stages, FerryClientKillTest, ::testing::Values("journaled", "sent"));

TEST_F(FerryClientEndToEndTest, APreparedSourceIsRegisteredAndQuotedFromItsNewSave)
{
    ferrytest::SourceGame game;
    // The prepared game must belong to the signed-in account and character and to this service's
    // address, since its registration goes to the fake service through the real client.
    game.state.owner.loginAccount = session.account;
    game.state.owner.profileID = character;
    game.state.owner.origin = journal->scope().origin;
    game.state.owner.pathPrefix = journal->scope().pathPrefix;
    game.state.owner.regionRevision = 1;
    game.state.head.scope.playerID = character;
    ferry::ServiceFerrySourcePorts ports = game.ports();
    ports.registerSource = [this](FerryRequest request) { return queried(client, std::move(request)); };
    const ferry::ServiceFerryPreparedSource prepared = testsupport::runTask(
        ferry::ServiceFerrySourcePreparation::create(ports)->prepare(ferrytest::ferryCapabilities()),
        std::chrono::seconds(60));
    EXPECT_EQ(prepared.registration.result().member("revision")->integer(), 1);

    // A PC registered for another save than the identity is refused.
    FerryValue::Object stale = prepared.registration.request().payload();
    // Everything but the expected head stays as it was registered, so the refusal comes from the
    // head alone.
    stale["expected"] = ferry::ferrySaveHead(ferrytest::headReceipt());
    const ServiceFerryResult refused = sent(*client, request(FerryAction::registerPC, stale));
    ASSERT_TRUE(std::holds_alternative<ServiceProfileError>(refused));
    EXPECT_EQ(std::get<ServiceProfileError>(refused).code(), "identity_not_registered");

    int holds = 0;
    // Shares the fixture's journal and the preparation's snapshot and query ports. `perform` is
    // left empty, as this test goes no further than the quote.
    auto departure = ferry::ServiceFerryDeparture::create(journal,
        { .snapshot = ports.snapshot,
            .hold = [&holds]() -> QCoro::Task<> {
                ++holds;
                co_return;
            },
            .releaseUnsent = []() -> QCoro::Task<> { co_return; },
            .query = ports.registerSource,
            .perform = {} });
    testsupport::runTask(departure->inspect());
    const FerryResponse quoted = testsupport::runTask(
        departure->quote(prepared, prylferry::FerryRegion::johto, ferrytest::ferryCapabilities()),
        std::chrono::seconds(60));
    // The quote must start from the head that the preparation produced, the one just registered.
    EXPECT_EQ(
        *quoted.result().member("intent")->member("source"), ferry::ferrySaveHead(prepared.snapshot.head));
    EXPECT_EQ(departure->quoteReview(),
        (ferry::ServiceFerryQuoteReview { prylferry::FerryRegion::johto, true, 0, false }));
    EXPECT_EQ(holds, 1);
    // The quote has held the game once, yet without a begin there is no journey to settle.
    EXPECT_FALSE(journal->hasUnresolvedJourney());
}

} // namespace
} // namespace fakeservice
