/*
 * Converts trade preparations to and from the service's JSON and refuses an object whose parts
 * disagree. Reading moves from the member set, through the receipts of both sides, to the rules
 * that tie the state to the ready receipts and the request ID. Writing adds no checks of its own,
 * so a preparation assembled in memory is tested only when it is read back. The state words come
 * from one table in both directions.
 */
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"

#include <array>
#include <limits>
#include <utility>

namespace pryltrade {
namespace {

namespace preparationcodec = ServiceLedgerTradeCodec;
using State = ServiceLedgerTradePreparationState;

constexpr std::array<std::pair<State, std::string_view>, 5> stateWords { {
    { State::preparing, "preparing" },
    { State::ready, "ready" },
    { State::cancelled, "cancelled" },
    { State::expired, "expired" },
    { State::consumed, "consumed" },
} };

nlohmann::json optionalReceiptJSON(const std::optional<ServiceSaveReceipt>& receipt)
{
    return receipt ? preparationcodec::receiptJSON(*receipt) : nlohmann::json(nullptr);
}

// Null means that the side is not ready yet, while a missing key is refused; the presence test
// comes first because `at` would otherwise throw the JSON library's own exception.
std::optional<ServiceSaveReceipt> optionalReceipt(const nlohmann::json& dict, const char* key)
{
    preparationcodec::require(dict.contains(key));
    if (dict.at(key).is_null())
        return std::nullopt;
    return preparationcodec::receipt(dict, key);
}

} // namespace

std::string_view rawValue(ServiceLedgerTradePreparationState state)
{
    for (const auto& [value, word] : stateWords) {
        if (value == state)
            return word;
    }
    return {};
}

std::optional<ServiceLedgerTradePreparationState> serviceLedgerTradePreparationState(
    std::string_view rawValue)
{
    for (const auto& [value, word] : stateWords) {
        if (word == rawValue)
            return value;
    }
    return std::nullopt;
}

void ServiceLedgerTradeCodec::readySuccessor(
    const ServiceSaveReceipt& ready, const ServiceSaveReceipt& initial)
{
    // The round trip through JSON puts a receipt built in memory through the receipt reader's
    // rules. The decoded result is dropped; only a throw matters.
    ServiceSaveCodec::decodeReceipt(receiptJSON(ready));
    require(ready.scope == initial.scope);
    require(ready.purpose == ServiceSavePurpose::onlineCheckpoint);
    require(!ready.tradeID);
    // Has to precede the next check, where adding 1 to the largest 64-bit revision would be signed
    // overflow.
    require(initial.revision < std::numeric_limits<std::int64_t>::max());
    // With the initial receipt at revision 7, the ready one must be revision 8 on base revision 7;
    // a gap or a repeat is refused.
    require(ready.revision == initial.revision + 1 && ready.baseRevision == initial.revision);
    require(ready.baseDigest == initial.digest);
    // The save counter wraps around at 32 bits.
    require(ready.counter == static_cast<std::uint32_t>(initial.counter + 1));
    require(ready.transactionID != initial.transactionID);
}

nlohmann::json ServiceLedgerTradeCodec::preparationJSON(const ServiceLedgerTradePreparation& preparation)
{
    nlohmann::json object { { "preparation", preparation.preparationID },
        { "from", receiptJSON(preparation.from) }, { "to", receiptJSON(preparation.to) },
        { "from_ready", optionalReceiptJSON(preparation.fromReady) },
        { "to_ready", optionalReceiptJSON(preparation.toReady) }, { "expires", preparation.expires },
        { "state", rawValue(preparation.state) },
        { "request",
            preparation.requestID ? nlohmann::json(*preparation.requestID) : nlohmann::json(nullptr) } };
    // Unlike the absent receipts and request, which are written as null, an absent purpose is left
    // out altogether, and the reader relies on that difference.
    if (preparation.purpose)
        object["purpose"] = *preparation.purpose;
    return object;
}

ServiceLedgerTradePreparation ServiceLedgerTradeCodec::preparation(const nlohmann::json& dict)
{
    std::set<std::string> expected { "preparation", "from", "to", "from_ready", "to_ready", "expires",
        "state", "request" };
    if (dict.is_object() && dict.contains("purpose"))
        expected.insert("purpose");
    keys(dict, expected);
    std::optional<std::string> purpose;
    if (dict.contains("purpose")) {
        purpose = text(dict, "purpose");
        require(*purpose == ServiceLedgerTradePreparation::socialPurpose);
    }
    ServiceSaveReceipt from = receipt(dict, "from");
    ServiceSaveReceipt to = receipt(dict, "to");
    peerPair(from, to);
    std::optional<ServiceSaveReceipt> fromReady = optionalReceipt(dict, "from_ready");
    std::optional<ServiceSaveReceipt> toReady = optionalReceipt(dict, "to_ready");
    if (fromReady)
        readySuccessor(*fromReady, from);
    if (toReady)
        readySuccessor(*toReady, to);
    const auto state = serviceLedgerTradePreparationState(text(dict, "state"));
    require(state.has_value());
    const std::int64_t expires = number(dict, "expires");
    require(expires > 0);
    std::optional<std::string> requestID;
    if (!dict.at("request").is_null())
        requestID = hex(dict, "request", 32);
    // Holds in both directions: a consumed preparation without a request ID is refused, and so is
    // a ready or expired one that carries an ID.
    require(requestID.has_value() == (*state == State::consumed));
    const bool bothReady = fromReady && toReady;
    // One ready receipt still counts as preparing. Cancelled and expired carry no rule here, so a
    // preparation that ended with none, one or both sides ready can still be read.
    if (*state == State::preparing)
        require(!bothReady);
    if (*state == State::ready || *state == State::consumed)
        require(bothReady);
    std::string preparationID = hex(dict, "preparation", 32);
    // The initialiser is positional: swapping `from` with `to`, or the two ready receipts, would
    // still compile because their types are equal.
    return { std::move(preparationID), std::move(from), std::move(to), std::move(fromReady),
        std::move(toReady), expires, *state, std::move(requestID), std::move(purpose) };
}

} // namespace pryltrade
