/*
 * Checks the byte form of a single journal record: a file is an 8-byte magic, a 64-character
 * digest of the payload, then the payload as canonical JSON. Builders at the top make records with
 * fixed contents, which the round-trip table encodes and decodes again. The refusal table starts
 * from the same records, damages the file or edits the payload text, and expects corruptJournal.
 * An edited payload is framed again with a matching digest, so that its text alone can cause the
 * refusal. The edits search for exact pieces of text, so changing a builder's values can break
 * cases further down.
 */
#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using pryltradestorage::JournalEvent;
using pryltradestorage::JournalRecord;
using pryltradestorage::TradeJournalError;
using RecordBytes = std::vector<std::uint8_t>;

// The lowerCaseReservation case searches for the start of this text and puts it in lower case, so
// its capital letters matter.
const std::string recordReservation = "0F3C2A55-8E0B-4D6A-9C51-6B1F7E2D9A40";

// Fields of the same type get different values, here and in recordDebt, so a codec that swapped
// two of them would fail the equality check.
pryltradestorage::TradeServerSaveReceipt recordReceipt()
{
    return { journaltests::sampleScope(), std::string(64, 'a'), 5, 6, std::string(64, 'b'), 12,
        pryltradestorage::TradeServerSavePurpose::onlineCheckpoint, std::string(32, 'c'), std::nullopt };
}

pryltradestorage::TradeJournalDebt recordDebt()
{
    return { std::string(32, 'e'), std::string(32, 'f'), RecordBytes(100, 0x44), RecordBytes(100, 0x22), 9,
        std::nullopt };
}

// Revision 4 is fixed because several refusal cases search for "revision":4 in the payload. The
// default previous digest suits a later record; passing std::nullopt leaves it out, as in a first
// record, though the revision stays 4.
JournalRecord recordWith(JournalEvent event, std::optional<std::string> previousDigest = std::string(64, '7'))
{
    return { JournalRecord::currentSchema, journaltests::sampleScope(), 4, std::move(previousDigest),
        std::move(event) };
}

pryltradestorage::TradeJournalBaseline recordBaseline()
{
    pryltradestorage::TradeJournalBaseline baseline;
    baseline.serverSave = recordReceipt();
    baseline.party = { RecordBytes(600, 0x11), 3 };
    // The length matters to the base64WithStrayBits case. 100 bytes are 33 groups of three and one
    // byte over, so the Base64 text ends in "EQ==" for the last 0x11. Changing Q to R sets a bit
    // that the padding leaves unused: a lax decoder would still read 0x11, but the text is no
    // longer the one the writer gives. The 600 bytes of the party divide by three and have no
    // padding.
    baseline.offered = RecordBytes(100, 0x11);
    return baseline;
}

JournalRecord reservedRecord()
{
    return recordWith({ JournalEvent::Reserved { recordReservation,
                          pryltradestorage::TradeJournalIntent::request("peer-2", 3), recordBaseline() } },
        std::nullopt);
}

// Holds a function instead of a record, so the record is built when its test runs and not while
// the table is being set up.
struct RecordRoundTripCase {
    const char* name;
    std::function<JournalRecord()> record;
};

class JournalRecordRoundTrip : public testing::TestWithParam<RecordRoundTripCase> { };

TEST_P(JournalRecordRoundTrip, DecodesWhatItEncodesWithThePayloadDigest)
{
    const JournalRecord record = GetParam().record();
    const JournalRecord::Encoded encoded = record.encoded();
    // 72 is the 8 bytes of magic plus the 64 characters of digest that stand before the payload.
    EXPECT_EQ(encoded.file.size(), encoded.payload.size() + 72);
    const JournalRecord::Decoded decoded = JournalRecord::decode(encoded.file);
    EXPECT_EQ(decoded.record, record);
    // The digest covers the payload alone, not the magic or the digest's own text.
    EXPECT_EQ(decoded.digest, pryltradestorage::JournalCodec::digest(encoded.payload));
}

INSTANTIATE_TEST_SUITE_P(Events, JournalRecordRoundTrip,
    testing::Values(RecordRoundTripCase { "reservedFirstRecord", reservedRecord },
        RecordRoundTripCase { "actionPrepared",
            [] {
                // This scope goes only into the action's intent; the record around it keeps the
                // sample scope.
                const auto scope
                    = pryltradestorage::TradeJournalScope::make("account-a", "https://trade.example.net",
                        "/api/v3", "player-a", std::string(pryltrade::ServiceLedgerTradeROMs::fireRed),
                        std::string(32, '1'), "0000000a");
                return recordWith(
                    { JournalEvent::ActionPrepared { pryltradestorage::TradeJournalActionIntent::make(scope,
                        pryltrade::ServiceLedgerTradeMutation::Reserve { pryltrade::ledgerfixtures::quote(),
                            pryltrade::ledgerfixtures::operationID('1'), std::nullopt }) } });
            } },
        RecordRoundTripCase { "peerCommitted",
            [] {
                return recordWith({ JournalEvent::PeerCommitted {
                    recordDebt(), std::string(32, '1'), std::string(64, '2') } });
            } },
        RecordRoundTripCase {
            "requested", [] { return recordWith({ JournalEvent::Requested { std::string(32, 'e') } }); } },
        RecordRoundTripCase {
            "committed", [] { return recordWith({ JournalEvent::Committed { recordDebt() } }); } },
        RecordRoundTripCase {
            "synchronized", [] { return recordWith({ JournalEvent::Synchronized { recordReceipt() } }); } },
        RecordRoundTripCase { "collected", [] { return recordWith({ JournalEvent::Collected {} }); } },
        RecordRoundTripCase { "released",
            [] {
                return recordWith(
                    { JournalEvent::Released { pryltradestorage::TradeJournalReleaseReason::expired } });
            } },
        RecordRoundTripCase { "adoptedFirstRecord",
            [] {
                return recordWith(
                    { JournalEvent::Adopted { recordReservation, "peer-2", recordBaseline(), recordDebt() } },
                    std::nullopt);
            } },
        RecordRoundTripCase { "adoptedDeliveredFirstRecord",
            [] {
                return recordWith({ JournalEvent::AdoptedDelivered {
                                      recordReservation, "peer-2", recordBaseline(), recordDebt() } },
                    std::nullopt);
            } }),
    [](const testing::TestParamInfo<RecordRoundTripCase>& info) { return std::string(info.param.name); });

// A round trip would still pass if encoder and decoder swapped the two texts in the same way.
// Looking into the payload fixes the stored form: "_1" holds the 32 ones and "_2" the 64 twos.
TEST(JournalRecordRoundTrip, KeepsThePeerCommittedTextsInTheirPlaces)
{
    const JournalRecord record = recordWith(
        { JournalEvent::PeerCommitted { recordDebt(), std::string(32, '1'), std::string(64, '2') } });
    const RecordBytes payload = record.encoded().payload;
    const std::string text(payload.begin(), payload.end());
    EXPECT_NE(text.find("\"_1\":\"" + std::string(32, '1') + "\""), std::string::npos);
    EXPECT_NE(text.find("\"_2\":\"" + std::string(64, '2') + "\""), std::string::npos);
}

// A revision file around `payload` with the right digest.
RecordBytes framedPayload(const std::string& payload)
{
    const RecordBytes bytes(payload.begin(), payload.end());
    // Computed from the payload as given, after any edit. With the old digest, the file could be
    // refused for the mismatch before its JSON mattered.
    const std::string digest = pryltradestorage::JournalCodec::digest(bytes);
    RecordBytes file(JournalRecord::magic.begin(), JournalRecord::magic.end());
    file.insert(file.end(), digest.begin(), digest.end());
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

std::string payloadText(const JournalRecord& record)
{
    const RecordBytes payload = record.encoded().payload;
    return { payload.begin(), payload.end() };
}

// Replaces the first occurrence only. A missing `from` fails the test, so a case whose search text
// no longer fits the payload is reported as such; the text then comes back unchanged.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

const std::function<JournalRecord()> requestedRecord
    = [] { return recordWith({ JournalEvent::Requested { std::string(32, 'e') } }); };

// A "requested" record whose file holds exactly `size` bytes, padded by a long request id.
JournalRecord requestedRecordOfSize(std::size_t size)
{
    // The file with an empty id gives the fixed part, and each "e" adds exactly one byte because
    // it needs no escape. `size` must not be below that fixed part, or the unsigned subtraction
    // would wrap around.
    const std::size_t base = recordWith({ JournalEvent::Requested { "" } }).encoded().file.size();
    return recordWith({ JournalEvent::Requested { std::string(size - base, 'e') } });
}

struct RecordRefusalCase {
    const char* name;
    std::function<RecordBytes()> file;
};

class JournalRecordRefusal : public testing::TestWithParam<RecordRefusalCase> { };

TEST_P(JournalRecordRefusal, IsACorruptJournal)
{
    // Built outside the checked call, so an error while making the file cannot pass for a refusal
    // by decode.
    const RecordBytes file = GetParam().file();
    EXPECT_EQ(journaltests::journalErrorOf([&] { JournalRecord::decode(file); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
}

// Returns a function that does the work when the test runs: it encodes the record, edits its
// payload text and frames the result. The captures are copies because the parameters are gone by
// then.
std::function<RecordBytes()> editedPayload(
    std::function<JournalRecord()> record, std::string from, std::string to)
{
    return [=] { return framedPayload(replacedOnce(payloadText(record()), from, to)); };
}

// The first cases damage the file around the payload, the later ones the JSON inside it. Some
// edits change what the text says, such as a revision of 1e20, which is beyond the largest 64-bit
// value of about 1.8e19. Others keep the value and change only its spelling, such as 4.0 for 4,
// and must be refused just the same.
INSTANTIATE_TEST_SUITE_P(Table, JournalRecordRefusal,
    testing::Values(RecordRefusalCase { "headerOnly",
                        [] {
                            RecordBytes file = requestedRecord().encoded().file;
                            // Keeps the complete header and drops the whole payload.
                            file.resize(72);
                            return file;
                        } },
        RecordRefusalCase { "oneByteTooLong", [] { return requestedRecordOfSize(327681).encoded().file; } },
        RecordRefusalCase { "otherMagic",
            [] {
                RecordBytes file = requestedRecord().encoded().file;
                // Index 7 is the last byte of the magic; the digest and payload after it stay
                // intact.
                file[7] = '2';
                return file;
            } },
        RecordRefusalCase { "upperCaseDigest",
            [] {
                RecordBytes file = requestedRecord().encoded().file;
                // Indexes 8 to 71 are the digest. Only its letters change, so it spells the same
                // hexadecimal value in a form the reader does not accept.
                for (std::size_t i = 8; i < 72; ++i)
                    file[i] = static_cast<std::uint8_t>(std::toupper(file[i]));
                return file;
            } },
        RecordRefusalCase {
            "spaceAfterColon", editedPayload(requestedRecord, "\"revision\":", "\"revision\": ") },
        RecordRefusalCase { "keysInAnotherOrder",
            [] {
                // Made without a previous digest, since that key would otherwise stand between
                // "event" and "revision" and the search text would not be found.
                return framedPayload(
                    replacedOnce(payloadText(recordWith({ JournalEvent::Collected {} }, std::nullopt)),
                        "{\"event\":{\"collected\":{}},\"revision\":4,",
                        "{\"revision\":4,\"event\":{\"collected\":{}},"));
            } },
        RecordRefusalCase { "previousDigestNull",
            editedPayload(reservedRecord, "\"revision\":", "\"previousDigest\":null,\"revision\":") },
        RecordRefusalCase {
            "extraTopLevelKey", editedPayload(requestedRecord, "\"schema\":", "\"schemb\":1,\"schema\":") },
        RecordRefusalCase {
            "extraScopeKey", editedPayload(requestedRecord, "\"scope\":{", "\"scope\":{\"a\":1,") },
        RecordRefusalCase { "secondEventKey",
            editedPayload(requestedRecord, "{\"requested\":", "{\"other\":1,\"requested\":") },
        RecordRefusalCase {
            "revisionBeyond64Bits", editedPayload(requestedRecord, "\"revision\":4", "\"revision\":1e20") },
        RecordRefusalCase { "schemaTwo", editedPayload(requestedRecord, "\"schema\":3", "\"schema\":2") },
        RecordRefusalCase { "schemaFour", editedPayload(requestedRecord, "\"schema\":3", "\"schema\":4") },
        RecordRefusalCase {
            "unknownEventOnly", editedPayload(requestedRecord, "\"requested\":", "\"requestee\":") },
        RecordRefusalCase { "twoEventKeys",
            editedPayload(requestedRecord, "{\"requested\":", "{\"collected\":{},\"requested\":") },
        RecordRefusalCase { "collectedWithMembers",
            [] {
                // The event is a known one that carries no members, so a decoder that ignored the
                // additional "_0" would let this text through.
                return framedPayload(replacedOnce(payloadText(recordWith({ JournalEvent::Collected {} })),
                    "\"collected\":{}", "\"collected\":{\"_0\":1}"));
            } },
        RecordRefusalCase {
            "lowerCaseReservation", editedPayload(reservedRecord, "0F3C2A55-8E0B", "0f3c2a55-8e0b") },
        RecordRefusalCase { "missingMember", editedPayload(requestedRecord, "{\"_0\":", "{\"_1\":") },
        // Texts that read back as the record but are not its canonical text, each sealed with its digest.
        RecordRefusalCase {
            "letterEscapedInAText", editedPayload(requestedRecord, "\"_0\":\"e", "\"_0\":\"\\u0065") },
        RecordRefusalCase {
            "slashEscapedInAText", editedPayload(requestedRecord, "\"/api/v3\"", "\"\\/api/v3\"") },
        RecordRefusalCase {
            "revisionWithAFraction", editedPayload(requestedRecord, "\"revision\":4", "\"revision\":4.0") },
        RecordRefusalCase {
            "revisionWithAnExponent", editedPayload(requestedRecord, "\"revision\":4", "\"revision\":4e0") },
        RecordRefusalCase {
            "revisionMinusZero", editedPayload(requestedRecord, "\"revision\":4", "\"revision\":-0") },
        RecordRefusalCase {
            "aKeyTwice", editedPayload(requestedRecord, "\"schema\":3", "\"schema\":3,\"schema\":3") },
        RecordRefusalCase { "base64WithStrayBits", editedPayload(reservedRecord, "EQ==\"", "ER==\"") }),
    [](const testing::TestParamInfo<RecordRefusalCase>& info) { return std::string(info.param.name); });

TEST(JournalRecordRefusal, AcceptsAFileOfTheLargestSize)
{
    // The largest accepted size; the oneByteTooLong case uses 327681 and is refused.
    const JournalRecord record = requestedRecordOfSize(327680);
    const RecordBytes file = record.encoded().file;
    // Stops the test if the padding missed the limit, since decoding a smaller file would prove
    // nothing about it.
    ASSERT_EQ(file.size(), 327680U);
    EXPECT_EQ(JournalRecord::decode(file).record, record);
}

// A first record leaves the key out of its payload instead of writing null, and decoding gives an
// empty optional. The previousDigestNull case is the counterpart: the same record with an explicit
// null is refused.
TEST(JournalRecordRefusal, AFirstRecordDecodesWithoutAPreviousDigest)
{
    const auto decoded = JournalRecord::decode(reservedRecord().encoded().file);
    EXPECT_FALSE(decoded.record.previousDigest.has_value());
    EXPECT_EQ(payloadText(reservedRecord()).find("previousDigest"), std::string::npos);
}

} // namespace
