/*
 * Feeds JSON replies to the ledger codec and checks that a reply is read only if it answers the
 * action that was sent. Each table row pairs an action with a reply, both built from the same
 * fixtures, and a refused row departs from a valid reply in a member, a value or its state. The
 * reply is encoded to bytes and then decoded together with the action, the player and a credential
 * revision. Refusals must be reported as an invalid response. A final test compares decoded work
 * and a decoded quote with the values they were made from.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace lf = pryltrade::ledgerfixtures;
namespace codec = pryltrade::ServiceLedgerTradeCodec;
using pryltrade::ServiceLedgerTradeAction;
using Action = ServiceLedgerTradeAction;
using Mutation = pryltrade::ServiceLedgerTradeMutation;
using Reply = pryltrade::ServiceLedgerTradeReply;
using json = nlohmann::json;

// Members lie beside state, account and player at the top level. Those three are written last and
// replace any of the same name, so a row that needs a wrong player or account has to change it
// after this call.
json envelope(const std::string& state, json members = json::object())
{
    members["state"] = state;
    members["account"] = "account-a";
    members["player"] = "player-a";
    return members;
}

// Shared by the deliver mutation, the receipt digest and the recovery replies, which have to agree
// on the same bytes.
const std::vector<std::uint8_t> image(131072, 0xfb);

Mutation reserve()
{
    return Mutation::Reserve { lf::quote(), lf::operationID('1'), std::nullopt };
}

Mutation deliver()
{
    return Mutation::Deliver { lf::debt(), image, lf::operationID('4') };
}

// Adapts the fixture receipt to deliver(): the digest is that of the shared image and the
// transaction is operation 4. The unadapted fixture receipt serves as the mismatch in
// recoveryOfAnotherImage.
pryltrade::ServiceSaveReceipt deliveredImage()
{
    auto receipt = lf::deliveryReceipt();
    receipt.digest = platform::sha256Hex(image);
    receipt.transactionID = lf::operationID('4');
    return receipt;
}

// The valid answer to reserve(). Request, debt and receipt are all written, with null for those a
// reserve does not produce; a deliver result fills the receipt instead.
json reserveResult()
{
    return envelope("result",
        { { "kind", "reserve" }, { "operation", lf::operationID('1') },
            { "reference", lf::request().requestID }, { "request", codec::requestJSON(lf::request()) },
            { "debt", nullptr }, { "receipt", nullptr } });
}

// The abort's own identifier goes under operation and the stopped mutation's under
// target_operation. If the action asks about reserve operation 1, an abort under 9 is accepted but
// one under 1 is not. If the action is itself abort 2, an answer under 9 is refused.
json abortOf(const Mutation& original, const std::string& abortID)
{
    return envelope("aborted",
        { { "scope", codec::scopeJSON(original.scope()) }, { "operation", abortID },
            { "target_operation", original.operationID() },
            { "intent_digest", platform::sha256Hex(original.canonicalBody()) } });
}

// Stage and acceptance depend on each other: committed needs null and delivered needs a receipt.
// The table tries both valid pairs and both crossed ones.
json debtWork(const char* stage, json accepted)
{
    return envelope("work",
        { { "work",
            { { "kind", "debt" }, { "stage", stage }, { "debt", codec::debtJSON(lf::debt()) },
                { "accepted", std::move(accepted) } } } });
}

// The quote's members go straight into the envelope, not under a member of their own as work does.
json quoteReply(pryltrade::ServiceLedgerTradeQuote quote)
{
    return envelope("quote", codec::quoteJSON(quote));
}

// Matches the fixture quote. The last argument asks for no preparation, which is why a quote that
// brings one is refused.
Action quoteAction()
{
    return Action { Action::Quote { lf::checkpoint("a", 6, 'a'), "player-b", 2, 4, std::nullopt } };
}

struct ReplyCase {
    const char* name;
    std::function<Action()> action;
    std::function<json()> reply;
    // When false, decoding must throw with the invalidResponse case.
    bool accepted;
};

class LedgerReplyDecoding : public testing::TestWithParam<ReplyCase> { };

// An exception of another type is not caught here and fails the row, so a refusal has to be the
// ledger's own error.
TEST_P(LedgerReplyDecoding, AcceptsOnlyWhatAnswersTheAction)
{
    const auto bytes = codec::json(GetParam().reply());
    const Action action = GetParam().action();
    if (GetParam().accepted) {
        const Reply reply = codec::decode(bytes, action, "player-a", 41);
        EXPECT_EQ(reply.accountID, "account-a");
        // The 41 is the value handed to decode; the envelope has no member for it.
        EXPECT_EQ(reply.credentialRevision, 41u);
        return;
    }
    try {
        codec::decode(bytes, action, "player-a", 41);
        FAIL() << "the reply was read";
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::ServiceLedgerTradeError::Case::invalidResponse);
    }
}

// Names no account or trade, so a reply to it can only be checked against the player and for
// agreement within itself.
Action work()
{
    return Action { Action::Work {} };
}

INSTANTIATE_TEST_SUITE_P(Replies, LedgerReplyDecoding,
    testing::Values(ReplyCase { "nothingPending", work,
                        [] {
                            // A null work is a valid answer meaning that nothing is pending. The
                            // same reply is refused in the next row because a quote was asked for.
                            return envelope("work", { { "work", nullptr } });
                        },
                        true },
        ReplyCase { "workStateForAQuote", quoteAction,
            [] {
                return envelope("work", { { "work", nullptr } });
            },
            false },
        ReplyCase { "playerInAnotherCase", work,
            [] {
                auto reply = envelope("work", { { "work", nullptr } });
                // Differs only in the case of one letter, so the player has to be compared
                // exactly.
                reply["player"] = "Player-a";
                return reply;
            },
            false },
        ReplyCase { "extraEnvelopeMember", work,
            [] {
                // A member that is not expected makes the whole reply invalid; it is not skipped.
                return envelope("work", { { "work", nullptr }, { "note", "x" } });
            },
            false },
        ReplyCase { "committedDebt", work, [] { return debtWork("committed", nullptr); }, true },
        ReplyCase { "committedDebtWithAcceptance", work,
            [] { return debtWork("committed", codec::receiptJSON(lf::deliveryReceipt())); }, false },
        ReplyCase { "deliveredDebt", work,
            [] { return debtWork("delivered", codec::receiptJSON(lf::deliveryReceipt())); }, true },
        ReplyCase {
            "deliveredDebtWithoutAcceptance", work, [] { return debtWork("delivered", nullptr); }, false },
        ReplyCase { "outgoingRequest", work,
            [] {
                return envelope("work",
                    { { "work",
                        { { "kind", "request" }, { "direction", "outgoing" },
                            { "request", codec::requestJSON(lf::request()) } } } });
            },
            true },
        ReplyCase { "incomingRequestOfTheOtherSide", work,
            [] {
                // In the fixture request player-a is the sender, so for this player the request is
                // outgoing and the word incoming contradicts it.
                return envelope("work",
                    { { "work",
                        { { "kind", "request" }, { "direction", "incoming" },
                            { "request", codec::requestJSON(lf::request()) } } } });
            },
            false },
        ReplyCase { "directionInAnotherCase", work,
            [] {
                return envelope("work",
                    { { "work",
                        { { "kind", "request" }, { "direction", "Outgoing" },
                            { "request", codec::requestJSON(lf::request()) } } } });
            },
            false },
        ReplyCase { "quote", quoteAction, [] { return quoteReply(lf::quote()); }, true },
        ReplyCase { "quoteWithUnaskedPreparation", quoteAction,
            [] {
                auto quote = lf::quote();
                quote.preparationID = std::string(32, '7');
                return quoteReply(quote);
            },
            false },
        ReplyCase { "quoteOfAnotherPeer", quoteAction,
            [] {
                auto quote = lf::quote();
                quote.peer = lf::checkpoint("c", 9, 'b');
                return quoteReply(quote);
            },
            false },
        ReplyCase { "quoteForAnotherAccount", quoteAction,
            [] {
                auto reply = quoteReply(lf::quote());
                reply["account"] = "account-z";
                return reply;
            },
            false },
        ReplyCase {
            "reserveResult", [] { return Action { Action::Mutate { reserve() } }; }, reserveResult, true },
        ReplyCase { "reserveResultOfAnotherKind", [] { return Action { Action::Operation { reserve() } }; },
            [] {
                // The remaining members still describe the reserve, so the kind alone has to be
                // enough for a refusal.
                auto reply = reserveResult();
                reply["kind"] = "accept";
                return reply;
            },
            false },
        ReplyCase { "reserveResultToAnotherPeerRevision",
            [] { return Action { Action::Mutate { reserve() } }; },
            [] {
                auto request = lf::request();
                // The reserve was made against one particular counter of the peer, so a request
                // that is one further on does not answer it.
                request.to.counter += 1;
                auto reply = reserveResult();
                reply["request"] = codec::requestJSON(request);
                return reply;
            },
            false },
        ReplyCase { "reserveResultWithAnUnaskedPolicy",
            [] { return Action { Action::Mutate { reserve() } }; },
            [] {
                auto request = lf::request();
                // reserve() selects no evolution, so a policy in the returned request is something
                // the action never asked for.
                request.evolutionPolicy = std::string(pryltrade::ServiceTradeEvolutionAuthorization::policy);
                auto reply = reserveResult();
                reply["request"] = codec::requestJSON(request);
                return reply;
            },
            false },
        ReplyCase { "resultOfTheAbortedReserve",
            [] { return Action { Action::Mutate { Mutation::abort(reserve(), lf::operationID('2')) } }; },
            reserveResult, true },
        ReplyCase { "resultUnderTheAbortsOwnId",
            [] { return Action { Action::Mutate { Mutation::abort(reserve(), lf::operationID('2')) } }; },
            [] {
                auto reply = reserveResult();
                // An abort may be answered by the result of its target, but that result has to
                // keep the target's identifier. Reserve 1 stopped by abort 2 is therefore answered
                // under 1, as in the row before, and not under 2.
                reply["operation"] = lf::operationID('2');
                return reply;
            },
            false },
        ReplyCase { "abortedReserveUnderAnyOtherId",
            [] { return Action { Action::Operation { reserve() } }; },
            [] { return abortOf(reserve(), lf::operationID('9')); }, true },
        ReplyCase { "abortedUnderItsTargetsId", [] { return Action { Action::Operation { reserve() } }; },
            [] { return abortOf(reserve(), lf::operationID('1')); }, false },
        ReplyCase { "abortedUnderAnotherAbortId",
            [] { return Action { Action::Mutate { Mutation::abort(reserve(), lf::operationID('2')) } }; },
            [] { return abortOf(reserve(), lf::operationID('9')); }, false },
        ReplyCase { "abortedWithUpperCaseDigest", [] { return Action { Action::Operation { reserve() } }; },
            [] {
                auto reply = abortOf(reserve(), lf::operationID('9'));
                // Upper-case hex stands for the same digest value but is different text, and the
                // digest is accepted only in lower case.
                std::string digest = reply["intent_digest"];
                for (char& c : digest)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                reply["intent_digest"] = digest;
                return reply;
            },
            false },
        ReplyCase { "abortedScopeWithASixthMember", [] { return Action { Action::Operation { reserve() } }; },
            [] {
                auto reply = abortOf(reserve(), lf::operationID('9'));
                // A scope has five members, and the exact-members rule holds inside nested objects
                // as well as in the envelope.
                reply["scope"]["note"] = "x";
                return reply;
            },
            false },
        ReplyCase { "deliverResult", [] { return Action { Action::Mutate { deliver() } }; },
            [] {
                return envelope("result",
                    { { "kind", "deliver" }, { "operation", lf::operationID('4') },
                        { "reference", lf::debt().tradeID }, { "request", nullptr }, { "debt", nullptr },
                        { "receipt", codec::receiptJSON(deliveredImage()) } });
            },
            true },
        ReplyCase { "deliverResultOfAnotherImage", [] { return Action { Action::Mutate { deliver() } }; },
            [] {
                auto receipt = deliveredImage();
                // Still 64 characters of lower-case hex, so the form is right and only the
                // comparison with the delivered image can refuse it.
                receipt.digest = std::string(64, 'd');
                return envelope("result",
                    { { "kind", "deliver" }, { "operation", lf::operationID('4') },
                        { "reference", lf::debt().tradeID }, { "request", nullptr }, { "debt", nullptr },
                        { "receipt", codec::receiptJSON(receipt) } });
            },
            false },
        ReplyCase { "collectResultWithoutReceipt",
            [] {
                return Action { Action::Mutate {
                    Mutation::Collect { lf::debt(), lf::deliveryReceipt(), lf::operationID('5') } } };
            },
            [] {
                // A collect result needs its receipt, so a null one is refused although the other
                // members match the action.
                return envelope("result",
                    { { "kind", "collect" }, { "operation", lf::operationID('5') },
                        { "reference", lf::debt().tradeID }, { "request", nullptr }, { "debt", nullptr },
                        { "receipt", nullptr } });
            },
            false },
        ReplyCase { "recovery",
            [] {
                return Action { Action::Recover { lf::checkpoint("a", 6, 'a').scope, lf::debt().tradeID } };
            },
            [] {
                // The image travels as Base64 beside its receipt, and its bytes must hash to the
                // receipt's digest.
                return envelope("recovery",
                    { { "debt", codec::debtJSON(lf::debt()) }, { "stage", "delivered" },
                        { "receipt", codec::receiptJSON(deliveredImage()) },
                        { "image", codec::base64(image) } });
            },
            true },
        ReplyCase { "recoveryOfAnotherImage",
            [] {
                return Action { Action::Recover { lf::checkpoint("a", 6, 'a').scope, lf::debt().tradeID } };
            },
            [] {
                return envelope("recovery",
                    { { "debt", codec::debtJSON(lf::debt()) }, { "stage", "delivered" },
                        { "receipt", codec::receiptJSON(lf::deliveryReceipt()) },
                        { "image", codec::base64(image) } });
            },
            false },
        ReplyCase { "recoveryOfAnotherTrade",
            [] {
                // The reply is the same as in the accepted recovery row. Only the trade asked for
                // differs, so the debt's trade has to be compared with the action.
                return Action { Action::Recover { lf::checkpoint("a", 6, 'a').scope, std::string(32, '3') } };
            },
            [] {
                return envelope("recovery",
                    { { "debt", codec::debtJSON(lf::debt()) }, { "stage", "delivered" },
                        { "receipt", codec::receiptJSON(deliveredImage()) },
                        { "image", codec::base64(image) } });
            },
            false }),
    [](const auto& info) { return std::string(info.param.name); });

// The table shows only that a reply is accepted; this compares the whole decoded state. The null
// acceptance must come back as an empty optional.
TEST(LedgerReplyDecoding, ReadsTheWorkAndQuoteItWasSent)
{
    const Reply work = codec::decode(
        codec::json(debtWork("committed", nullptr)), Action { Action::Work {} }, "player-a", 3);
    EXPECT_EQ(work.state,
        Reply::State(
            Reply::Work { pryltrade::ServiceLedgerTradeWork { pryltrade::ServiceLedgerTradeWork::Debt {
                pryltrade::ServiceLedgerTradeStage::committed, lf::debt(), std::nullopt } } }));
    const Reply quote = codec::decode(codec::json(quoteReply(lf::quote())), quoteAction(), "player-a", 3);
    // A quote is a state of its own here, whereas work comes wrapped in Reply::Work.
    EXPECT_EQ(quote.state, Reply::State(lf::quote()));
}

} // namespace
