/*
 * Exercises the reply side of the ferry protocol: a request and a result go into an envelope, and
 * FerryResponse must accept or refuse the bytes for that request. Small builders make one valid
 * result of each kind, and with() and without() change a copy of it, so most refusals are one edit
 * away from something accepted. Rows of Reply pair a request with such a result, and check() runs
 * them all the same way. The builders share identifiers and images with the requests, so changing
 * one of these constants can break rows in several tests.
 */
#include "FerryFixtures.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryResponse.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylferry {
namespace {

using namespace fixtures;
using Object = FerryValue::Object;

// Three different identifiers, so that a reply naming the wrong operation or transfer cannot match
// by accident. Requests are mostly made for op and transfer; otherOp is the operation of a cancel
// or an arrival, or the wrong target in a refused row.
const std::string op = hex('a', 32);
const std::string otherOp = hex('b', 32);
const std::string transfer = hex('f', 32);

// Adds the member, or replaces it if the key is already there. The value must be an object, since
// the result of object() is dereferenced unchecked. The edit is made on a copy, so calls can be
// nested to stack several changes without touching the shared result they start from.
FerryValue with(FerryValue value, const std::string& key, FerryValue member)
{
    Object object = *value.object();
    object[key] = std::move(member);
    return object;
}

// Erasing a key that is not there changes nothing, so a misspelt key would leave the result valid
// and make a row that expects a refusal fail.
FerryValue without(FerryValue value, const std::string& key)
{
    Object object = *value.object();
    object.erase(key);
    return object;
}

// Serves both as the whole result of a stage request and as the "initialization" member of a
// pending journey. Its digest is that of image(7); the same result with the digest of image(8) is
// refused as a stage of another image.
FerryValue initializationResult()
{
    return Object { { "kind", "initialization" }, { "operation", op }, { "transfer", transfer },
        { "sequence", 1 }, { "digest", imageDigest(7) }, { "phase", "awaiting_verified_native_intro" },
        { "policy", "standard" }, { "counter", 3 }, { "starter_species", nullptr },
        { "starter_story_markers", false }, { "native_execution_verified", false },
        { "arrival_available", false } };
}

// Makes two links of one chain. An enrolment goes from revision 0 to 1 with no base digest and
// ends at the digest of nines; any other purpose goes from 1 to 2, starts from that same digest of
// nines and ends at the digest of image(7), the image that arrive() sends.
FerryValue receipt(const std::string& purpose)
{
    const bool enrolment = purpose == "enrollment";
    return Object { { "scope",
                        Object { { "account", account }, { "player", profile },
                            { "rom", std::string(rom(FerryRegion::johto)) }, { "campaign", hex('c', 32) },
                            { "lineage", hex('1', 8) } } },
        { "transaction", hex('7', 32) }, { "purpose", purpose }, { "trade", nullptr },
        { "digest", enrolment ? hex('9', 64) : imageDigest(7) }, { "base_revision", enrolment ? 0 : 1 },
        { "revision", enrolment ? 1 : 2 }, { "counter", 5 },
        { "base_digest", enrolment ? FerryValue() : FerryValue(hex('9', 64)) } };
}

// Only the state follows the argument; the phase stays "awaiting_initialization". A cancelled
// journey therefore needs its phase replaced as well, as the terminal test does.
FerryValue progress(const std::string& state)
{
    return Object { { "transfer", transfer }, { "state", state }, { "source_region", "kanto" },
        { "destination", "johto" }, { "region_revision", 3 }, { "phase", "awaiting_initialization" },
        { "fare", 0 }, { "arrival_available", false } };
}

// Carries otherOp, the operation that arrive() sends, and a receipt for image(7), so it answers
// that request as well as a status by transfer. The region and the receipt's rom both belong to
// johto, so changing the region alone makes the record contradict itself.
FerryValue arrivalRecord()
{
    return Object { { "kind", "arrival" }, { "operation", otherOp }, { "transfer", transfer },
        { "state", "arrived" }, { "profile", profile }, { "region", "johto" }, { "region_revision", 4 },
        { "fare", 0 }, { "receipt", receipt("ferry-arrival") } };
}

// "operation" is the cancel's own identifier and the target is the operation it ended. A begin or
// a status for op is thus answered by cancellation(op), although the record's own operation is
// otherOp.
FerryValue cancellation(const std::string& target)
{
    return Object { { "kind", "cancel" }, { "state", "cancelled" }, { "operation", otherOp },
        { "target_operation", target }, { "transfer", nullptr } };
}

// The argument is either null or an object with an operation and a digest. The arrival record has
// to agree with it: the record with an initialization is accepted only for the request that named
// that initialization.
FerryRequest arrive(const FerryValue& initialization)
{
    return FerryRequest::make(account, profile, FerryAction::arrive,
        { { "transfer", transfer }, { "operation", otherOp }, { "image", image(7) },
            { "initialization", initialization } });
}

// With no digest given, the request still has a well-formed one of 64 digits, so it can be built
// and the mismatch shows up only when the reply is judged.
FerryRequest download(const std::optional<std::string>& digest)
{
    return FerryRequest::make(account, profile, FerryAction::download,
        { { "transfer", transfer }, { "kind", "target" }, { "digest", digest.value_or(hex('0', 64)) } });
}

// One row of a table. The text in why is printed with a failure, and accepted is the expected
// outcome, not something read from the reply.
struct Reply {
    const char* why;
    FerryRequest request;
    FerryValue result;
    bool accepted;
};

// An accepted reply must keep its result and its bytes unchanged and rebuild to an equal response.
// A refused one must throw a FerryError of one of two cases; a FerryError of another case fails
// the row.
void check(const Reply& reply)
{
    SCOPED_TRACE(reply.why);
    // The namespace has to be spelled out because the parameter, also called reply, hides the
    // fixture function of that name.
    const std::vector<std::uint8_t> body = fixtures::reply(reply.request, reply.result);
    if (reply.accepted) {
        const FerryResponse response(body, reply.request);
        EXPECT_EQ(response.result(), reply.result);
        EXPECT_EQ(response.encoded(), body);
        // Feeds the response its own bytes and its own request, which proves that the two together
        // are enough to restore it.
        EXPECT_EQ(FerryResponse(response.encoded(), response.request()), response);
        return;
    }
    try {
        // Building the temporary is the whole test, since the constructor does the checking.
        // Reaching the next line means that the reply was taken.
        FerryResponse(body, reply.request);
        ADD_FAILURE() << "accepted";
    } catch (const FerryError& error) {
        EXPECT_TRUE(error.errorCase() == FerryError::Case::invalidResponse
            || error.errorCase() == FerryError::Case::invalidRequest)
            << error.what();
    }
}

TEST(FerryResponseTest, TheEnvelopeEchoesTheRequestExactly)
{
    const FerryRequest sent = quote();
    // Edits the serialized text rather than a value, so it can also produce envelopes of the wrong
    // shape. If the text to replace is not found, std::string::replace throws std::out_of_range,
    // which is not the expected error, so the row fails instead of passing unnoticed.
    const auto body = [&](const std::string& replace, const std::string& by) {
        std::string envelope = text(reply(sent, Object { { "state", "x" } }));
        envelope.replace(envelope.find(replace), replace.size(), by);
        return bytes(envelope);
    };
    // Each pair is a text and what takes its place, and only its first occurrence is changed. The
    // pair that removes the schema takes the comma before it too, so that what is left is still
    // well-formed JSON.
    for (const auto& [replace, by] : std::vector<std::pair<std::string, std::string>> {
             { "\"schema\":1", "\"schema\":1,\"seventh\":null" },
             { "\"schema\":1", "\"schema\":2" },
             { "\"schema\":1", "\"schema\":\"1\"" },
             { ",\"schema\":1", "" },
             { "\"acct-1\"", "\"acct-2\"" },
             { "\"red_2\"", "\"red_3\"" },
             { "\"quote\"", "\"status\"" },
             { sent.nonce(), std::string(32, '0') },
             { "{\"state\":\"x\"}", "[]" },
         }) {
        SCOPED_TRACE(replace + " -> " + by);
        EXPECT_THROW(FerryResponse(body(replace, by), sent), FerryError);
    }
    // Text that does not parse is reported with the JSON error type, unlike an envelope that
    // parses but does not fit the request.
    EXPECT_THROW(FerryResponse(bytes("not json"), sent), FerryJsonError);
}

TEST(FerryResponseTest, BodiesAreMeasuredBeforeTheyAreParsed)
{
    const FerryRequest registering = FerryRequest::make(account, profile, FerryAction::registerIdentity,
        { { "expected", head(FerryRegion::kanto) }, { "region_revision", 1 } });
    // Trailing spaces are legal after a JSON document, so padding changes the length and nothing
    // else. The size must not be below the body's own length, because resize would then cut the
    // document off.
    const auto padded = [](std::vector<std::uint8_t> body, std::size_t size) {
        body.resize(size, ' ');
        return body;
    };
    const auto registered = reply(registering, Object { { "state", "registered" } });
    // The limit itself is still allowed; one byte more is refused, although the document inside is
    // the same.
    EXPECT_NO_THROW(FerryResponse(padded(registered, FerryCodec::maximumBytes), registering));
    EXPECT_THROW(FerryResponse(padded(registered, FerryCodec::maximumBytes + 1), registering), FerryError);
    // Over the limit, even a body that is not JSON is refused as a reply, not parsed.
    try {
        FerryResponse(std::vector<std::uint8_t>(FerryCodec::maximumBytes + 1, '{'), registering);
        ADD_FAILURE() << "accepted";
    } catch (const FerryError& error) {
        EXPECT_EQ(error.errorCase(), FerryError::Case::invalidResponse);
    }

    // A quote has a larger limit than a registration. The size 400000 lies between the two: the
    // padded quote of that size is accepted here, and the padded registration is refused at the
    // end of the test.
    const FerryRequest quoting = quote();
    const FerryValue quoted = Object { { "intent", intent() },
        { "intent_digest", FerryCodec::intentDigest(intent()) }, { "plan", Object { { "fare", 0 } } } };
    EXPECT_NO_THROW(FerryResponse(padded(reply(quoting, quoted), 400000), quoting));
    EXPECT_NO_THROW(FerryResponse(padded(reply(quoting, quoted), FerryCodec::maximumQuoteBytes), quoting));
    EXPECT_THROW(FerryResponse(padded(reply(quoting, quoted), FerryCodec::maximumQuoteBytes + 1), quoting),
        FerryError);
    EXPECT_THROW(FerryResponse(padded(registered, 400000), registering), FerryError);
}

// Every table entry that expects a refusal differs from an accepted one in its result or in the
// request it answers. When a rule changes, change the accepted result first, or its variants will
// be refused for the wrong reason.
TEST(FerryResponseTest, ResultsOfEachActionKeepTheirRules)
{
    const FerryRequest quoting = quote();
    const FerryValue quoted
        = Object { { "intent", intent() }, { "intent_digest", FerryCodec::intentDigest(intent()) },
              { "plan", Object { { "fare", 0 }, { "seats", 3 } } } };
    const FerryRequest registering = FerryRequest::make(account, profile, FerryAction::registerIdentity,
        { { "expected", head(FerryRegion::kanto) }, { "region_revision", 1 } });
    const FerryRequest registeringPC = FerryRequest::make(account, profile, FerryAction::registerPC,
        { { "expected", head(FerryRegion::kanto) }, { "region_revision", 1 } });
    // A full box is the upper edge: 420 of 420 occupied is accepted, while 421 occupied, or a
    // capacity of 419, is refused. The projection must be the head that the request expected, so
    // the one for hoenn does not pass.
    const FerryValue pc
        = Object { { "profile", profile }, { "revision", 1 }, { "digest", hex('e', 64) }, { "capacity", 420 },
              { "occupied", 420 }, { "projection", head(FerryRegion::kanto) }, { "region_revision", 1 } };
    const FerryRequest asking = context(transfer);
    const FerryValue contextResult = Object { { "transfer", transfer }, { "begin_operation", op },
        { "intent", intent() }, { "intent_digest", FerryCodec::intentDigest(intent()) },
        { "candidate_digest", nullptr }, { "native_identity_digest", hex('e', 64) } };
    // An intent with a target calls for a candidate digest, and the plain intent goes with a null
    // one. Rows that use this also recompute intent_digest, as the old digest would no longer fit
    // the changed intent.
    const FerryValue targeted = with(intent(), "target", head(FerryRegion::johto));
    // Holds the image together with its digest. The accepted download asks for exactly this
    // digest, and a request for any other one refuses the same result.
    const FerryValue imageResult
        = Object { { "transfer", transfer }, { "digest", imageDigest(4) }, { "image", image(4) } };
    const FerryRequest staging = stage(transfer, op);
    const FerryValue stageResult = initializationResult();

    // Ranges are tested on both sides of their edges. The starter species may be null or from 1 to
    // 386, so 0 and 387 are refused; the counter may equal counterLimit but not exceed it.
    for (const Reply& reply : std::vector<Reply> {
             { "quote", quoting, quoted, true },
             { "quote with fare", quoting, with(quoted, "plan", Object { { "fare", 1 } }), false },
             { "quote to another region", quote("hoenn"), quoted, false },
             { "quote with another digest", quoting, with(quoted, "intent_digest", hex('0', 64)), false },
             { "registered", registering, Object { { "state", "registered" } }, true },
             { "Registered", registering, Object { { "state", "Registered" } }, false },
             { "registered and more", registering, Object { { "state", "registered" }, { "x", 1 } }, false },
             { "pc", registeringPC, pc, true },
             { "pc occupied 421", registeringPC, with(pc, "occupied", 421), false },
             { "pc capacity 419", registeringPC, with(pc, "capacity", 419), false },
             { "pc projection differs", registeringPC, with(pc, "projection", head(FerryRegion::hoenn)),
                 false },
             { "context", asking, contextResult, true },
             { "context with null transfer", asking, with(contextResult, "transfer", nullptr), false },
             { "context with upper transfer", asking, with(contextResult, "transfer", std::string(32, 'F')),
                 false },
             { "context with a target needs a candidate digest", asking,
                 with(with(contextResult, "intent", targeted), "intent_digest",
                     FerryCodec::intentDigest(targeted)),
                 false },
             { "context with a target and its candidate digest", asking,
                 with(with(with(contextResult, "intent", targeted), "intent_digest",
                          FerryCodec::intentDigest(targeted)),
                     "candidate_digest", hex('2', 64)),
                 true },
             { "download", download(imageDigest(4)), imageResult, true },
             { "download of another digest", download(std::nullopt), imageResult, false },
             { "download whose digest is not its image's", download(imageDigest(4)),
                 with(imageResult, "digest", imageDigest(5)), false },
             { "stage", staging, stageResult, true },
             { "stage of another image", staging, with(stageResult, "digest", imageDigest(8)), false },
             { "stage with starter 386", staging, with(stageResult, "starter_species", 386), true },
             { "stage with starter 1", staging, with(stageResult, "starter_species", 1), true },
             { "stage with starter 0", staging, with(stageResult, "starter_species", 0), false },
             { "stage with starter 387", staging, with(stageResult, "starter_species", 387), false },
             { "stage with counter at the limit", staging,
                 with(stageResult, "counter", FerryCodec::counterLimit), true },
             { "stage with counter over", staging, with(stageResult, "counter", FerryCodec::counterLimit + 1),
                 false },
         })
        check(reply);
}

// The same record can be right for one request and wrong for another: an arrival answers a status
// or an arrive but not a begin, and a pending journey answers a status but not an arrive.
TEST(FerryResponseTest, JourneyRepliesFollowTheirStates)
{
    const FerryRequest beginning = begin(op);
    const FerryValue beginRecord = Object { { "kind", "begin" }, { "operation", op },
        { "transfer", transfer }, { "state", "pending" }, { "phase", "awaiting_initialization" } };
    // The cancel runs under otherOp and aims at op, the same pairing that cancellation(op) reports
    // back.
    const FerryRequest cancelling = cancel(otherOp, op, intent());
    const FerryRequest byTransfer = status("transfer", transfer);
    const FerryRequest byOperation = status("operation", op);
    // A pending journey may carry its initialization, provided that it names the same transfer.
    // The table changes only the nested transfer to show that the outer one matching is not
    // enough.
    const FerryValue pendingInitialized = with(progress("pending"), "initialization", initializationResult());
    const FerryValue initialization = Object { { "operation", op }, { "digest", hex('3', 64) } };
    // The initialization and the baseline belong together: the record is accepted with both and
    // refused with the initialization alone. The baseline is the enrolment receipt, whose final
    // digest is the base digest of the arrival receipt.
    const FerryValue withBaseline
        = with(with(arrivalRecord(), "initialization", initialization), "baseline", receipt("enrollment"));

    // Receipts are judged by purpose. An enrolment with a base digest is refused, and so is an
    // arrival whose base revision is 0, since an arrival has to build on an earlier revision. The
    // arrival's region revision must likewise be past the first: 4 is accepted and 1 is not.
    for (const Reply& reply :
        std::vector<Reply> {
            { "begin pending", beginning, beginRecord, true },
            { "begin for another operation", beginning, with(beginRecord, "operation", otherOp), false },
            { "begin cancelled", beginning, cancellation(op), true },
            { "begin cancelled for another", beginning, cancellation(otherOp), false },
            { "begin arrived", beginning, arrivalRecord(), false },
            { "cancel", cancelling, cancellation(op), true },
            { "cancel pending", cancelling, with(cancellation(op), "state", "pending"), false },
            { "status pending", byTransfer, progress("pending"), true },
            { "status pending initialized", byTransfer, pendingInitialized, true },
            { "status initialized for another transfer", byTransfer,
                with(pendingInitialized, "initialization",
                    with(initializationResult(), "transfer", hex('e', 32))),
                false },
            { "status cancelled initialized", byTransfer, with(pendingInitialized, "state", "cancelled"),
                false },
            { "status with the same regions", byTransfer, with(progress("pending"), "destination", "kanto"),
                false },
            { "status of another transfer", byTransfer, with(progress("pending"), "transfer", hex('e', 32)),
                false },
            { "status cancelled by operation", byOperation, cancellation(op), true },
            { "status cancelled of another operation", byOperation, cancellation(otherOp), false },
            { "status arrived", byTransfer, arrivalRecord(), true },
            { "status arrived at revision 1", byTransfer, with(arrivalRecord(), "region_revision", 1),
                false },
            { "status arrived with baseline", byTransfer, withBaseline, true },
            { "status arrived with initialization alone", byTransfer,
                with(arrivalRecord(), "initialization", initialization), false },
            { "status arrived at another cartridge", byTransfer, with(arrivalRecord(), "region", "hoenn"),
                false },
            { "enrolment with a base digest", byTransfer,
                with(withBaseline, "baseline", with(receipt("enrollment"), "base_digest", hex('9', 64))),
                false },
            { "arrival based on nothing", byTransfer,
                with(arrivalRecord(), "receipt", with(receipt("ferry-arrival"), "base_revision", 0)), false },
            { "arrival counter over", byTransfer,
                with(arrivalRecord(), "receipt",
                    with(receipt("ferry-arrival"), "counter", FerryCodec::counterLimit + 1)),
                false },
            { "arrive", arrive(nullptr), arrivalRecord(), true },
            { "arrive pending", arrive(nullptr), progress("pending"), false },
            { "arrive of another image", arrive(nullptr),
                with(arrivalRecord(), "receipt", with(receipt("ferry-arrival"), "digest", imageDigest(1))),
                false },
            { "arrive from an initialization", arrive(initialization), withBaseline, true },
            { "arrive without its initialization", arrive(nullptr), withBaseline, false },
            { "journey without state", beginning, without(beginRecord, "state"), false },
        })
        check(reply);
}

// Tells a finished journey from one that can still change, and checks that the transfer and state
// can be read from the response itself.
TEST(FerryResponseTest, TerminalOnlyForArrivedAndCancelled)
{
    const FerryRequest byTransfer = status("transfer", transfer);
    EXPECT_TRUE(FerryResponse(reply(byTransfer, arrivalRecord()), byTransfer).terminal());
    EXPECT_FALSE(FerryResponse(reply(byTransfer, progress("pending")), byTransfer).terminal());
    // Both members are changed together because progress() would otherwise leave a cancelled state
    // with a phase that is still waiting.
    const FerryResponse cancelled(
        reply(byTransfer, with(progress("cancelled"), "phase", "cancelled")), byTransfer);
    EXPECT_TRUE(cancelled.terminal());
    EXPECT_EQ(cancelled.transfer(), transfer);
    EXPECT_EQ(cancelled.state(), "cancelled");
}

} // namespace
} // namespace prylferry
