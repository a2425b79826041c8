/*
 * Checks what a trade journal baseline accepts: a saved state recorded with a trade, made of the
 * raw image, its digests, the party, the offered record and the server's receipt. The builders at
 * the top fit together, so `sampleBaseline` is valid, and each refusal row breaks one relation
 * between its parts. `validate` can be run again later, and its flag says whether a trade-delivery
 * receipt may be the head, which `makeCollected` allows and `make` does not. The later tests cover
 * saved-state comparison and the JSON form.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"

#include "PrylTrade/TradeDeliveryError.hpp"

#include <gtest/gtest.h>

namespace {

using pryltrade::PartyMon;
using pryltrade::TradePartyImage;
using pryltradestorage::TradeJournalBaseline;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeServerSavePurpose;
using pryltradestorage::TradeServerSaveReceipt;
using Bytes = std::vector<std::uint8_t>;

// Party record number `n`: 100 bytes that differ from every other number's.
Bytes partyRecord(std::uint8_t n)
{
    return Bytes(PartyMon::size, n);
}

// A party of `count` records 1, 2, ...; slot `offeredSlot` holds the offered record (number 9).
TradePartyImage partyHolding(std::uint8_t count, std::size_t offeredSlot)
{
    Bytes bytes;
    // Six slots are filled whatever `count` says, giving 600 bytes; the count alone marks which
    // are in use. partyHolding(3, 1) holds records 1, 9, 3, 4, 5, 6, of which the first three
    // count.
    for (std::uint8_t slot = 0; slot < 6; ++slot) {
        const Bytes record
            = slot == offeredSlot ? partyRecord(9) : partyRecord(static_cast<std::uint8_t>(slot + 1));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return TradePartyImage(bytes, count);
}

const PartyMon offeredRecord(partyRecord(9), PartyMon::Storage::plaintext);

Bytes saveImage(std::size_t size = TradeJournalBaseline::saveImageBytes)
{
    Bytes bytes(size);
    // The product is cut to its low byte, so the pattern runs 0, 7, 14 and so on; index 37 gives
    // 259 - 256 = 3.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

// The checkpoint receipt of `image`, counter 12.
TradeServerSaveReceipt receiptOf(
    const Bytes& image, TradeServerSavePurpose purpose = TradeServerSavePurpose::onlineCheckpoint)
{
    std::optional<std::string> tradeID;
    if (purpose == TradeServerSavePurpose::tradeDelivery)
        tradeID = std::string(32, 'e');
    // The digest is taken from `image`, so giving `make` a different image breaks the match. The
    // counter 12 must likewise equal the one given to `make`.
    return { journaltests::sampleScope(), pryltradestorage::JournalCodec::digest(image), 5, 6,
        std::string(64, 'b'), 12, purpose, std::string(32, 'c'), tradeID };
}

const std::string storage(64, 'd');

TradeJournalBaseline sampleBaseline()
{
    const Bytes image = saveImage();
    return TradeJournalBaseline::make(
        image, storage, 12, partyHolding(3, 1), offeredRecord, receiptOf(image));
}

TEST(TradeJournalBaseline, KeepsTheImageItsDigestsThePartyAndTheOfferedBytes)
{
    const TradeJournalBaseline baseline = sampleBaseline();
    EXPECT_EQ(baseline.rawImageDigest, pryltradestorage::JournalCodec::digest(saveImage()));
    EXPECT_EQ(baseline.party.countByte, 3);
    EXPECT_EQ(baseline.offered, partyRecord(9));
    EXPECT_EQ(baseline.party.image(), partyHolding(3, 1));
}

struct BaselineCase {
    const char* name;
    // Called in the test body and not while the table is built, so the exception is thrown where
    // `journalErrorOf` can catch it.
    std::function<TradeJournalBaseline()> build;
};

class BaselineRefusal : public testing::TestWithParam<BaselineCase> { };

TEST_P(BaselineRefusal, IsInvalidInput)
{
    EXPECT_EQ(journaltests::journalErrorOf([&] { GetParam().build(); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

INSTANTIATE_TEST_SUITE_P(Table, BaselineRefusal,
    testing::Values(BaselineCase { "imageOneByteShort",
                        [] {
                            // The receipt is of this same short image, so its digest matches and
                            // the length, 131072 - 1, is what is refused.
                            const Bytes image = saveImage(131071);
                            return TradeJournalBaseline::make(
                                image, storage, 12, partyHolding(3, 1), offeredRecord, receiptOf(image));
                        } },
        BaselineCase { "imageOneByteLong",
            [] {
                const Bytes image = saveImage(131073);
                return TradeJournalBaseline::make(
                    image, storage, 12, partyHolding(3, 1), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "receiptOfAnotherImage",
            [] {
                Bytes other = saveImage();
                // One flipped bit keeps the size right but changes the digest, so the receipt no
                // longer belongs to the image passed.
                other[0] ^= 1;
                return TradeJournalBaseline::make(
                    saveImage(), storage, 12, partyHolding(3, 1), offeredRecord, receiptOf(other));
            } },
        BaselineCase { "tradeDeliveryHeadForANewTrade",
            [] {
                const Bytes image = saveImage();
                return TradeJournalBaseline::make(image, storage, 12, partyHolding(3, 1), offeredRecord,
                    receiptOf(image, TradeServerSavePurpose::tradeDelivery));
            } },
        BaselineCase { "counterOtherThanTheReceipts",
            [] {
                const Bytes image = saveImage();
                return TradeJournalBaseline::make(
                    image, storage, 13, partyHolding(3, 1), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "storageDigestUpperCase",
            [] {
                const Bytes image = saveImage();
                return TradeJournalBaseline::make(
                    image, std::string(64, 'D'), 12, partyHolding(3, 1), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "emptyParty",
            [] {
                const Bytes image = saveImage();
                return TradeJournalBaseline::make(
                    image, storage, 12, partyHolding(0, 0), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "offeredBeyondTheCount",
            [] {
                // Slot 4 holds the offered record, yet with a count of 3 the party ends at slot 2,
                // and its members are 1, 2 and 3.
                const Bytes image = saveImage();
                return TradeJournalBaseline::make(
                    image, storage, 12, partyHolding(3, 4), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "offeredTwice",
            [] {
                const Bytes image = saveImage();
                TradePartyImage party = partyHolding(3, 1);
                Bytes bytes = party.bytes();
                // Slot 2 starts at byte 2 * 100 = 200, so slots 1 and 2 now both hold record 9 and
                // the offer no longer points to one member.
                std::ranges::copy(partyRecord(9), bytes.begin() + 200);
                return TradeJournalBaseline::make(
                    image, storage, 12, TradePartyImage(bytes, 3), offeredRecord, receiptOf(image));
            } },
        BaselineCase { "invalidReceipt",
            [] {
                const Bytes image = saveImage();
                TradeServerSaveReceipt receipt = receiptOf(image);
                // The receipt was built with revisions 5 and 6; with the accepted one at 7 they
                // are no longer one step apart in rising order.
                receipt.acceptedRevision = 7;
                return TradeJournalBaseline::make(
                    image, storage, 12, partyHolding(3, 1), offeredRecord, receipt);
            } }),
    [](const testing::TestParamInfo<BaselineCase>& info) { return info.param.name; });

TEST(TradeJournalBaseline, AfterACollectedTradeTheDeliveryHeadIsAccepted)
{
    const Bytes image = saveImage();
    // `makeCollected` takes no counter argument: the 12 expected below comes from the receipt.
    const auto baseline = TradeJournalBaseline::makeCollected(image, storage, partyHolding(3, 1),
        offeredRecord, receiptOf(image, TradeServerSavePurpose::tradeDelivery));
    EXPECT_EQ(baseline.saveCounter, 12u);
    EXPECT_NO_THROW(baseline.validate(true));
    // The baseline is the same as in the line above; the flag alone decides whether a delivery
    // receipt may stand as the head.
    EXPECT_EQ(journaltests::journalErrorOf([&] { baseline.validate(false); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

TEST(TradeJournalBaseline, AMalformedPartyFailsWithThePartysOwnError)
{
    TradeJournalBaseline baseline = sampleBaseline();
    // Leaves 599 of the 600 bytes. `validate` lets the party's own exception type through, so a
    // caller that catches only TradeJournalError would miss it.
    baseline.party.bytes.pop_back();
    try {
        baseline.validate(false);
        ADD_FAILURE() << "a party of 599 bytes was accepted";
    } catch (const pryltrade::TradeDeliveryError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::TradeDeliveryError::Case::invalidPartySize);
    }
}

TEST(TradeJournalBaseline, TheSavedStateLeavesOutTheOfferedRecord)
{
    const TradeJournalBaseline baseline = sampleBaseline();
    TradeJournalBaseline otherOffer = baseline;
    // Record 1 is in slot 0, so this is another offer from the same party.
    otherOffer.offered = partyRecord(1);
    EXPECT_TRUE(baseline.hasSameSavedState(otherOffer));
    EXPECT_NE(baseline, otherOffer);
    TradeJournalBaseline otherTransaction = baseline;
    // The server's transaction id counts as part of the saved state, even when image and party are
    // equal.
    otherTransaction.serverSave.transactionID = std::string(32, 'f');
    EXPECT_FALSE(baseline.hasSameSavedState(otherTransaction));
}

TEST(TradeJournalBaseline, JsonIsCanonicalInMemberOrderAndReadsBack)
{
    const TradeJournalBaseline baseline = sampleBaseline();
    const nlohmann::json json = toJson(baseline);
    // nlohmann::json keeps object keys sorted by default, so they are collected in alphabetical
    // order whatever order they were added in.
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
        (std::vector<std::string> { "offered", "party", "rawImageDigest", "saveBytes", "saveCounter",
            "serverSave", "storageDigest" }));
    // The length of padded Base64: 131072 bytes are 43690 groups of three and 2 bytes over, so
    // 43691 groups of four characters, 174764 in all.
    EXPECT_EQ(json["saveBytes"].get<std::string>().size(), 174764u);
    EXPECT_EQ(pryltradestorage::baselineFromJson(json), baseline);
    nlohmann::json badCount = json;
    // One more than a byte can hold: reading must refuse it, not wrap it to a count of 0.
    badCount["party"]["countByte"] = 256;
    EXPECT_THROW(pryltradestorage::baselineFromJson(badCount), nlohmann::json::exception);
    nlohmann::json noOffer = json;
    noOffer.erase("offered");
    EXPECT_THROW(pryltradestorage::baselineFromJson(noOffer), nlohmann::json::exception);
}

} // namespace
