/*
 * Checks the byte form of a single save record and the normal form of its owner, apart from any
 * ledger. A sample record is encoded to its canonical JSON payload, a table row edits that text,
 * and the result is framed again with a fresh digest before it is decoded, so a refusal points at
 * the edit and not at a stale digest. Other tests cover round trips, the size limits and what
 * decoding leaves to the ledger. The last ones compare owners built by make with owners filled in
 * by hand.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <gtest/gtest.h>

namespace {

using pryltradestorage::OrdinarySaveBytes;
using pryltradestorage::OrdinarySaveEvent;
using pryltradestorage::OrdinarySaveOwner;
using pryltradestorage::OrdinarySaveRecord;
using pryltradestorage::TradeJournalError;

// A file of `magic`, the digest of `payload` (in the case given) and `payload`.
OrdinarySaveBytes framedRecordFile(
    const std::string& payload, std::string_view magic = "QUORSAV1", bool upperDigest = false)
{
    const OrdinarySaveBytes json(payload.begin(), payload.end());
    // Computed over the text as given, so an edited payload still carries a matching digest and
    // gets as far as the checks on its content.
    std::string digest = pryltradestorage::JournalCodec::digest(json);
    if (upperDigest)
        std::ranges::transform(
            digest, digest.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    OrdinarySaveBytes file(magic.begin(), magic.end());
    file.insert(file.end(), digest.begin(), digest.end());
    file.insert(file.end(), json.begin(), json.end());
    return file;
}

// Carries a previous digest whatever the revision, so a test that wants a first record has to
// reset it. The event is an abort because its id appears as plain text in the payload, where the
// table can find and edit it.
OrdinarySaveRecord sampleRecord(std::uint64_t revision = 2)
{
    return { 1, ordinarytests::sampleOwner(), revision, std::string(64, 'a'),
        OrdinarySaveEvent::abortPrepared(ordinarytests::operationID(9)) };
}

std::string canonicalPayload(const OrdinarySaveRecord& record)
{
    const OrdinarySaveBytes payload = record.encoded().payload;
    return { payload.begin(), payload.end() };
}

// Changes the first occurrence only. When the text is not found the expectation fails, so a row
// cannot quietly go on with an unaltered payload.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(OrdinarySaveRecord, EveryEventRoundTripsThroughItsFileWithThePayloadDigest)
{
    const auto upload = ordinarytests::intent(1);
    // The byte values need not be meaningful receipts or proofs, since a record carries them
    // without reading them. They include 0 and 255, which plain text could not hold, and lengths
    // that need base64 padding.
    for (const OrdinarySaveEvent& event :
        { OrdinarySaveEvent::prepared(ordinarytests::TestForms::persistenceData(upload)),
            OrdinarySaveEvent::accepted({ 0, 1, 2, 255 }),
            OrdinarySaveEvent::abortPrepared(ordinarytests::operationID(2)),
            OrdinarySaveEvent::aborted({ 9 }) }) {
        OrdinarySaveRecord record = sampleRecord();
        record.event = event;
        const auto encoded = record.encoded();
        const auto decoded = OrdinarySaveRecord::decode(encoded.file);
        EXPECT_EQ(decoded.record, record);
        // The digest covers the payload alone, not the magic or the digest text in front of it.
        EXPECT_EQ(decoded.digest, pryltradestorage::JournalCodec::digest(encoded.payload));
    }
}

TEST(OrdinarySaveRecord, CanonicalPayloadSortsKeysLeavesSlashesAndOmitsAnAbsentPreviousDigest)
{
    OrdinarySaveRecord record = sampleRecord(1);
    record.previousDigest.reset();
    // Chosen because these two bytes encode to +/8=, which holds both base64 symbols that are not
    // letters or digits, and one of them is a slash that must stay unescaped.
    record.event = OrdinarySaveEvent::accepted({ 0xfb, 0xff });
    EXPECT_EQ(canonicalPayload(record),
        R"({"event":{"accepted":{"_0":"+/8="}},"revision":1,"schema":1,"scope":{"accountID":"account-1",)"
        R"("origin":"https://saves.example.com","pathPrefix":"/api"}})");
}

struct DamagedRecord {
    const char* name;
    // Called inside the test and not while the table is built, so an expectation that fails in
    // replaced is reported against its own row.
    std::function<OrdinarySaveBytes()> file;
};

class OrdinarySaveRecordDamage : public testing::TestWithParam<DamagedRecord> { };

TEST_P(OrdinarySaveRecordDamage, IsCorrupt)
{
    const OrdinarySaveBytes file = GetParam().file();
    EXPECT_EQ(journaltests::journalErrorOf([&] { OrdinarySaveRecord::decode(file); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
}

const std::string validPayload = canonicalPayload(sampleRecord());

INSTANTIATE_TEST_SUITE_P(Table, OrdinarySaveRecordDamage,
    testing::Values(DamagedRecord { "emptyPayload", [] { return framedRecordFile(""); } },
        DamagedRecord { "oneByteTooLong",
            [] {
                OrdinarySaveBytes file = framedRecordFile(validPayload);
                // The largest file allowed is 327680 bytes, so this is one more.
                file.resize(327681, ' ');
                return file;
            } },
        DamagedRecord { "checkpointMagic", [] { return framedRecordFile(validPayload, "QUORSCP2"); } },
        DamagedRecord { "upperCaseDigest", [] { return framedRecordFile(validPayload, "QUORSAV1", true); } },
        DamagedRecord { "digestOfOtherBytes",
            [] {
                OrdinarySaveBytes file = framedRecordFile(validPayload);
                // Overwrites the closing brace after the digest was taken. The length stays the
                // same, but the digest no longer fits the bytes.
                file.back() = ' ';
                return file;
            } },
        DamagedRecord { "spaceAfterColon",
            [] { return framedRecordFile(replaced(validPayload, "\"schema\":", "\"schema\": ")); } },
        DamagedRecord { "keysReordered",
            [] {
                // Equal in meaning as JSON, yet refused: one record has one byte form, so its
                // digest cannot vary with the way it is written.
                return framedRecordFile(
                    replaced(validPayload, "\"revision\":2,\"schema\":1", "\"schema\":1,\"revision\":2"));
            } },
        DamagedRecord { "escapedSlash",
            [] { return framedRecordFile(replaced(validPayload, "https://", "https:\\/\\/")); } },
        DamagedRecord { "nullPreviousDigest",
            [] {
                // Starts from a record without the key, so the edit adds a null and does not
                // create a duplicate. An absent digest must be left out, not written as null.
                OrdinarySaveRecord record = sampleRecord(1);
                record.previousDigest.reset();
                return framedRecordFile(replaced(
                    canonicalPayload(record), "\"revision\"", "\"previousDigest\":null,\"revision\""));
            } },
        DamagedRecord { "extraTopLevelKey",
            [] {
                return framedRecordFile(replaced(validPayload, "\"revision\"", "\"extra\":1,\"revision\""));
            } },
        DamagedRecord { "extraKeyBesideCase",
            [] {
                // The added key sorts before abortPrepared, so the order is still right and the
                // extra key itself is what is wrong.
                return framedRecordFile(
                    replaced(validPayload, "{\"abortPrepared\"", "{\"a\":1,\"abortPrepared\""));
            } },
        DamagedRecord { "twoCaseKeys",
            [] {
                // Either key alone could name an event, but an event has exactly one case.
                return framedRecordFile(replaced(
                    validPayload, "{\"abortPrepared\"", "{\"aborted\":{\"_0\":\"AA==\"},\"abortPrepared\""));
            } },
        DamagedRecord { "noCaseKey",
            [] { return framedRecordFile(replaced(validPayload, "abortPrepared", "abortPending")); } },
        DamagedRecord { "abortOperationAsNumber",
            [] {
                // The quotes are part of the text replaced, which leaves a bare number where a
                // string is required.
                return framedRecordFile(
                    replaced(validPayload, "\"" + ordinarytests::operationID(9) + "\"", "9"));
            } },
        DamagedRecord { "negativeRevision",
            [] { return framedRecordFile(replaced(validPayload, "\"revision\":2", "\"revision\":-2")); } },
        DamagedRecord { "fractionalSchema",
            [] { return framedRecordFile(replaced(validPayload, "\"schema\":1", "\"schema\":1.0")); } },
        DamagedRecord { "bytesNotBase64",
            [] {
                OrdinarySaveRecord record = sampleRecord();
                record.event = OrdinarySaveEvent::aborted({ 1, 2, 3 });
                // Bytes 1, 2, 3 encode to AQID. The asterisk keeps the length at four but is
                // outside the base64 alphabet.
                return framedRecordFile(replaced(canonicalPayload(record), "AQID", "AQI*"));
            } }),
    [](const testing::TestParamInfo<DamagedRecord>& info) { return info.param.name; });

// The lower bound is 8 bytes of magic, 64 of digest and 1 of payload, which makes 73.
TEST(OrdinarySaveRecord, SizeBoundsAreSeventyThreeToTheRecordLimit)
{
    // A one-byte payload passes the size test and fails later; the largest file passes the size test.
    EXPECT_EQ(
        journaltests::journalErrorOf([] { OrdinarySaveRecord::decode(framedRecordFile("1")); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
    // The abort's operation id is not checked here, so its length sets the file's size exactly.
    OrdinarySaveRecord record = sampleRecord();
    // The size of everything but the id. If it were 400, the id would get 327280 characters and
    // the file would come to 327680. The letter f needs no escaping in JSON, so each one adds a
    // single byte.
    const std::size_t fixed = record.encoded().file.size() - record.event.operationID.size();
    record.event = OrdinarySaveEvent::abortPrepared(std::string(327680 - fixed, 'f'));
    const OrdinarySaveBytes largest = record.encoded().file;
    ASSERT_EQ(largest.size(), 327680u);
    EXPECT_EQ(OrdinarySaveRecord::decode(largest).record, record);
}

TEST(OrdinarySaveRecord, DecodingChecksNeitherSchemaNorChain)
{
    // Revision 40 with an invented previous digest and schema 7 still decodes, because a lone
    // record cannot show whether it fits a chain. The ledger makes those checks when it includes
    // the record.
    OrdinarySaveRecord record = sampleRecord(40);
    record.schema = 7;
    EXPECT_EQ(OrdinarySaveRecord::decode(record.encoded().file).record, record);
}

TEST(OrdinarySaveEvent, CasesWithTheSameBytesDiffer)
{
    // Both hold the same byte, so the comparison has to include the kind of event.
    EXPECT_NE(OrdinarySaveEvent::prepared({ 1 }), OrdinarySaveEvent::aborted({ 1 }));
    EXPECT_EQ(OrdinarySaveEvent::aborted({ 1 }), OrdinarySaveEvent::aborted({ 1 }));
}

TEST(OrdinarySaveOwner, NormalisesTheOriginSoEqualServicesShareAFolder)
{
    const OrdinarySaveOwner plain = OrdinarySaveOwner::make("account-1", "https://saves.example.com", "");
    // Scheme and host are lowered and the default HTTPS port 443 is dropped, so both spellings
    // give the plain origin and the same storage key.
    for (const std::string origin : { "HTTPS://Saves.Example.com", "https://saves.example.com:443" }) {
        const OrdinarySaveOwner owner = OrdinarySaveOwner::make("account-1", origin, "");
        EXPECT_EQ(owner, plain) << origin;
        EXPECT_EQ(owner.storageKey(), plain.storageKey()) << origin;
    }
    const OrdinarySaveOwner prefixed
        = OrdinarySaveOwner::make("account-1", "https://saves.example.com", "/v1");
    // The path prefix counts towards the identity, so two services on one host get separate
    // folders.
    EXPECT_NE(prefixed.directoryName(), plain.directoryName());
    EXPECT_EQ(plain.directoryName(), "save-v1-" + plain.storageKey());
    EXPECT_TRUE(pryltradestorage::JournalCodec::hex(plain.storageKey(), 64));
}

TEST(OrdinarySaveOwner, ValidationRefusesBadFieldsAndAnOriginNotInNormalForm)
{
    // Filled in directly and not through make, so the origin keeps its capitals. Validation
    // refuses such an owner and does not normalise it.
    const OrdinarySaveOwner notNormal { "account-1", "HTTPS://saves.example.com", "" };
    // The space in the account is the one fault here, and in the next owner it is the scheme,
    // which has to be https.
    const OrdinarySaveOwner badAccount { "account one", "https://saves.example.com", "" };
    const OrdinarySaveOwner plainHTTP { "account-1", "http://saves.example.com", "" };
    for (const OrdinarySaveOwner& owner : { notNormal, badAccount, plainHTTP })
        EXPECT_EQ(journaltests::journalErrorOf([&] { owner.validate(); }).errorCase(),
            TradeJournalError::Case::invalidInput)
            << owner.origin;
    EXPECT_NO_THROW(ordinarytests::sampleOwner().validate());
}

} // namespace
