#include "PrylTradeStorage/values/TradeDeliveredSaveReceipt.hpp"

#include "Platform/JsonInteger.hpp"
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

std::string uuidMember(const nlohmann::json& object, const char* key)
{
    std::string text = object.at(key).get<std::string>();
    if (!platform::isUppercaseUuid(text))
        throw nlohmann::json::other_error::create(501, std::string(key) + " is not a UUID", &object);
    return text;
}

std::uint64_t unsignedMember(const nlohmann::json& object, const char* key, std::uint64_t maximum)
{
    const nlohmann::json& value = object.at(key);
    const auto number = platform::jsonInteger<std::uint64_t>(value);
    if (!number || *number > maximum)
        throw nlohmann::json::type_error::create(302, std::string(key) + " is out of range", &value);
    return *number;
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
    receipt.validate();
    return receipt;
}

void TradeDeliveredSaveReceipt::validate() const
{
    party.image();
    requireDeliveredSave(JournalCodec::hex(rawImageDigest, 64));
    requireDeliveredSave(JournalCodec::hex(storageDigest, 64));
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

TradeDeliveredSaveReceipt deliveredSaveReceiptFromJson(const nlohmann::json& object)
{
    JournalCodec::requireMembers(object, 9);
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    return { object.at("rawImageDigest").get<std::string>(), object.at("storageDigest").get<std::string>(),
        static_cast<std::uint32_t>(
            unsignedMember(object, "saveCounter", std::numeric_limits<std::uint32_t>::max())),
        partyFromJson(object.at("party")), uuidMember(object, "cartridgeToken"),
        unsignedMember(object, "nativeGeneration", largest),
        unsignedMember(object, "completionFrame", largest), uuidMember(object, "ramTransactionID"),
        uuidMember(object, "diskCommitID") };
}

} // namespace pryltradestorage
