/*
 * Drives the ledger trade client against a recording HTTP double and a hand-moved clock, checking
 * both the request that goes out and the outcome that comes back. A test calls send, which starts
 * an action and appends its outcome to outcomes; the test then plays the server through http, or
 * cancels, resets or advances the clock. Errors are read with onlyError, which is used while a
 * single outcome has arrived. Two tables cover how a reply is judged and when a save session is
 * accepted. The client, account, storage, http and clock come from the signed-in base fixture.
 */
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include "PrylServices/tests/SignedInClientTest.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace prylservices;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeError;
using trade::ServiceLedgerTradeClient;
using trade::ServiceLedgerTradeOutcome;
using ErrorCase = ServiceLedgerTradeError::Case;

const std::string token = "ledger-token-0123456789";
// Names the signed-in account and player, as a reply must; it is 70 bytes long, which the
// Content-Length cases below rely on.
const std::string workReply = R"({"account":"account-a","player":"player-a","state":"work","work":null})";

class LedgerClientTest : public doubles::SignedInClientTest<ServiceLedgerTradeClient> {
protected:
    LedgerClientTest()
        : SignedInClientTest(token)
    {
    }

    // Starts the action and records its outcome in arrival order. The returned handle may be
    // dropped, as most tests do, without ending the request; it is needed just to cancel.
    prylnetwork::SpeechCancellation send(
        ServiceLedgerTradeAction action, std::optional<std::string> session = {})
    {
        return client->start(std::move(action), std::move(session),
            [this](ServiceLedgerTradeOutcome outcome) { outcomes.push_back(std::move(outcome)); });
    }

    // Hides the base version and narrows its error to the case, so that expectations can compare
    // with a plain enum value. An empty result means the outcome was a reply.
    std::optional<ErrorCase> onlyError() const
    {
        // The qualified name is required: an unqualified call would find this method again and
        // recurse.
        const auto error = SignedInClientTest::onlyError();
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }
};

TEST_F(LedgerClientTest, PostsTheCanonicalBodyWithTheBearerAndReadsTheReplyUnderTheStartingRevision)
{
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    ASSERT_EQ(http->sent.size(), 1u);
    const auto& request = http->sent.front().request;
    EXPECT_EQ(request.url.toString().toStdString(), "https://play.example.org/quor/v3/trade");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), R"({"action":"work"})");
    // The vectors are compared whole, so the order of the headers counts and an extra header fails
    // the test. The length 17 is the size of {"action":"work"}.
    const std::vector<std::pair<std::string, std::string>> headers { { "Content-Type", "application/json" },
        { "Accept", "application/json" }, { "Accept-Encoding", "identity" }, { "Content-Length", "17" },
        { "Authorization", "Bearer " + token } };
    EXPECT_EQ(request.headers, headers);
    http->reply(200, workReply);
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* reply = std::get_if<pryltrade::ServiceLedgerTradeReply>(&outcomes.front());
    ASSERT_NE(reply, nullptr);
    // Nothing touches the account between start and reply, so the revision kept from the start
    // still equals the current one.
    EXPECT_EQ(reply->credentialRevision, account->credentialRevision());
    EXPECT_EQ(
        reply->state, pryltrade::ServiceLedgerTradeReply::State(pryltrade::ServiceLedgerTradeReply::Work {}));
}

// One scripted server answer and the verdict expected for it. A reason is compared just for
// refused, so the other rows leave it empty.
struct HeadCase {
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<ErrorCase> error; // none: the reply is read
    std::string reason = {};
};

class LedgerClientHead : public LedgerClientTest, public testing::WithParamInterface<HeadCase> { };

// Plays the answer in the order a connection delivers it, head, then body, then completion, and
// stops as soon as the client has decided.
TEST_P(LedgerClientHead, DecidesTheOutcome)
{
    // Taken before the request, so that a write caused by the rejection shows up as growth of the
    // log.
    const std::size_t storageOperations = storage->log.size();
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    http->head(GetParam().status, GetParam().headers);
    // A bad status, header or announced length may settle the request at the head, and an
    // oversized body before completion. Going on after that would feed a request that is already
    // over.
    if (outcomes.empty()) {
        http->body(GetParam().body);
        if (outcomes.empty())
            http->complete();
    }
    EXPECT_EQ(onlyError(), GetParam().error);
    if (GetParam().error == ErrorCase::refused)
        EXPECT_EQ(std::get<ServiceLedgerTradeError>(outcomes.front()).reason(), GetParam().reason);
    // Only a rejection with the exact header drops the token, and the account stores that in the background.
    const bool rejected = GetParam().error == ErrorCase::credentialRejected;
    // Checked for all rows, so a plain 401 or a 409 is also shown to leave the token in place.
    EXPECT_EQ(account->token(ServiceAccount::credentialID).has_value(), !rejected);
    if (rejected)
        EXPECT_TRUE(testsupport::waitUntil([&] { return storage->log.size() > storageOperations; }));
}

// The rows sit close to the limits. A body of 180224 bytes is the most allowed, so 180225 fails
// both when announced and when it merely arrives. The work reply has 70 bytes: announcing +70
// fails for its sign, and announcing 90 fails because 20 bytes never come. Content types and
// encodings ignore case, but a blank before identity is not forgiven, while a refusal reason is
// trimmed. A refusal that is missing, not ASCII or 201 characters long falls back to httpStatus,
// and so does a 401 whose header value differs in case.
INSTANTIATE_TEST_SUITE_P(Replies, LedgerClientHead,
    testing::Values(HeadCase { "jsonWithCharset", 200,
                        { { "content-type", "Application/JSON; charset=utf-8" } }, workReply, std::nullopt },
        HeadCase { "identityInCapitals", 200,
            { { "Content-Type", "application/json" }, { "Content-Encoding", "IDENTITY" } }, workReply,
            std::nullopt },
        HeadCase { "identityWithBlanks", 200,
            { { "Content-Type", "application/json" }, { "Content-Encoding", " identity" } }, workReply,
            ErrorCase::invalidResponse },
        HeadCase { "noContentType", 200, {}, workReply, ErrorCase::invalidResponse },
        HeadCase {
            "textReply", 200, { { "Content-Type", "text/plain" } }, workReply, ErrorCase::invalidResponse },
        HeadCase { "zeroLength", 200, { { "Content-Type", "application/json" }, { "Content-Length", "0" } },
            "", ErrorCase::invalidResponse },
        HeadCase { "signedLength", 200,
            { { "Content-Type", "application/json" }, { "Content-Length", "+70" } }, workReply,
            ErrorCase::invalidResponse },
        HeadCase { "announcedTooLarge", 200,
            { { "Content-Type", "application/json" }, { "Content-Length", "180225" } }, workReply,
            ErrorCase::responseTooLarge },
        HeadCase { "shorterThanAnnounced", 200,
            { { "Content-Type", "application/json" }, { "Content-Length", "90" } }, workReply,
            ErrorCase::invalidResponse },
        HeadCase { "bodyTooLarge", 200, { { "Content-Type", "application/json" } }, std::string(180225, ' '),
            ErrorCase::responseTooLarge },
        HeadCase { "replyOfAnotherPlayer", 200, { { "Content-Type", "application/json" } },
            R"({"account":"account-a","player":"player-b","state":"work","work":null})",
            ErrorCase::invalidResponse },
        HeadCase { "refusalTrimmed", 409, { { "X-Quor-Trade-Refusal", " \tpeer busy " } }, "",
            ErrorCase::refused, "peer busy" },
        HeadCase { "refusalTooLong", 409, { { "X-Quor-Trade-Refusal", std::string(201, 'r') } }, "",
            ErrorCase::httpStatus },
        HeadCase { "refusalNotAscii", 409, { { "X-Quor-Trade-Refusal", "d\xc3\xa9j\xc3\xa0" } }, "",
            ErrorCase::httpStatus },
        HeadCase { "conflictWithoutReason", 409, {}, "", ErrorCase::httpStatus },
        HeadCase { "credentialRejected", 401, { { "X-Tellurim-Auth", "rejected" } }, "",
            ErrorCase::credentialRejected },
        HeadCase {
            "rejectionInAnotherCase", 401, { { "X-Tellurim-Auth", "Rejected" } }, "", ErrorCase::httpStatus },
        HeadCase { "otherSuccessStatus", 204, {}, "", ErrorCase::httpStatus }),
    [](const auto& info) { return std::string(info.param.name); });

// The polls may share a kept connection; every other action, even one that only reads, keeps a fresh one.
TEST_F(LedgerClientTest, OnlyThePollsAreSentAsReadOnly)
{
    const pryltrade::ServiceSaveScope scope { "account-a", "player-a", std::string(40, 'a'),
        std::string(32, '1'), "0000000a" };
    // Cancelling frees the client for the next action; without it the second send would end as
    // busy and never reach http. Cancelled requests stay in the sent list, so all three can be
    // inspected afterwards.
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} }).cancel();
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Preparation {} }).cancel();
    send(ServiceLedgerTradeAction {
        ServiceLedgerTradeAction::InspectPreparation { scope, std::string(32, '7') } });
    ASSERT_EQ(http->sent.size(), 3u);
    EXPECT_TRUE(http->sent[0].request.readOnly);
    EXPECT_TRUE(http->sent[1].request.readOnly);
    EXPECT_FALSE(http->sent[2].request.readOnly);
}

struct SessionCase {
    const char* name;
    bool quote; // else an inspection, which needs no session
    std::optional<std::string> session;
    bool sent;
};

class LedgerClientSession : public LedgerClientTest, public testing::WithParamInterface<SessionCase> { };

// A session must be present for a quote and absent for an inspection. A mismatch in either
// direction ends as invalidRequest before anything is sent.
TEST_P(LedgerClientSession, IsSentExactlyWhenTheActionNeedsOne)
{
    const pryltrade::ServiceSaveScope scope { "account-a", "player-a", std::string(40, 'a'),
        std::string(32, '1'), "0000000a" };
    // An enrollment receipt is the simplest valid baseline: revision 1, counter 0 and no
    // predecessor. It has to be well formed, or the quote would be refused for a reason other than
    // its session.
    pryltrade::ServiceSaveReceipt baseline { scope, 1, std::string(64, 'd'), 0, std::string(32, '2'),
        pryltrade::ServiceSavePurpose::enrollment, std::nullopt, 0, std::nullopt };
    send(GetParam().quote ? ServiceLedgerTradeAction { ServiceLedgerTradeAction::Quote {
             baseline, "player-b", 0, 0, std::nullopt } }
                          : ServiceLedgerTradeAction { ServiceLedgerTradeAction::InspectPreparation {
                              scope, std::string(32, '7') } },
        GetParam().session);
    EXPECT_EQ(http->sent.size(), GetParam().sent ? 1u : 0u);
    // The session goes after all other headers, so it is looked for at the back.
    if (GetParam().sent)
        EXPECT_EQ(http->sent.front().request.headers.back(),
            (std::pair<std::string, std::string>("X-Quor-Save-Session", *GetParam().session)));
    else
        EXPECT_EQ(onlyError(), ErrorCase::invalidRequest);
}

// The upper-case row still has 32 characters, 31 plus one, so its letter case alone makes it fail.
INSTANTIATE_TEST_SUITE_P(Sessions, LedgerClientSession,
    testing::Values(SessionCase { "quoteWithSession", true, std::string(32, 'c'), true },
        SessionCase { "quoteWithoutSession", true, std::nullopt, false },
        SessionCase { "quoteWithUpperCaseSession", true, std::string(31, 'c') + "C", false },
        SessionCase { "inspectionWithSession", false, std::string(32, 'c'), false }),
    [](const auto& info) { return std::string(info.param.name); });

// A second start is refused rather than queued, and the refusal leaves the first request running.
TEST_F(LedgerClientTest, OneRequestAtATime)
{
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    EXPECT_EQ(onlyError(), ErrorCase::busy);
    // The pending request still completes: the outcomes are then busy and the reply, from one
    // request sent.
    http->reply(200, workReply);
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(http->sent.size(), 1u);
}

// A request yields one outcome. After the reset has delivered cancelled, neither a late reply nor
// a cancel through the old handle may add another.
TEST_F(LedgerClientTest, AResetCancelsAtOnceAndTheLateReplyIsIgnored)
{
    const auto handle = send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    client->resetConnection();
    EXPECT_EQ(onlyError(), ErrorCase::cancelled);
    EXPECT_TRUE(*http->sent.front().cancelled);
    http->reply(200, workReply);
    handle.cancel();
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(LedgerClientTest, TheWatchdogEndsASilentRequest)
{
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    // Just short of the limit nothing happens; the further 0.1 brings the clock to 15 and ends the
    // request, though the server has sent nothing.
    clock->advance(14.9);
    EXPECT_TRUE(outcomes.empty());
    clock->advance(0.1);
    EXPECT_EQ(onlyError(), ErrorCase::timedOut);
}

TEST_F(LedgerClientTest, ANewCredentialEndsTheRequestWithAccountChanged)
{
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    // The profile stays the same and the token alone is new. The task is run to its end first, so
    // the head below arrives when the account already holds the new credential.
    testsupport::runTask(
        account->apply(ServiceProvisioning::make(*account->profile(), "renewed-token-0123456789")));
    http->head(200, { { "Content-Type", "application/json" } });
    EXPECT_EQ(onlyError(), ErrorCase::accountChanged);
}

TEST_F(LedgerClientTest, InactiveOrClosedIsUnavailableBeforeStartReturns)
{
    // The outcome is expected straight after send, with no clock step or server event in between.
    client->setActive(false);
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    EXPECT_EQ(onlyError(), ErrorCase::unavailable);
    client->setActive(true);
    // Shutdown is final: activating the client again does not reopen it, so the second start fails
    // too and nothing is sent.
    client->shutdown();
    client->setActive(true);
    send(ServiceLedgerTradeAction { ServiceLedgerTradeAction::Work {} });
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(http->sent.empty());
}

} // namespace
