#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/TradeDeliveredSaveReceipt.hpp"

#include "PrylTrade/TradeDeliveryError.hpp"

#include <gtest/gtest.h>

namespace {

using pryltradestorage::TradeDeliveredSaveReceipt;

pryltrade::TradePartyImage deliveredParty()
{
    return pryltrade::TradePartyImage(std::vector<std::uint8_t>(600, 3), 2);
}

TradeDeliveredSaveReceipt deliveredReceipt()
{
    return TradeDeliveredSaveReceipt::make(std::string(64, 'a'), std::string(64, 'b'), 0, deliveredParty(),
        "0F6B2D7E-3C55-4B8A-9C61-7A1E2F3D4B5C", 3, 4412, "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D",
        "2B3C4D5E-6F70-4B8C-9DAE-1F2A3B4C5D6E");
}

struct DeliveredChange {
    const char* name;
    std::function<void(TradeDeliveredSaveReceipt&)> change;
};

class DeliveredSaveRefusal : public testing::TestWithParam<DeliveredChange> { };

TEST_P(DeliveredSaveRefusal, IsInvalidInput)
{
    TradeDeliveredSaveReceipt receipt = deliveredReceipt();
    GetParam().change(receipt);
    EXPECT_EQ(journaltests::journalErrorOf([&] { receipt.validate(); }).errorCase(),
        pryltradestorage::TradeJournalError::Case::invalidInput);
}

INSTANTIATE_TEST_SUITE_P(Table, DeliveredSaveRefusal,
    testing::Values(DeliveredChange { "generationZero", [](auto& r) { r.nativeGeneration = 0; } },
        DeliveredChange { "completionFrameZero", [](auto& r) { r.completionFrame = 0; } },
        DeliveredChange { "imageDigestShort", [](auto& r) { r.rawImageDigest.pop_back(); } },
        DeliveredChange {
            "storageDigestUpperCase", [](auto& r) { r.storageDigest = std::string(64, 'B'); } }),
    [](const testing::TestParamInfo<DeliveredChange>& info) { return info.param.name; });

TEST(TradeDeliveredSaveReceipt, ACounterOfZeroPassesAndAMalformedPartyFailsWithItsOwnError)
{
    EXPECT_EQ(deliveredReceipt().saveCounter, 0u);
    TradeDeliveredSaveReceipt receipt = deliveredReceipt();
    receipt.party.countByte = 7;
    try {
        receipt.validate();
        ADD_FAILURE() << "a party count of 7 was accepted";
    } catch (const pryltrade::TradeDeliveryError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::TradeDeliveryError::Case::invalidPartyCount);
    }
}

TEST(TradeDeliveredSaveReceipt, JsonReadsBackAndRefusesAUuidInLowerCase)
{
    const TradeDeliveredSaveReceipt receipt = deliveredReceipt();
    const nlohmann::json json = nlohmann::json::parse(toJson(receipt).dump());
    EXPECT_EQ(pryltradestorage::deliveredSaveReceiptFromJson(json), receipt);
    nlohmann::json lower = json;
    lower["diskCommitID"] = "2b3c4d5e-6f70-4b8c-9dae-1f2a3b4c5d6e";
    EXPECT_THROW(pryltradestorage::deliveredSaveReceiptFromJson(lower), nlohmann::json::exception);
    nlohmann::json negative = json;
    negative["completionFrame"] = -1;
    EXPECT_THROW(pryltradestorage::deliveredSaveReceiptFromJson(negative), nlohmann::json::exception);
}

} // namespace
