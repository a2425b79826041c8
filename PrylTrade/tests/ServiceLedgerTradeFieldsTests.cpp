/*
 * Exercises the readers that take single fields out of a service reply, and the receipt object
 * built from them. The first tests hold each reader to one exact kind and form and expect the
 * trade error invalidResponse otherwise. The receipt tests write receipts to JSON and read them
 * back, then spoil a valid object one change at a time and compare the save error that results.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace codec = pryltrade::ServiceLedgerTradeCodec;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSavePurpose;
using pryltrade::ServiceSaveReceipt;

// True only for a trade error equal to invalidResponse. A normal return or another trade error
// case gives false, and other exception types escape to fail the test.
bool fieldRefused(const std::function<void()>& read)
{
    try {
        read();
    } catch (const ServiceLedgerTradeError& error) {
        return error == ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse);
    }
    return false;
}

TEST(ServiceLedgerTradeFields, BytesAcceptOnlyTheCanonicalBase64OfTheCount)
{
    const std::vector<std::uint8_t> record(100, 0x5a);
    const std::string encoded = codec::base64(record);
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 is 136 characters.
    ASSERT_EQ(encoded.size(), 136u);
    // A braced list of pairs that start with a string becomes a JSON object, here {"r": encoded}.
    EXPECT_EQ(codec::bytes({ { "r", encoded } }, "r", 100), record);
    const std::vector<std::uint8_t> nickname { 0xbb, 0xcc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    EXPECT_EQ(codec::bytes({ { "n", codec::base64(nickname) } }, "n", 10), nickname);

    // Ten zero bytes encode to 16 characters ending in "AA==". Index 13 is the second A, whose low
    // four bits carry no data, so a lenient decoder would still return ten zeros; the refusal
    // shows that only the canonical spelling passes.
    std::string strayBits = codec::base64(std::vector<std::uint8_t>(10, 0));
    strayBits[strayBits.size() - 3] = 'B'; // sets unused low bits of the last group
    // In order: valid text for 99 bytes, a group after the padding, a line break that keeps the
    // length at 136, and 136 characters from outside the alphabet. The last two would get past a
    // check of length alone.
    for (const std::string& text : { encoded.substr(0, 132), encoded + "AAAA",
             encoded.substr(0, 76) + "\n" + encoded.substr(76, 59), std::string(136, '*') })
        EXPECT_TRUE(fieldRefused([&] { codec::bytes({ { "r", text } }, "r", 100); })) << text;
    EXPECT_TRUE(fieldRefused([&] { codec::bytes({ { "n", strayBits } }, "n", 10); }));
    // The text itself is valid, but it holds 100 bytes where 99 are asked for.
    EXPECT_TRUE(fieldRefused([&] { codec::bytes({ { "r", encoded } }, "r", 99); }));
}

TEST(ServiceLedgerTradeFields, TextHexAndNumberRefuseOtherKinds)
{
    // One object holding a value of each kind. The hex entry has the right length of 32 and fails
    // only through its upper-case B.
    const nlohmann::json dict { { "hex", std::string(31, 'a') + "B" }, { "digits", "12" }, { "n", 12 },
        { "null", nullptr }, { "empty", "" }, { "object", nlohmann::json::object() } };
    EXPECT_TRUE(fieldRefused([&] { codec::hex(dict, "hex", 32); }));
    EXPECT_EQ(codec::hex({ { "h", std::string(32, 'f') } }, "h", 32), std::string(32, 'f'));
    EXPECT_TRUE(fieldRefused([&] { codec::number(dict, "digits"); }));
    EXPECT_EQ(codec::number(dict, "n"), 12);
    EXPECT_TRUE(fieldRefused([&] { codec::number({ { "n", -1 } }, "n"); }));
    EXPECT_TRUE(fieldRefused([&] { codec::number({ { "n", 1.5 } }, "n"); }));
    // Empty text is still text, whereas null and a missing member are both refused.
    EXPECT_EQ(codec::text(dict, "empty"), "");
    EXPECT_TRUE(fieldRefused([&] { codec::text(dict, "null"); }));
    EXPECT_TRUE(fieldRefused([&] { codec::text(dict, "missing"); }));
    EXPECT_TRUE(fieldRefused([&] { codec::object(dict, "null"); }));
    EXPECT_NO_THROW(codec::object(dict, "object"));
    EXPECT_NO_THROW(codec::keys(dict, { "hex", "digits", "n", "null", "empty", "object" }));
    // The key set must match exactly. Here "object" is present but not listed; in the next line
    // the count of six agrees and one name does not.
    EXPECT_TRUE(fieldRefused([&] { codec::keys(dict, { "hex", "digits", "n", "null", "empty" }); }));
    EXPECT_TRUE(fieldRefused([&] { codec::keys(dict, { "hex", "digits", "n", "null", "empty", "other" }); }));
}

// A valid checkpoint at revision 6 on base 5, counter 12, with no trade. Its values agree with
// each other, so the tests below can derive a variant by changing only what that variant needs.
ServiceSaveReceipt checkpointServiceReceipt()
{
    return { { "account-1", "player-1", std::string(40, 'a'), std::string(32, 'b'), "0123abcd" }, 6,
        std::string(64, 'c'), 12, std::string(32, 'd'), ServiceSavePurpose::onlineCheckpoint, std::nullopt, 5,
        std::string(64, 'e') };
}

TEST(ServiceSaveCodec, ReceiptObjectReadsBackToAnEqualReceipt)
{
    ServiceSaveReceipt enrollment = checkpointServiceReceipt();
    enrollment.purpose = ServiceSavePurpose::enrollment;
    // An enrollment is valid only as the first revision: revision 1, base 0 and no base digest.
    enrollment.revision = 1;
    enrollment.baseRevision = 0;
    enrollment.baseDigest.reset();
    ServiceSaveReceipt delivery = checkpointServiceReceipt();
    delivery.purpose = ServiceSavePurpose::tradeDelivery;
    delivery.tradeID = std::string(32, '7');
    // The largest 32-bit value, which must survive the round trip; 4294967296 is refused in the
    // table below.
    delivery.counter = 4294967295u;
    for (const ServiceSaveReceipt& receipt : { checkpointServiceReceipt(), enrollment, delivery }) {
        const nlohmann::json object = codec::receiptJSON(receipt);
        // Five scope members and eight of the receipt's own. An absent trade or base digest keeps
        // its key and is written as null, so the count is the same for all three receipts.
        EXPECT_EQ(object.size(), 13u);
        EXPECT_EQ(pryltrade::ServiceSaveCodec::decodeReceipt(object), receipt);
    }
    EXPECT_TRUE(codec::receiptJSON(enrollment).at("base_digest").is_null());
    EXPECT_EQ(codec::receipt({ { "r", codec::receiptJSON(delivery) } }, "r"), delivery);
}

struct ReceiptObjectCase {
    const char* name;
    // Edits a valid receipt object in place before it is read.
    std::function<void(nlohmann::json&)> change;
    ServiceSaveError::Case error;
};

class ReceiptObjectRefusal : public testing::TestWithParam<ReceiptObjectCase> { };

TEST_P(ReceiptObjectRefusal, RefusesWithTheReadersError)
{
    nlohmann::json object = codec::receiptJSON(checkpointServiceReceipt());
    // The object is valid up to this point, so the refusal has to come from the change.
    GetParam().change(object);
    try {
        pryltrade::ServiceSaveCodec::decodeReceipt(object);
        ADD_FAILURE() << "accepted " << object.dump();
    } catch (const ServiceSaveError& error) {
        EXPECT_EQ(error.errorCase(), GetParam().error);
    }
}

constexpr auto invalidResponse = ServiceSaveError::Case::invalidResponse;

// Most changes touch one member. skippedRevision sets 7 over base 5, where only 6 would follow,
// and deliveryWithoutTrade changes the purpose while the trade stays null.
INSTANTIATE_TEST_SUITE_P(Table, ReceiptObjectRefusal,
    testing::Values(
        ReceiptObjectCase { "fourteenthMember", [](auto& o) { o["extra"] = 1; }, invalidResponse },
        ReceiptObjectCase { "missingMember", [](auto& o) { o.erase("trade"); }, invalidResponse },
        ReceiptObjectCase {
            "counterTooLarge", [](auto& o) { o["counter"] = 4294967296ll; }, invalidResponse },
        ReceiptObjectCase { "negativeRevision", [](auto& o) { o["revision"] = -6; }, invalidResponse },
        ReceiptObjectCase { "revisionAsText", [](auto& o) { o["revision"] = "6"; }, invalidResponse },
        ReceiptObjectCase { "enrollmentAtTwo",
            [](auto& o) {
                // Base 0 and a null base digest suit an enrollment, so revision 2 is the only
                // value out of place.
                o["purpose"] = "enrollment";
                o["revision"] = 2;
                o["base_revision"] = 0;
                o["base_digest"] = nullptr;
            },
            invalidResponse },
        ReceiptObjectCase {
            "deliveryWithoutTrade", [](auto& o) { o["purpose"] = "trade-delivery"; }, invalidResponse },
        ReceiptObjectCase {
            "checkpointWithTrade", [](auto& o) { o["trade"] = std::string(32, '7'); }, invalidResponse },
        ReceiptObjectCase { "checkpointFromZero",
            [](auto& o) {
                // Revision 1 does follow base 0, so the step between them is right; what is
                // refused is a checkpoint that rests on no earlier revision.
                o["base_revision"] = 0;
                o["revision"] = 1;
            },
            invalidResponse },
        ReceiptObjectCase { "skippedRevision", [](auto& o) { o["revision"] = 7; }, invalidResponse },
        ReceiptObjectCase {
            "missingBaseDigest", [](auto& o) { o["base_digest"] = nullptr; }, invalidResponse },
        ReceiptObjectCase {
            "upperCaseCampaign", [](auto& o) { o["campaign"] = std::string(32, 'B'); }, invalidResponse },
        ReceiptObjectCase { "unknownPurpose", [](auto& o) { o["purpose"] = "Enrollment"; }, invalidResponse },
        ReceiptObjectCase { "accountNotText", [](auto& o) { o["account"] = 1; }, invalidResponse },
        // An account or player that is not an identifier fails in the scope's own check.
        ReceiptObjectCase { "playerWithSpace", [](auto& o) { o["player"] = "player 1"; },
            ServiceSaveError::Case::invalidRequest }),
    [](const testing::TestParamInfo<ReceiptObjectCase>& info) { return info.param.name; });

} // namespace
