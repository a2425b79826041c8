/*
 * Reads and checks single members of ledger JSON, and writes the scope and receipt objects that
 * request bodies and stored mutations share. The member readers of ServiceLedgerTradeCodec go
 * through ledgerMember and require, so a missing or misshapen member throws
 * ServiceLedgerTradeError. decodeReceipt uses helpers of its own that throw ServiceSaveError. Its
 * member set has to match what receiptJSON writes, because the encoders check a receipt by passing
 * the output of one to the other.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <QByteArray>

#include <limits>

namespace pryltrade {
namespace {

// The result is a reference into dict, so it lives no longer than the tree it came from.
const nlohmann::json& ledgerMember(const nlohmann::json& dict, const std::string& key)
{
    ServiceLedgerTradeCodec::require(dict.is_object());
    const auto found = dict.find(key);
    ServiceLedgerTradeCodec::require(found != dict.end());
    return *found;
}

// A JSON integer whose value is a signed 64-bit integer of at least 0.
std::optional<std::int64_t> nonNegativeInteger(const nlohmann::json& value)
{
    const auto number = platform::jsonInteger<std::int64_t>(value);
    if (number && *number >= 0)
        return number;
    return std::nullopt;
}

void requireSaveResponse(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
}

// at throws the JSON library's own exception for a missing key. decodeReceipt compares the whole
// member set first, so these helpers find the keys they ask for.
const nlohmann::json& receiptMember(const nlohmann::json& object, const char* key)
{
    return object.at(key);
}

std::string receiptHex(const nlohmann::json& object, const char* key, std::size_t count)
{
    const nlohmann::json& value = receiptMember(object, key);
    requireSaveResponse(
        value.is_string() && platform::isLowercaseHex(value.get_ref<const std::string&>(), count));
    return value.get<std::string>();
}

std::int64_t receiptInteger(const nlohmann::json& object, const char* key)
{
    const auto value = nonNegativeInteger(receiptMember(object, key));
    requireSaveResponse(value.has_value());
    return *value;
}

// An absent value is written as null, so the member itself must still be there.
std::optional<std::string> receiptOptionalHex(
    const nlohmann::json& object, const char* key, std::size_t count)
{
    if (receiptMember(object, key).is_null())
        return std::nullopt;
    return receiptHex(object, key, count);
}

} // namespace

void ServiceLedgerTradeCodec::require(bool condition)
{
    if (!condition)
        throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse);
}

void ServiceLedgerTradeCodec::keys(const nlohmann::json& dict, const std::set<std::string>& expected)
{
    // Keys of a JSON object are distinct, so equal sizes and no unexpected key together mean equal
    // sets. A missing member shows up as a size difference or as a stranger in its place.
    require(dict.is_object() && dict.size() == expected.size());
    for (const auto& [key, value] : dict.items())
        require(expected.contains(key));
}

// Like ledgerMember, this returns a reference into dict, which must outlive it.
const nlohmann::json& ServiceLedgerTradeCodec::object(const nlohmann::json& dict, const std::string& key)
{
    const nlohmann::json& value = ledgerMember(dict, key);
    require(value.is_object());
    return value;
}

std::string ServiceLedgerTradeCodec::text(const nlohmann::json& dict, const std::string& key)
{
    const nlohmann::json& value = ledgerMember(dict, key);
    require(value.is_string());
    return value.get<std::string>();
}

std::string ServiceLedgerTradeCodec::hex(
    const nlohmann::json& dict, const std::string& key, std::size_t count)
{
    std::string value = text(dict, key);
    require(platform::isLowercaseHex(value, count));
    return value;
}

std::int64_t ServiceLedgerTradeCodec::number(const nlohmann::json& dict, const std::string& key)
{
    const auto value = nonNegativeInteger(ledgerMember(dict, key));
    require(value.has_value());
    return *value;
}

std::vector<std::uint8_t> ServiceLedgerTradeCodec::bytes(
    const nlohmann::json& dict, const std::string& key, std::size_t count)
{
    const std::string encoded = text(dict, key);
    // Each started group of three bytes takes four characters, so 131072 bytes need 4 * 43691 =
    // 174764. Testing the length first turns away a text of the wrong size before it is decoded.
    require(encoded.size() == 4 * ((count + 2) / 3));
    const QByteArray textBytes(encoded.data(), static_cast<qsizetype>(encoded.size()));
    const auto decoded = QByteArray::fromBase64Encoding(textBytes, QByteArray::AbortOnBase64DecodingErrors);
    require(decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
    // The text length does not settle the byte count: four characters can stand for one, two or
    // three bytes, depending on the padding.
    require(static_cast<std::size_t>(decoded.decoded.size()) == count);
    std::vector<std::uint8_t> result(decoded.decoded.begin(), decoded.decoded.end());
    // Only the one canonical text of these bytes is accepted (no stray low bits in the last character).
    require(base64(result) == encoded);
    return result;
}

ServiceSaveReceipt ServiceLedgerTradeCodec::receipt(const nlohmann::json& dict, const std::string& key)
{
    return ServiceSaveCodec::decodeReceipt(object(dict, key));
}

std::string ServiceLedgerTradeCodec::base64(std::span<const std::uint8_t> bytes)
{
    const QByteArray encoded
        = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
              .toBase64();
    return encoded.toStdString();
}

nlohmann::json ServiceLedgerTradeCodec::scopeJSON(const ServiceSaveScope& scope)
{
    return { { "account", scope.accountID }, { "player", scope.playerID }, { "rom", scope.romSHA1 },
        { "campaign", scope.campaignID }, { "lineage", scope.lineage } };
}

nlohmann::json ServiceLedgerTradeCodec::receiptJSON(const ServiceSaveReceipt& receipt)
{
    // Starts from the five scope members, so scope and receipt objects name them alike.
    nlohmann::json object = scopeJSON(receipt.scope);
    object["revision"] = receipt.revision;
    object["digest"] = receipt.digest;
    object["counter"] = receipt.counter;
    object["transaction"] = receipt.transactionID;
    object["purpose"] = std::string(rawValue(receipt.purpose));
    object["trade"] = receipt.tradeID ? nlohmann::json(*receipt.tradeID) : nlohmann::json(nullptr);
    object["base_revision"] = receipt.baseRevision;
    object["base_digest"]
        = receipt.baseDigest ? nlohmann::json(*receipt.baseDigest) : nlohmann::json(nullptr);
    return object;
}

ServiceSaveReceipt ServiceSaveCodec::decodeReceipt(const nlohmann::json& object)
{
    static const std::set<std::string> receiptKeys { "account", "player", "rom", "campaign", "lineage",
        "revision", "digest", "counter", "transaction", "purpose", "trade", "base_revision", "base_digest" };
    // The same set comparison as in keys, but with this reader's error. The lookups with at below
    // rely on it.
    requireSaveResponse(object.is_object() && object.size() == receiptKeys.size());
    for (const auto& [key, value] : object.items())
        requireSaveResponse(receiptKeys.contains(key));

    requireSaveResponse(object.at("account").is_string() && object.at("player").is_string());
    std::string rom = receiptHex(object, "rom", 40);
    std::string campaign = receiptHex(object, "campaign", 32);
    std::string lineage = receiptHex(object, "lineage", 8);
    // The scope is built before the numbers are read, so an account or player that make refuses is
    // reported ahead of a bad revision.
    ServiceSaveScope scope = ServiceSaveScope::make(object.at("account").get<std::string>(),
        object.at("player").get<std::string>(), std::move(rom), std::move(campaign), std::move(lineage));

    const std::int64_t revision = receiptInteger(object, "revision");
    const std::int64_t baseRevision = receiptInteger(object, "base_revision");
    const std::int64_t counter = receiptInteger(object, "counter");
    std::string digest = receiptHex(object, "digest", 64);
    std::string transaction = receiptHex(object, "transaction", 32);
    std::optional<std::string> trade = receiptOptionalHex(object, "trade", 32);
    std::optional<std::string> baseDigest = receiptOptionalHex(object, "base_digest", 64);
    const nlohmann::json& purposeText = object.at("purpose");
    requireSaveResponse(purposeText.is_string());
    const auto purpose = serviceSavePurpose(purposeText.get_ref<const std::string&>());
    requireSaveResponse(purpose.has_value());
    // The bound on the counter keeps the cast to 32 bits at the end from cutting off high bits:
    // 4294967295 passes, 4294967296 is refused.
    requireSaveResponse(revision >= 1 && counter <= std::numeric_limits<std::uint32_t>::max());
    // An enrollment has no predecessor: it is revision 1 on base 0, with neither a base digest nor
    // a trade.
    if (*purpose == ServiceSavePurpose::enrollment) {
        requireSaveResponse(revision == 1 && baseRevision == 0 && !trade && !baseDigest);
    } else {
        // The upper bound has to be tested before the next line, where baseRevision + 1 would
        // overflow for the largest signed 64-bit value.
        requireSaveResponse(baseRevision >= 1 && baseRevision < std::numeric_limits<std::int64_t>::max());
        // Other receipts follow their base by exactly one step and name its digest: base 4 goes
        // with revision 5, not with 6.
        requireSaveResponse(revision == baseRevision + 1 && baseDigest);
        // One equality covers both directions: a tradeDelivery must name its trade, and the
        // remaining purposes must not.
        requireSaveResponse(trade.has_value() == (*purpose == ServiceSavePurpose::tradeDelivery));
    }
    return { std::move(scope), revision, std::move(digest), static_cast<std::uint32_t>(counter),
        std::move(transaction), *purpose, std::move(trade), baseRevision, std::move(baseDigest) };
}

} // namespace pryltrade
