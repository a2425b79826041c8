/*
 * Feeds reply bodies to `ServiceSaveCodec::decode` together with the action that was sent, and
 * checks that only a fitting answer is accepted. Each table row pairs an action with a body and
 * either the expected state or none, and one parameterized test runs them all. Small builders
 * assemble the JSON by hand, so that rows can also produce text no proper writer would emit. The
 * builders and actions share the IDs and image numbers below, and a row is valid only while both
 * sides use the same ones.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/tests/SaveFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace replydecodertests {
namespace {

using namespace pryltrade;
using namespace pryltrade::savefixtures;
using Action = ServiceSaveAction;
using Reply = ServiceSaveReply;

// Shared by actions and replies. The tests need the last three to stay different from one another
// and from the fours and eights used as foreign IDs.
const std::string rom(40, 'a');
const std::string session(32, '5');
const std::string uploadOperation(32, '6');
const std::string abortOperation(32, '7');

// Goes through the codec's own writer, so the receipt inside a hand-built reply has the regular
// form unless a case edits it afterwards.
std::string receiptText(const ServiceSaveReceipt& receipt)
{
    return text(ServiceLedgerTradeCodec::json(ServiceLedgerTradeCodec::receiptJSON(receipt)));
}

std::string imageText(const std::vector<std::uint8_t>& bytes)
{
    return ServiceLedgerTradeCodec::base64(bytes);
}

// The right answer to `upload`: same base, same operation and the digest of `image(3)`. It does
// not answer `operation`, whose intent was built with other values.
ServiceSaveReceipt uploaded()
{
    return checkpoint(enrollment(), image(3), uploadOperation, 2);
}

// What `replace` should bring back: the enrollment's receipt under a new campaign and lineage,
// with the operation and image the action sends. Account, player and revision remain those of the
// enrollment.
ServiceSaveReceipt replacement()
{
    ServiceSaveReceipt receipt = enrollment();
    receipt.scope.campaignID = std::string(32, 'c');
    receipt.scope.lineage = "89abcdef";
    receipt.transactionID = uploadOperation;
    receipt.digest = ServiceSaveCodec::digest(image(4));
    return receipt;
}

// The stored form of a proof also serves as the reply body. Only the abort's operation varies;
// target and digest belong to the fixture's `intent()`.
std::string proofText(const std::string& operation)
{
    ServiceSaveAbortedProof proof { scope(), operation, intent().operationID(),
        ServiceSaveCodec::digest(intent().canonicalBody()) };
    return text(proof.persistenceData());
}

// The actions are functions, so nothing is built until a test calls them. A row then gets its own
// fresh action, and an exception while building it would surface inside the test.
const std::function<Action()> enroll = [] {
    return Action { Action::Enroll { rom, std::string(32, '1'), image(1) } };
};
const std::function<Action()> replace = [] {
    return Action { Action::ReplaceCampaign { enrollment(), uploadOperation, image(4) } };
};
const std::function<Action()> download = [] { return Action { Action::Download { rom } }; };
const std::function<Action()> begin = [] { return Action { Action::Begin { enrollment() } }; };
const std::function<Action()> end = [] { return Action { Action::End { rom, session } }; };
// The empty braces are a value-initialized purpose; the reply expected for it is an ordinary
// checkpoint receipt.
const std::function<Action()> upload = [] {
    return Action { Action::Upload { enrollment(), session, uploadOperation, {}, image(3) } };
};
const std::function<Action()> receipt = [] {
    return Action { Action::Receipt { scope(), uploadOperation } };
};
const std::function<Action()> status = [] { return Action { Action::CampaignStatus { rom } }; };
// Unlike `receipt`, which asks by scope and operation ID, this hands over the whole intent. The
// reply can therefore be compared with the upload's image digest and base, and may be either a
// receipt or a proof of abort.
const std::function<Action()> operation = [] { return Action { Action::Operation { intent() } }; };
const std::function<Action()> abortion
    = [] { return Action { Action::Abort { ServiceSaveAbortIntent(intent(), abortOperation) } }; };

struct ReplyCase {
    const char* name;
    std::function<Action()> action;
    std::function<std::string()> body;
    // The state of an accepted reply; none when the reply is refused.
    std::function<std::optional<Reply::State>()> state;
    // Used only when `state` yields nothing. One row overrides it, the receipt with a malformed
    // player.
    ServiceSaveError refusal = invalidResponse;
};

std::function<std::optional<Reply::State>()> refused()
{
    return [] { return std::nullopt; };
}

class ServiceSaveReplyDecoding : public testing::TestWithParam<ReplyCase> { };

TEST_P(ServiceSaveReplyDecoding, AcceptsOnlyTheAnswerToWhatWasAsked)
{
    const ReplyCase& c = GetParam();
    const std::vector<std::uint8_t> body = bytes(c.body());
    // The action is created inside the lambda, so that `saveError` covers its construction as well
    // as the decoding. The player and the number 42 are handed in by the caller and must come out
    // unchanged in the `Reply`.
    const auto decode = [&] { return ServiceSaveCodec::decode(body, c.action(), "player-1", 42); };
    // An empty optional selects the refusal branch, so a row cannot expect both a state and an
    // error.
    if (const auto expected = c.state()) {
        EXPECT_EQ(decode(), (Reply { "player-1", 42, *expected }));
    } else {
        EXPECT_EQ(saveError(decode), c.refusal);
    }
}

// `enrolled` and `account` are pasted in as raw JSON, so strings need their own quotes; this lets
// a row put a number where a boolean belongs. The padding adds spaces before the closing brace,
// which lengthens the text without changing its meaning.
std::string withCampaignStatus(
    const std::string& enrolled, const std::string& account, std::size_t padding = 0)
{
    return R"({"state":"campaign_status","player":"player-1","rom":")" + rom + R"(","enrolled":)" + enrolled
        + R"(,"account":)" + account + std::string(padding, ' ') + "}";
}

// `rest` is inserted directly after the receipt and must therefore begin with a comma when it is
// not empty.
std::string withReceipt(const std::string& state, const ServiceSaveReceipt& r, const std::string& rest = "")
{
    return R"({"state":")" + state + R"(","receipt":)" + receiptText(r) + rest + "}";
}

// A full image is 174764 base64 characters. The line break row first takes one character off and
// then inserts a `\n` escape that decodes to one, so the length comes out right and only the
// foreign character is left to notice.
std::string downloaded(const std::string& image)
{
    return withReceipt("snapshot", enrollment(), R"(,"image":")" + image + "\"");
}

// The rows go action by action, usually the accepted reply first and then variants of it. Besides
// the form of the JSON they test the tie to the request: operation, session, campaign, lineage and
// digest must agree with what was sent.
INSTANTIATE_TEST_SUITE_P(Table, ServiceSaveReplyDecoding,
    testing::Values(ReplyCase { "enrolled", enroll, [] { return withReceipt("enrolled", enrollment()); },
                        [] { return Reply::State { Reply::Enrolled { enrollment() } }; } },
        ReplyCase { "enrolledWithWhitespace", enroll,
            [] {
                // Tabs, spaces, carriage returns and line feeds between tokens are allowed in a
                // reply, unlike in the stored forms, which must match byte for byte.
                return " {\t\"state\" : \"enrolled\",\r\n\"receipt\": " + receiptText(enrollment()) + " }\n";
            },
            [] { return Reply::State { Reply::Enrolled { enrollment() } }; } },
        ReplyCase { "repeatedState", enroll,
            [] { return R"({"state":"enrolled",)" + withReceipt("enrolled", enrollment()).substr(1); },
            refused() },
        ReplyCase { "repeatedReceiptMember", enroll,
            [] {
                // `substr(1)` drops the receipt's opening brace so that a second `counter` can be
                // put in front. Many parsers would quietly keep one of the two.
                const std::string r = receiptText(enrollment());
                return R"({"state":"enrolled","receipt":{"counter":1,)" + r.substr(1) + "}";
            },
            refused() },
        ReplyCase { "byteOrderMark", enroll,
            [] { return "\xEF\xBB\xBF" + withReceipt("enrolled", enrollment()); }, refused() },
        ReplyCase { "nonBreakingSpace", enroll,
            [] { return "{\xC2\xA0" + withReceipt("enrolled", enrollment()).substr(1); }, refused() },
        ReplyCase { "extraMember", enroll,
            [] { return withReceipt("enrolled", enrollment(), R"(,"note":null)"); }, refused() },
        ReplyCase { "array", enroll, [] { return withReceipt("enrolled", enrollment(), R"(,"note":[])"); },
            refused() },
        ReplyCase { "fraction", enroll,
            [] {
                std::string r = withReceipt("enrolled", enrollment());
                // 11 is the length of `"counter":1`. The value stays the same, but it is now
                // written as a fraction, and counters must be integers.
                return r.replace(r.find(R"("counter":1)"), 11, R"("counter":1.0)");
            },
            refused() },
        ReplyCase { "secondNestedObject", enroll,
            [] { return withReceipt("enrolled", enrollment(), R"(,"other":{})"); }, refused() },
        ReplyCase { "enrolledUnderAnotherOperation", enroll,
            [] {
                ServiceSaveReceipt r = enrollment();
                // The receipt is well formed but names another operation than the 32 ones sent
                // with `enroll`.
                r.transactionID = uploadOperation;
                return withReceipt("enrolled", r);
            },
            refused() },
        ReplyCase { "receiptOfMalformedPlayer", enroll,
            [] {
                std::string r = withReceipt("enrolled", enrollment());
                // The replacement has the same 8 characters except for a space in place of the
                // hyphen. The malformed ID is reported as `invalidRequest`, unlike the other
                // refusals in this table.
                return r.replace(r.find("player-1"), 8, "player 1");
            },
            refused(), invalidRequest },
        ReplyCase { "statusEnrolled", status, [] { return withCampaignStatus("true", R"("account-1")"); },
            [] {
                return Reply::State { Reply::CampaignStatus { rom, true, "account-1" } };
            } },
        ReplyCase { "statusFree", status, [] { return withCampaignStatus("false", "null"); },
            [] {
                return Reply::State { Reply::CampaignStatus { rom, false, std::nullopt } };
            } },
        ReplyCase { "statusFreeWithAccount", status,
            [] { return withCampaignStatus("false", R"("account-1")"); },
            [] {
                // A rom that is not enrolled may still come with an account. The reverse, enrolled
                // without an account, is refused below.
                return Reply::State { Reply::CampaignStatus { rom, false, "account-1" } };
            } },
        ReplyCase { "statusEnrolledAsNumber", status,
            [] { return withCampaignStatus("1", R"("account-1")"); }, refused() },
        ReplyCase { "statusEnrolledWithoutAccount", status, [] { return withCampaignStatus("true", "null"); },
            refused() },
        ReplyCase { "statusAtLimit", status,
            [] {
                // The unpadded length is subtracted so that the body is exactly 4096 bytes, the
                // largest accepted for this reply; the next row makes it 4097.
                return withCampaignStatus("false", "null", 4096 - withCampaignStatus("false", "null").size());
            },
            [] {
                return Reply::State { Reply::CampaignStatus { rom, false, std::nullopt } };
            } },
        ReplyCase { "statusOverLimit", status,
            [] {
                return withCampaignStatus("false", "null", 4097 - withCampaignStatus("false", "null").size());
            },
            refused() },
        ReplyCase { "accepted", upload,
            [] { return withReceipt("accepted", uploaded(), R"(,"session":")" + session + "\""); },
            [] {
                return Reply::State { Reply::Accepted { uploaded(), session } };
            } },
        ReplyCase { "acceptedTwoRevisionsOn", upload,
            [] {
                ServiceSaveReceipt r = uploaded();
                // Both numbers rise together, so the receipt still follows its stated base by the
                // same distance. It is refused because that base is no longer the revision the
                // upload was made on.
                r.revision += 1, r.baseRevision += 1;
                return withReceipt("accepted", r, R"(,"session":")" + session + "\"");
            },
            refused() },
        ReplyCase { "acceptedWithoutBaseDigest", upload,
            [] {
                std::string r = withReceipt("accepted", uploaded(), R"(,"session":")" + session + "\"");
                return r.replace(r.find(R"("base_digest":")"), 16 + 64 + 1, R"("base_digest":null)");
            },
            refused() },
        ReplyCase { "acceptedInAnotherSession", upload,
            [] {
                return withReceipt("accepted", uploaded(), R"(,"session":")" + std::string(32, '4') + "\"");
            },
            refused() },
        ReplyCase { "snapshot", download, [] { return downloaded(imageText(image(1))); },
            [] {
                return Reply::State { Reply::Snapshot { enrollment(), image(1) } };
            } },
        ReplyCase { "snapshotWithLineBreak", download,
            [] { return downloaded(imageText(image(1)).substr(0, 174763).insert(76, "\\n")); }, refused() },
        ReplyCase { "snapshotUnpadded", download,
            [] {
                std::vector<std::uint8_t> bytes = image(1);
                return downloaded(imageText(bytes).substr(0, 174762));
            },
            refused() },
        ReplyCase {
            "snapshotOfOtherBytes", download, [] { return downloaded(imageText(image(9))); }, refused() },
        ReplyCase { "replaced", replace, [] { return withReceipt("replaced", replacement()); },
            [] { return Reply::State { Reply::Replaced { replacement() } }; } },
        ReplyCase { "replacedKeepingCampaign", replace,
            [] {
                ServiceSaveReceipt r = replacement();
                // A replacement has to start a new campaign; a receipt that keeps the old one is
                // not a valid answer. The next row makes the same point for the lineage.
                r.scope.campaignID = enrollment().scope.campaignID;
                return withReceipt("replaced", r);
            },
            refused() },
        ReplyCase { "replacedKeepingLineage", replace,
            [] {
                ServiceSaveReceipt r = replacement();
                r.scope.lineage = enrollment().scope.lineage;
                return withReceipt("replaced", r);
            },
            refused() },
        ReplyCase { "replacedInAnotherAccount", replace,
            [] {
                ServiceSaveReceipt r = replacement();
                // Campaign and lineage change in a replacement, but the account must not.
                r.scope.accountID = "account-2";
                return withReceipt("replaced", r);
            },
            refused() },
        ReplyCase { "session", begin,
            [] { return withReceipt("session", enrollment(), R"(,"session":")" + session + "\""); },
            [] {
                return Reply::State { Reply::Session { enrollment(), session } };
            } },
        ReplyCase { "sessionOnOtherCounter", begin,
            [] {
                ServiceSaveReceipt r = enrollment();
                // The receipt in a session reply must repeat the head that `begin` sent, down to
                // its counter.
                r.counter = 7;
                return withReceipt("session", r, R"(,"session":")" + session + "\"");
            },
            refused() },
        ReplyCase { "ended", end,
            [] { return R"({"state":"ended","rom":")" + rom + R"(","session":")" + session + "\"}"; },
            [] {
                return Reply::State { Reply::Ended { rom, session } };
            } },
        ReplyCase { "endedOtherSession", end,
            [] {
                return R"({"state":"ended","rom":")" + rom + R"(","session":")" + std::string(32, '4')
                    + "\"}";
            },
            refused() },
        ReplyCase { "receipt", receipt, [] { return withReceipt("receipt", uploaded()); },
            [] { return Reply::State { Reply::Receipt { uploaded() } }; } },
        ReplyCase { "receiptOfOtherOperation", receipt,
            [] {
                ServiceSaveReceipt r = uploaded();
                r.transactionID = std::string(32, '4');
                return withReceipt("receipt", r);
            },
            refused() },
        ReplyCase {
            "receiptOfWrongState", receipt, [] { return withReceipt("accepted", uploaded()); }, refused() },
        ReplyCase { "operationAccepted", operation, [] { return withReceipt("receipt", intentReceipt()); },
            [] { return Reply::State { Reply::Receipt { intentReceipt() } }; } },
        ReplyCase { "operationAborted", operation, [] { return proofText(std::string(32, '8')); },
            [] {
                // An operation query names no abort, so a proof under any valid abort ID is
                // accepted, here the eights. It must still target this upload and carry its
                // digest.
                return Reply::State { Reply::Aborted {
                    ServiceSaveAbortedProof { scope(), std::string(32, '8'), intent().operationID(),
                        ServiceSaveCodec::digest(intent().canonicalBody()) } } };
            } },
        ReplyCase { "operationPending", operation, [] { return R"({"state":"pending"})"; }, refused() },
        ReplyCase { "operationAcceptedOtherImage", operation,
            [] { return withReceipt("receipt", uploaded()); }, refused() },
        ReplyCase { "abortAborted", abortion, [] { return proofText(abortOperation); },
            [] {
                // Here the request named its abort, so the proof must carry that ID; the same
                // proof under the eights is refused. The last row shows that an abort may also be
                // answered with the upload's receipt, when the upload was accepted after all.
                return Reply::State { Reply::Aborted { ServiceSaveAbortedProof { scope(), abortOperation,
                    intent().operationID(), ServiceSaveCodec::digest(intent().canonicalBody()) } } };
            } },
        ReplyCase {
            "abortAbortedByAnother", abortion, [] { return proofText(std::string(32, '8')); }, refused() },
        ReplyCase { "abortAcceptedAfterAll", abortion, [] { return withReceipt("receipt", intentReceipt()); },
            [] { return Reply::State { Reply::Receipt { intentReceipt() } }; } }),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(ServiceSaveReplyDecoding, RefusesAnOperationQueryForAnotherPlayer)
{
    // The same body and action pass for player-1 in the table. Here the caller's player differs
    // from the one in the intent, and this alone must lead to a refusal.
    EXPECT_EQ(saveError([] {
        ServiceSaveCodec::decode(bytes(withReceipt("receipt", intentReceipt())), operation(), "player-2", 1);
    }),
        invalidResponse);
}

} // namespace
} // namespace replydecodertests
