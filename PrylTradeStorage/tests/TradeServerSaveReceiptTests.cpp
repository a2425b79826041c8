#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeServerSavePurpose;
using pryltradestorage::TradeServerSaveReceipt;

constexpr std::int64_t largestRevision = std::numeric_limits<std::int64_t>::max();

// A valid checkpoint receipt from revision 5 to 6.
TradeServerSaveReceipt checkpointReceipt()
{
    return { journaltests::sampleScope(), std::string(64, 'a'), 5, 6, std::string(64, 'b'), 12,
        TradeServerSavePurpose::onlineCheckpoint, std::string(32, 'c'), std::nullopt };
}

TradeServerSaveReceipt enrollmentReceipt()
{
    TradeServerSaveReceipt receipt = checkpointReceipt();
    receipt.purpose = TradeServerSavePurpose::enrollment;
    receipt.previousRevision = 0;
    receipt.acceptedRevision = 1;
    receipt.baseDigest.reset();
    return receipt;
}

struct ReceiptCase {
    const char* name;
    std::function<TradeServerSaveReceipt()> receipt;
    bool valid;
};

class ReceiptCheck : public testing::TestWithParam<ReceiptCase> { };

TEST_P(ReceiptCheck, AcceptsOnlyTheFormsThePurposeRequires)
{
    const TradeServerSaveReceipt receipt = GetParam().receipt();
    if (GetParam().valid) {
        EXPECT_NO_THROW(receipt.validate());
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] { receipt.validate(); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

template <typename Change>
std::function<TradeServerSaveReceipt()> changed(TradeServerSaveReceipt (*base)(), Change change)
{
    return [=] {
        TradeServerSaveReceipt receipt = base();
        change(receipt);
        return receipt;
    };
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiptCheck,
    testing::Values(ReceiptCase { "enrollment", enrollmentReceipt, true },
        ReceiptCase { "enrollmentWithBase",
            changed(enrollmentReceipt, [](auto& r) { r.baseDigest = std::string(64, 'b'); }), false },
        ReceiptCase { "enrollmentWithTrade",
            changed(enrollmentReceipt, [](auto& r) { r.tradeID = std::string(32, 'd'); }), false },
        ReceiptCase {
            "enrollmentToTwo", changed(enrollmentReceipt, [](auto& r) { r.acceptedRevision = 2; }), false },
        ReceiptCase { "checkpoint", checkpointReceipt, true },
        ReceiptCase { "checkpointSkipping",
            changed(checkpointReceipt, [](auto& r) { r.acceptedRevision = 7; }), false },
        ReceiptCase { "checkpointFromZero",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.previousRevision = 0;
                    r.acceptedRevision = 1;
                }),
            false },
        ReceiptCase { "checkpointWithoutBase",
            changed(checkpointReceipt, [](auto& r) { r.baseDigest.reset(); }), false },
        ReceiptCase { "checkpointWithTrade",
            changed(checkpointReceipt, [](auto& r) { r.tradeID = std::string(32, 'd'); }), false },
        ReceiptCase { "deliveryWithTrade",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.purpose = TradeServerSavePurpose::tradeDelivery;
                    r.tradeID = std::string(32, 'd');
                }),
            true },
        ReceiptCase { "deliveryWithoutTrade",
            changed(checkpointReceipt, [](auto& r) { r.purpose = TradeServerSavePurpose::tradeDelivery; }),
            false },
        ReceiptCase { "ferryWithTrade",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.purpose = TradeServerSavePurpose::ferryArrival;
                    r.tradeID = std::string(32, 'd');
                }),
            false },
        ReceiptCase { "socialWithoutTrade",
            changed(checkpointReceipt, [](auto& r) { r.purpose = TradeServerSavePurpose::socialDelivery; }),
            true },
        ReceiptCase { "previousAtTheLargestRevision",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.previousRevision = largestRevision;
                    r.acceptedRevision = largestRevision;
                }),
            false },
        ReceiptCase { "acceptedAtTheLargestRevision",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.previousRevision = largestRevision - 1;
                    r.acceptedRevision = largestRevision;
                }),
            true },
        ReceiptCase { "upperCaseDigest",
            changed(checkpointReceipt, [](auto& r) { r.rawImageDigest = std::string(64, 'A'); }), false },
        ReceiptCase { "upperCaseTransaction",
            changed(checkpointReceipt, [](auto& r) { r.transactionID = std::string(32, 'C'); }), false },
        ReceiptCase { "upperCaseTrade",
            changed(checkpointReceipt,
                [](auto& r) {
                    r.purpose = TradeServerSavePurpose::tradeDelivery;
                    r.tradeID = std::string(32, 'D');
                }),
            false },
        ReceiptCase { "nonCanonicalScopeOrigin",
            changed(checkpointReceipt, [](auto& r) { r.scope.origin = "https://Trade.example.net"; }),
            false }),
    [](const testing::TestParamInfo<ReceiptCase>& info) { return info.param.name; });

TEST(TradeServerSaveReceipt, JsonLeavesAbsentMembersOutAndReadsBack)
{
    const TradeServerSaveReceipt enrollment = enrollmentReceipt();
    const nlohmann::json json = pryltradestorage::toJson(enrollment);
    EXPECT_FALSE(json.contains("baseDigest"));
    EXPECT_FALSE(json.contains("tradeID"));
    EXPECT_EQ(json.at("purpose"), "enrollment");
    EXPECT_EQ(pryltradestorage::receiptFromJson(json), enrollment);
    const auto encoded = pryltradestorage::JournalCodec::encode(json);
    const std::string text(encoded.begin(), encoded.end());
    EXPECT_TRUE(text.starts_with(R"({"acceptedRevision":1,"previousRevision":0,"purpose":"enrollment",)"))
        << text;

    nlohmann::json unknown = pryltradestorage::toJson(checkpointReceipt());
    EXPECT_EQ(pryltradestorage::receiptFromJson(unknown), checkpointReceipt());
    unknown["purpose"] = "online_checkpoint";
    EXPECT_THROW(pryltradestorage::receiptFromJson(unknown), nlohmann::json::exception);
}

TEST(TradeServerSavePurpose, HasTheServicesFiveTexts)
{
    for (const char* text :
        { "enrollment", "online-checkpoint", "trade-delivery", "ferry-arrival", "social-delivery" })
        EXPECT_EQ(pryltradestorage::rawValue(*pryltradestorage::tradeServerSavePurpose(text)), text);
    EXPECT_FALSE(pryltradestorage::tradeServerSavePurpose("Enrollment"));
}

} // namespace
