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

namespace {

using pryltrade::ServiceSavePurpose;
using pryltrade::ServiceSaveReceipt;

ServiceSaveReceipt serviceDeliveryReceipt()
{
    const auto scope = journaltests::sampleScope();
    return { { scope.accountID, scope.playerID, scope.romSHA1, scope.campaignID, scope.lineage }, 8,
        std::string(64, 'e'), 31, std::string(32, 'f'), ServiceSavePurpose::tradeDelivery,
        std::string(32, 'd'), 7, std::string(64, '9') };
}

TEST(TradeServerSaveReceiptConversion, CarriesEveryFieldOfTheServiceReceipt)
{
    const TradeServerSaveReceipt converted
        = TradeServerSaveReceipt::make(journaltests::sampleScope(), serviceDeliveryReceipt());
    const TradeServerSaveReceipt expected { journaltests::sampleScope(), std::string(64, 'e'), 7, 8,
        std::string(64, '9'), 31, TradeServerSavePurpose::tradeDelivery, std::string(32, 'f'),
        std::string(32, 'd') };
    EXPECT_EQ(converted, expected);

    // Every service purpose maps to the journal purpose of the same text.
    for (const ServiceSavePurpose purpose : { ServiceSavePurpose::enrollment,
             ServiceSavePurpose::onlineCheckpoint, ServiceSavePurpose::tradeDelivery,
             ServiceSavePurpose::ferryArrival, ServiceSavePurpose::socialDelivery }) {
        ServiceSaveReceipt receipt = serviceDeliveryReceipt();
        receipt.purpose = purpose;
        if (purpose != ServiceSavePurpose::tradeDelivery)
            receipt.tradeID.reset();
        if (purpose == ServiceSavePurpose::enrollment) {
            receipt.revision = 1;
            receipt.baseRevision = 0;
            receipt.baseDigest.reset();
        }
        EXPECT_EQ(pryltradestorage::rawValue(
                      TradeServerSaveReceipt::make(journaltests::sampleScope(), receipt).purpose),
            pryltrade::rawValue(purpose));
    }
}

struct ConversionCase {
    const char* name;
    std::function<void(ServiceSaveReceipt&)> change;
    TradeJournalError::Case error;
};

class ReceiptConversionRefusal : public testing::TestWithParam<ConversionCase> { };

TEST_P(ReceiptConversionRefusal, RefusesWithTheCaseOfTheFirstBrokenRule)
{
    ServiceSaveReceipt receipt = serviceDeliveryReceipt();
    GetParam().change(receipt);
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        TradeServerSaveReceipt::make(journaltests::sampleScope(), receipt);
    }).errorCase(),
        GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiptConversionRefusal,
    testing::Values(ConversionCase { "otherAccount", [](auto& r) { r.scope.accountID = "account-2"; },
                        TradeJournalError::Case::wrongScope },
        ConversionCase { "otherPlayer", [](auto& r) { r.scope.playerID = "player-2"; },
            TradeJournalError::Case::wrongScope },
        ConversionCase { "otherRom", [](auto& r) { r.scope.romSHA1 = std::string(40, 'c'); },
            TradeJournalError::Case::wrongScope },
        ConversionCase { "otherCampaign", [](auto& r) { r.scope.campaignID = std::string(32, 'c'); },
            TradeJournalError::Case::wrongScope },
        ConversionCase { "otherLineage", [](auto& r) { r.scope.lineage = "0123abce"; },
            TradeJournalError::Case::wrongScope },
        // The scope is compared before the receipt is checked.
        ConversionCase { "otherPlayerAndBroken",
            [](auto& r) {
                r.scope.playerID = "player-2";
                r.digest = "short";
            },
            TradeJournalError::Case::wrongScope },
        ConversionCase { "deliveryWithoutTrade", [](auto& r) { r.tradeID.reset(); },
            TradeJournalError::Case::invalidInput },
        ConversionCase {
            "revisionSkipping", [](auto& r) { r.revision = 9; }, TradeJournalError::Case::invalidInput },
        ConversionCase { "upperCaseDigest", [](auto& r) { r.digest = std::string(64, 'E'); },
            TradeJournalError::Case::invalidInput }),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

} // namespace
