/*
 * Checks the records kept around a save upload: the intent to upload, the intent to abort it, the
 * accepted receipt and the proof of an abort. The tests take a valid fixture value or its stored
 * text, make a small change and compare the error that comes back. Malformed intents are expected
 * to give `invalidRequest`, while receipts and proofs that do not fit their upload give
 * `invalidResponse`. The last tests drive the JSON reader to its limits on bytes, depth, members
 * and objects.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/tests/SaveFixtures.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace intenttests {
namespace {

using namespace pryltrade;
using namespace pryltrade::savefixtures;

// Replaces the first occurrence of `from` in `text`; the test fails when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    // A non-fatal check, because gtest's fatal `ASSERT` macros need a function that returns void.
    // A miss is recorded together with the pattern, and the function carries on.
    EXPECT_NE(at, std::string::npos) << from;
    // Without this guard a miss would call `replace` at `npos`, which throws `std::out_of_range`
    // and hides the recorded failure.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(ServiceSaveIntent, RefusesAMalformedUpload)
{
    // The upload cases reuse the base's own transaction ID, use upper-case letters in the
    // operation, send 131071 bytes instead of 131072, and build on a base with no room for another
    // revision. The provenance cases pass a zero, 2^63 (one above the largest signed 64-bit value)
    // and an upper-case digest. The last two try to abort under the upload's own operation and
    // under the transaction of the upload's base.
    const std::function<void()> refused[] = {
        [] { ServiceSaveIntent(enrollment(), enrollment().transactionID, image(2), provenance()); },
        [] { ServiceSaveIntent(enrollment(), std::string(32, 'A'), image(2), provenance()); },
        [] {
            ServiceSaveIntent(
                enrollment(), std::string(32, '2'), std::vector<std::uint8_t>(131071), provenance());
        },
        [] {
            // The checkpoint is built normally and only its revision is raised afterwards. At the
            // largest 64-bit value, base revision + 1 would overflow, so no upload can follow it.
            ServiceSaveReceipt base = checkpoint(enrollment(), image(2), std::string(32, '2'), 2);
            base.revision = std::numeric_limits<std::int64_t>::max();
            ServiceSaveIntent(base, std::string(32, '3'), image(3), provenance());
        },
        [] {
            ServiceSaveProvenance::make(
                QUuid::createUuid(), 0, 1, QUuid::createUuid(), std::string(64, 'c'), 1);
        },
        [] {
            ServiceSaveProvenance::make(
                QUuid::createUuid(), 1, std::uint64_t(1) << 63, QUuid::createUuid(), std::string(64, 'c'), 1);
        },
        [] {
            ServiceSaveProvenance::make(
                QUuid::createUuid(), 1, 1, QUuid::createUuid(), std::string(64, 'C'), 1);
        },
        [] { ServiceSaveAbortIntent(intent(), intent().operationID()); },
        [] { ServiceSaveAbortIntent(intent(), enrollment().transactionID); },
    };
    // The index goes into the message because the lambdas carry no name; case 3, for example, is
    // the largest revision.
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(saveError(refused[i]), invalidRequest) << "case " << i;
    // A base the receipt reader refuses is refused with the reader's own error.
    ServiceSaveReceipt unreadable = enrollment();
    // A trade ID on an enrollment receipt is the contradiction here. The operation and image
    // passed below are the usual valid ones, so the base decides the outcome, and the code is
    // `invalidResponse`, not the `invalidRequest` of the cases above.
    unreadable.counter = 1;
    unreadable.tradeID = std::string(32, 'f');
    EXPECT_EQ(saveError([&] { ServiceSaveIntent(unreadable, std::string(32, '2'), image(2), provenance()); }),
        invalidResponse);
}

TEST(ServiceSaveIntent, CanonicalBodyIsTheUploadOfTheBaseRevision)
{
    // Members stand in alphabetical order without white space, since the digest is taken over
    // these exact bytes. `digest` and `revision` name the base being replaced, while `image`
    // carries the new bytes: 131072 of them become 174764 base64 characters. A checkpoint still
    // writes `trade`, as null.
    const std::string expected = R"({"account":"account-1","action":"upload","campaign":")"
        + std::string(32, 'b') + R"(","digest":")" + enrollment().digest + R"(","image":")"
        + QByteArray(reinterpret_cast<const char*>(image(2).data()), 131072).toBase64().toStdString()
        + R"(","lineage":"0123abcd","operation":")" + std::string(32, '2')
        + R"(","player":"player-1","purpose":"online-checkpoint","revision":1,"rom":")" + std::string(40, 'a')
        + R"(","trade":null})";
    EXPECT_EQ(text(intent().canonicalBody()), expected);
    // An abort refers to its upload by the SHA-256 of the whole canonical body, so changing one
    // byte of that body would break the link between the two.
    EXPECT_EQ(
        ServiceSaveAbortIntent(intent(), std::string(32, '7')).intentDigest(), platform::sha256Hex(expected));
}

TEST(ServiceSaveIntent, PersistedFormRestoresOnlyInItsExactBytes)
{
    // The unmodified text must restore to an equal intent first; otherwise the refusals below
    // would prove nothing.
    const std::string stored = text(intent().persistenceData());
    EXPECT_EQ(ServiceSaveIntent::restore(bytes(stored)), intent());
    const std::string lowerCartridge = "6f1c1a8e-3b7d-4c2a-9e5f-0a1b2c3d4e5f";
    // Several of these texts mean the same to an ordinary JSON parser, such as the upper-case
    // UUID, the added space and the final line feed, and are still refused. The counter 4294967298
    // is 2^32 + 2, so a reader that cut it to 32 bits would see the original 2 and miss the
    // change. The others alter the schema, set a zero generation, add or drop a member, claim a
    // trade delivery for a checkpoint, or cut off the last byte.
    const std::string changed[] = {
        replaced(stored, lowerCartridge, "6F1C1A8E-3B7D-4C2A-9E5F-0A1B2C3D4E5F"),
        replaced(stored, R"("schema":1)", R"("schema": 1)"),
        replaced(stored, R"("schema":1)", R"("schema":2)"),
        replaced(stored, R"("counter":2,)", R"("counter":4294967298,)"),
        replaced(stored, R"("generation":3)", R"("generation":0)"),
        replaced(stored, R"({"base":)", R"({"extra":1,"base":)"),
        replaced(stored, R"("purpose":"online-checkpoint","revision":1,"rom")",
            R"("purpose":"trade-delivery","revision":1,"rom")"),
        replaced(stored, R"("revision":1,"rom")", R"("rom")"),
        stored + "\n",
        stored.substr(0, stored.size() - 1),
    };
    for (std::size_t i = 0; i < std::size(changed); ++i)
        EXPECT_EQ(saveError([&] { ServiceSaveIntent::restore(bytes(changed[i])); }), invalidRequest)
            << "case " << i;
}

TEST(ServiceSaveIntent, AcceptsOnlyTheReceiptOfItsOwnUpload)
{
    // The untouched receipt has to pass, so that each refusal below can be put down to its change.
    EXPECT_NO_THROW(intent().validateAcceptedReceipt(intentReceipt()));
    // Each entry spoils one aspect of a matching receipt. Raising both revision numbers by one
    // keeps the distance between them, so a check of that distance alone would not catch it; the
    // receipt has to follow this intent's own base.
    const std::function<void(ServiceSaveReceipt&)> changes[] = {
        [](auto& r) { r.scope.lineage = "0123abce"; },
        [](auto& r) { r.transactionID = std::string(32, '3'); },
        [](auto& r) { r.revision += 1, r.baseRevision += 1; },
        [](auto& r) { r.baseDigest = std::string(64, 'e'); },
        [](auto& r) { r.digest = std::string(64, 'e'); },
        [](auto& r) { r.counter = 3; },
        [](auto& r) {
            // The trade ID is set along with the purpose, so the receipt is not refused merely for
            // a delivery that lacks its trade.
            r.purpose = ServiceSavePurpose::tradeDelivery;
            r.tradeID = std::string(32, 'f');
        },
        [](auto& r) { r.purpose = ServiceSavePurpose::ferryArrival; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh receipt for each pass keeps the changes from piling up.
        ServiceSaveReceipt receipt = intentReceipt();
        changes[i](receipt);
        EXPECT_EQ(saveError([&] { intent().validateAcceptedReceipt(receipt); }), invalidResponse)
            << "case " << i;
    }
    // The stored receipt is read back in two ways: through the intent, which can also compare it
    // with its upload, and through `ServiceSaveReceiptPersistence`, which is given the bytes
    // alone.
    const std::string stored = text(intent().acceptedReceiptData(intentReceipt()));
    EXPECT_EQ(intent().restoreAcceptedReceipt(bytes(stored)), intentReceipt());
    EXPECT_EQ(ServiceSaveReceiptPersistence::decode(bytes(stored)), intentReceipt());
    // None of these changes alters a value: a trailing space, `02` for 2 and a space after the
    // first brace. Both readers must refuse them, so the stored form has one spelling only.
    for (const std::string& changed : { stored + " ", replaced(stored, R"("counter":2)", R"("counter":02)"),
             replaced(stored, "{", "{ ") }) {
        EXPECT_EQ(saveError([&] { intent().restoreAcceptedReceipt(bytes(changed)); }), invalidResponse)
            << changed;
        EXPECT_EQ(saveError([&] { ServiceSaveReceiptPersistence::decode(bytes(changed)); }), invalidResponse);
    }
}

TEST(ServiceSaveAbortIntent, PersistedFormRestoresOnlyInItsExactBytes)
{
    const ServiceSaveAbortIntent abort(intent(), std::string(32, '7'));
    const std::string stored = text(abort.persistenceData());
    EXPECT_EQ(ServiceSaveAbortIntent::restore(bytes(stored)), abort);
    // `operation` is the abort's own ID and `target_operation` that of the upload it cancels. The
    // upload itself appears only through `intent_digest`, not through its image.
    EXPECT_EQ(text(abort.canonicalBody()),
        R"({"account":"account-1","action":"abort","campaign":")" + std::string(32, 'b')
            + R"(","intent_digest":")" + abort.intentDigest() + R"(","lineage":"0123abcd","operation":")"
            + std::string(32, '7') + R"(","player":"player-1","rom":")" + std::string(40, 'a')
            + R"(","target_operation":")" + std::string(32, '2') + R"("})");
    // The first change gives the abort the upload's operation ID, which the constructor refuses
    // too. Including the 32 sevens in the pattern makes it match the abort's ID and not the
    // upload's. The others add an unknown member and drop the opening brace.
    for (const std::string& changed : { replaced(stored, R"("operation":")" + std::string(32, '7'),
                                            R"("operation":")" + std::string(32, '2')),
             replaced(stored, R"("schema":1})", R"("schema":1,"x":null})"), stored.substr(1) }) {
        EXPECT_EQ(saveError([&] { ServiceSaveAbortIntent::restore(bytes(changed)); }), invalidRequest)
            << changed.substr(0, 40);
    }
}

// The two IDs are positional: first the abort's operation, then the upload it targets. Swapping
// them would still compile, as both are strings.
ServiceSaveAbortedProof proof()
{
    return { scope(), std::string(32, '7'), std::string(32, '2'),
        platform::sha256Hex(intent().canonicalBody()) };
}

TEST(ServiceSaveAbortedProof, ProvesOnlyTheAbortOfItsUpload)
{
    // The second argument is the abort operation expected in the proof. With `nullopt` any abort
    // of this upload will do; with a value the proof must name exactly that one, which is why the
    // eights are refused further down.
    EXPECT_NO_THROW(proof().validate(intent(), std::nullopt));
    EXPECT_NO_THROW(proof().validate(intent(), std::string(32, '7')));
    // A proof must match the upload's player, operation and digest. Its own operation may equal
    // neither the target's nor the base's transaction ID, the same rule that
    // `ServiceSaveAbortIntent` applies on construction.
    const std::function<void(ServiceSaveAbortedProof&)> changes[] = {
        [](auto& p) { p.scope.playerID = "player-2"; },
        [](auto& p) { p.targetOperationID = std::string(32, '3'); },
        [](auto& p) { p.operationID = p.targetOperationID; },
        [](auto& p) { p.operationID = enrollment().transactionID; },
        [](auto& p) { p.intentDigest = std::string(64, 'e'); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        ServiceSaveAbortedProof changed = proof();
        changes[i](changed);
        EXPECT_EQ(saveError([&] { changed.validate(intent(), std::nullopt); }), invalidResponse)
            << "case " << i;
    }
    EXPECT_EQ(saveError([] { proof().validate(intent(), std::string(32, '8')); }), invalidResponse);

    const std::string stored = text(proof().persistenceData());
    // `restore` checks the proof against an upload and an abort ID, whereas the persistence
    // decoder sees only the bytes. The same stored text therefore decodes on its own but fails
    // `restore` when another abort is expected.
    EXPECT_EQ(ServiceSaveAbortedProof::restore(bytes(stored), intent(), std::string(32, '7')), proof());
    EXPECT_EQ(ServiceSaveAbortedProofPersistence::decode(bytes(stored)), proof());
    EXPECT_EQ(
        saveError([&] { ServiceSaveAbortedProof::restore(bytes(stored), intent(), std::string(32, '8')); }),
        invalidResponse);
    EXPECT_EQ(saveError([&] { ServiceSaveAbortedProofPersistence::decode(bytes(stored + "\t")); }),
        invalidResponse);
}

TEST(ServiceSaveAbortedProof, TellsAnotherStateFromABrokenForm)
{
    // The object is complete apart from the altered state, so the first refusal concerns the state
    // alone.
    nlohmann::json object = nlohmann::json::parse(proof().persistenceData());
    object["state"] = "receipt";
    EXPECT_EQ(saveError([&] { ServiceSaveAbortedProof::decode(object); }), invalidResponse);
    // The right state is put back before the digest is removed, leaving the missing member as the
    // only defect. Here just the exception type is checked, not its code.
    object["state"] = "aborted";
    object.erase("intent_digest");
    EXPECT_THROW(ServiceSaveAbortedProof::decode(object), ServiceLedgerTradeError);
}

struct ReaderCase {
    const char* name;
    std::string text;
    bool accepted;
    // The largest number of bytes the reader may take; only the two cases around the limit set it
    // themselves.
    std::int64_t limit = 4096;
};

class SaveIntentReader : public testing::TestWithParam<ReaderCase> { };

TEST_P(SaveIntentReader, AcceptsOnlyItsSubset)
{
    const auto read = [] { return SaveIntentJSON::object(bytes(GetParam().text), GetParam().limit); };
    if (GetParam().accepted)
        EXPECT_NO_THROW(read());
    else
        EXPECT_THROW(read(), ServiceLedgerTradeError);
}

// `levels` objects, each the value of the one around it, holding an integer: levels + 1 values deep.
std::string nested(int levels)
{
    // `nested(2)` gives `{"a":{"a":0}}`, three values deep. The table uses 8 for nine levels,
    // which pass, and 9 for ten, which do not.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += R"({"a":)";
    text += "0";
    for (int i = 0; i < levels; ++i)
        text += "}";
    return text;
}

// `members(2)` gives `{"k0":{},"k1":{}}`. With 25 members there are 26 objects, still below the
// limit of 32 on objects, so the refusal is due to the member count.
std::string members(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":{}");
    return text + "}";
}

// The cases come in pairs around a limit where there is one. 9223372036854775807 is the largest
// signed 64-bit value and passes, one more fails, and the 20-digit number would still fit an
// unsigned 64-bit integer but is refused. `{"a":1}` is 7 bytes long, so it passes at limit 7 and
// fails at 6. Valid JSON such as booleans, arrays and negative numbers lies outside the subset,
// while one line feed after the object is let through.
INSTANTIATE_TEST_SUITE_P(Table, SaveIntentReader,
    testing::Values(ReaderCase { "objectThenLineFeed", "{\"a\":1}\n", true },
        ReaderCase { "objectThenOtherByte", "{\"a\":1}x", false },
        ReaderCase { "leadingZero", R"({"a":01})", false }, ReaderCase { "negative", R"({"a":-1})", false },
        ReaderCase { "boolean", R"({"a":true})", false }, ReaderCase { "array", R"({"a":[]})", false },
        ReaderCase { "trailingComma", R"({"a":1,})", false },
        ReaderCase { "repeatedKey", R"({"a":1,"a":1})", false },
        ReaderCase { "twentyDigits", R"({"a":10000000000000000000})", false },
        ReaderCase { "aboveLargestInteger", R"({"a":9223372036854775808})", false },
        ReaderCase { "largestInteger", R"({"a":9223372036854775807})", true },
        ReaderCase { "topLevelString", R"("a")", false }, ReaderCase { "empty", "", false },
        ReaderCase { "atLimit", R"({"a":1})", true, 7 }, ReaderCase { "overLimit", R"({"a":1})", false, 6 },
        ReaderCase { "twentyFourMembers", members(24), true },
        ReaderCase { "twentyFiveMembers", members(25), false }, ReaderCase { "nineLevels", nested(8), true },
        ReaderCase { "tenLevels", nested(9), false }, ReaderCase { "escapedQuote", R"({"a":"x\"y"})", true },
        ReaderCase { "controlCharacter", std::string("{\"a\":\"x") + '\x01' + "\"}", false }),
    [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(SaveIntentReader, CountsObjectsOverTheWholeDocument)
{
    // 1 top object holding 24 members each with one object, of which 7 nest one more: 32 objects pass, 33
    // not.
    auto document = [](int deeper) {
        std::string text = "{";
        for (int i = 0; i < 24; ++i)
            text
                += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + (i < deeper ? R"({"n":{}})" : "{}"));
        return text + "}";
    };
    EXPECT_NO_THROW(SaveIntentJSON::object(bytes(document(7)), 4096));
    EXPECT_THROW(SaveIntentJSON::object(bytes(document(8)), 4096), ServiceLedgerTradeError);
    // The escape must be decoded and not merely tolerated: the value has to equal the library's
    // own result, the three characters x, quote and y.
    const auto string = nlohmann::json::parse(R"({"a":"x\"y"})");
    EXPECT_EQ(SaveIntentJSON::object(bytes(R"({"a":"x\"y"})"), 64), string);
}

} // namespace
} // namespace intenttests
