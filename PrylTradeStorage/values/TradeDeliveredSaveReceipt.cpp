/*
 * Makes, checks and stores the receipt of a local save that holds the delivered party. `make`
 * converts the party to its journal form and passes the finished receipt through `validate`. The
 * JSON reader checks the UUID texts and the object's form but does not call `validate`, so digests
 * and zero values are still unchecked in a receipt just read.
 */
#include "PrylTradeStorage/values/TradeDeliveredSaveReceipt.hpp"

#include "Platform/UuidText.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <limits>

namespace pryltradestorage {
namespace {

void requireDeliveredSave(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

// `text`, read under `key`, when it is an upper-case UUID text.
std::string uuidText(std::string text, std::string_view key)
{
    // The key goes into the message because three members share this check.
    if (!platform::isUppercaseUuid(text))
        throw nlohmann::json::other_error::create(501, std::string(key) + " is not a UUID", nullptr);
    return text;
}

} // namespace

TradeDeliveredSaveReceipt TradeDeliveredSaveReceipt::make(std::string rawImageDigest,
    std::string storageDigest, std::uint32_t saveCounter, const pryltrade::TradePartyImage& party,
    std::string cartridgeToken, std::uint64_t nativeGeneration, std::uint64_t completionFrame,
    std::string ramTransactionID, std::string diskCommitID)
{
    TradeDeliveredSaveReceipt receipt { std::move(rawImageDigest), std::move(storageDigest), saveCounter,
        TradeJournalParty::of(party), std::move(cartridgeToken), nativeGeneration, completionFrame,
        std::move(ramTransactionID), std::move(diskCommitID) };
    // Validation runs on the assembled receipt, after the party's conversion, so a failing receipt
    // is never returned.
    receipt.validate();
    return receipt;
}

void TradeDeliveredSaveReceipt::validate() const
{
    // Called for its errors alone; the image it gives is dropped. It stands first so that a bad
    // party is reported ahead of a bad digest.
    party.image();
    requireDeliveredSave(JournalCodec::hex(rawImageDigest, 64));
    requireDeliveredSave(JournalCodec::hex(storageDigest, 64));
    // Zero is also the default of both numbers, so a receipt in which either was left unset fails.
    requireDeliveredSave(nativeGeneration != 0);
    requireDeliveredSave(completionFrame != 0);
}

nlohmann::json toJson(const TradeDeliveredSaveReceipt& receipt)
{
    return { { "rawImageDigest", receipt.rawImageDigest }, { "storageDigest", receipt.storageDigest },
        { "saveCounter", receipt.saveCounter }, { "party", toJson(receipt.party) },
        { "cartridgeToken", receipt.cartridgeToken }, { "nativeGeneration", receipt.nativeGeneration },
        { "completionFrame", receipt.completionFrame }, { "ramTransactionID", receipt.ramTransactionID },
        { "diskCommitID", receipt.diskCommitID } };
}

TradeDeliveredSaveReceipt deliveredSaveReceiptFromJson(JournalObjectReader object)
{
    // Each value goes into a local because the struct's field order is not the key order. Reading
    // inside the braces below would ask for `rawImageDigest` first, while canonical text begins
    // with `cartridgeToken`. A new member belongs at its sorted place: `ramTransactionID` comes
    // before `rawImageDigest`, as m sorts before w.
    std::string cartridgeToken = uuidText(object.text("cartridgeToken"), "cartridgeToken");
    const auto completionFrame = object.integer<std::uint64_t>("completionFrame");
    std::string diskCommitID = uuidText(object.text("diskCommitID"), "diskCommitID");
    const auto nativeGeneration = object.integer<std::uint64_t>("nativeGeneration");
    TradeJournalParty party = partyFromJson(object.object("party"));
    std::string ramTransactionID = uuidText(object.text("ramTransactionID"), "ramTransactionID");
    std::string rawImageDigest = object.text("rawImageDigest");
    const auto saveCounter = object.integer<std::uint32_t>("saveCounter");
    std::string storageDigest = object.text("storageDigest");
    object.end();
    return { std::move(rawImageDigest), std::move(storageDigest), saveCounter, std::move(party),
        std::move(cartridgeToken), nativeGeneration, completionFrame, std::move(ramTransactionID),
        std::move(diskCommitID) };
}

} // namespace pryltradestorage
