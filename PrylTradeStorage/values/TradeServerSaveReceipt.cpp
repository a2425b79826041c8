/*
 * Builds, checks and converts the journal's record of one accepted save revision. Both make
 * functions end in validate: the one that takes a service receipt first compares the scopes and
 * translates the purpose, then passes the fields to the other. receiptFromJson returns its record
 * unvalidated, so validate has to run before the revision chain can be relied on.
 */
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <array>
#include <limits>
#include <utility>

namespace pryltradestorage {
namespace {

// make looks up the service's own purpose text in this table, so a spelling that differs from the
// service's would turn its receipts into wrongScope errors.
constexpr std::array<std::pair<TradeServerSavePurpose, std::string_view>, 5> purposeTexts { {
    { TradeServerSavePurpose::enrollment, "enrollment" },
    { TradeServerSavePurpose::onlineCheckpoint, "online-checkpoint" },
    { TradeServerSavePurpose::tradeDelivery, "trade-delivery" },
    { TradeServerSavePurpose::ferryArrival, "ferry-arrival" },
    { TradeServerSavePurpose::socialDelivery, "social-delivery" },
} };

void requireReceipt(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

// False for an absent text as well, so this demands presence and form together.
bool isDigest(const std::optional<std::string>& text, std::size_t count)
{
    return text && JournalCodec::hex(*text, count);
}

} // namespace

std::string_view rawValue(TradeServerSavePurpose purpose)
{
    for (const auto& [value, text] : purposeTexts) {
        if (value == purpose)
            return text;
    }
    return {};
}

std::optional<TradeServerSavePurpose> tradeServerSavePurpose(std::string_view rawValue)
{
    for (const auto& [value, text] : purposeTexts) {
        if (text == rawValue)
            return value;
    }
    return std::nullopt;
}

TradeServerSaveReceipt TradeServerSaveReceipt::make(TradeJournalScope scope, std::string rawImageDigest,
    std::int64_t previousRevision, std::int64_t acceptedRevision, std::optional<std::string> baseDigest,
    std::uint32_t saveCounter, TradeServerSavePurpose purpose, std::string transactionID,
    std::optional<std::string> tradeID)
{
    // The initialisers follow the member order. The two revisions share a type, so swapping them
    // would compile; validate would then refuse the receipt.
    TradeServerSaveReceipt receipt { std::move(scope), std::move(rawImageDigest), previousRevision,
        acceptedRevision, std::move(baseDigest), saveCounter, purpose, std::move(transactionID),
        std::move(tradeID) };
    receipt.validate();
    return receipt;
}

TradeServerSaveReceipt TradeServerSaveReceipt::make(
    TradeJournalScope scope, const pryltrade::ServiceSaveReceipt& serviceReceipt)
{
    const pryltrade::ServiceSaveScope& from = serviceReceipt.scope;
    // Five of the scope's seven texts are compared; the origin and path prefix are taken from the
    // caller's scope as passed.
    if (from.accountID != scope.accountID || from.playerID != scope.playerID || from.romSHA1 != scope.romSHA1
        || from.campaignID != scope.campaignID || from.lineage != scope.lineage)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
    const auto purpose = tradeServerSavePurpose(pryltrade::rawValue(serviceReceipt.purpose));
    // A purpose without a row in purposeTexts is reported as wrongScope too, not as invalidInput.
    if (!purpose)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
    return make(std::move(scope), serviceReceipt.digest, serviceReceipt.baseRevision, serviceReceipt.revision,
        serviceReceipt.baseDigest, serviceReceipt.counter, *purpose, serviceReceipt.transactionID,
        serviceReceipt.tradeID);
}

void TradeServerSaveReceipt::validate() const
{
    scope.validate();
    requireReceipt(JournalCodec::hex(rawImageDigest, 64));
    requireReceipt(acceptedRevision >= 1);
    requireReceipt(JournalCodec::hex(transactionID, 32));
    // Checks only the form of a trade id that is present; whether one may be present depends on
    // the purpose, below.
    requireReceipt(!tradeID || JournalCodec::hex(*tradeID, 32));
    // An enrollment is the first revision and has no predecessor: 0 to 1, without a base digest or
    // a trade id.
    if (purpose == TradeServerSavePurpose::enrollment) {
        requireReceipt(acceptedRevision == 1 && previousRevision == 0 && !baseDigest && !tradeID);
        return;
    }
    // The upper bound must be checked before the next line, where adding 1 to the largest value
    // would be signed overflow. The lower bound keeps a previous revision of 0 for enrollments.
    requireReceipt(previousRevision >= 1 && previousRevision < std::numeric_limits<std::int64_t>::max());
    // With a previous revision of 7, only 8 is accepted; 7 and 9 are both refused.
    requireReceipt(acceptedRevision == previousRevision + 1);
    requireReceipt(isDigest(baseDigest, 64));
    // The equality works both ways: a trade delivery without a trade id is refused, and so is a
    // ferry arrival with one.
    requireReceipt(tradeID.has_value() == (purpose == TradeServerSavePurpose::tradeDelivery));
}

nlohmann::json toJson(const TradeServerSaveReceipt& receipt)
{
    nlohmann::json object { { "scope", toJson(receipt.scope) }, { "rawImageDigest", receipt.rawImageDigest },
        { "previousRevision", receipt.previousRevision }, { "acceptedRevision", receipt.acceptedRevision },
        { "saveCounter", receipt.saveCounter }, { "purpose", std::string(rawValue(receipt.purpose)) },
        { "transactionID", receipt.transactionID } };
    // Absent values leave their key out instead of writing a null.
    if (receipt.baseDigest)
        object["baseDigest"] = *receipt.baseDigest;
    if (receipt.tradeID)
        object["tradeID"] = *receipt.tradeID;
    return object;
}

TradeServerSaveReceipt receiptFromJson(JournalObjectReader object)
{
    const auto acceptedRevision = object.integer<std::int64_t>("acceptedRevision");
    std::optional<std::string> baseDigest = object.optionalText("baseDigest");
    const auto previousRevision = object.integer<std::int64_t>("previousRevision");
    const auto purpose = tradeServerSavePurpose(object.text("purpose"));
    // The purpose has already been taken out of the reader as plain text, so the error is created
    // without a JSON element to point at.
    if (!purpose)
        throw nlohmann::json::type_error::create(302, "unknown save purpose", nullptr);
    std::string rawImageDigest = object.text("rawImageDigest");
    const auto saveCounter = object.integer<std::uint32_t>("saveCounter");
    TradeJournalScope scope = scopeFromJson(object.object("scope"));
    std::optional<std::string> tradeID = object.optionalText("tradeID");
    std::string transactionID = object.text("transactionID");
    object.end();
    // Fills the members directly instead of calling make, so a record that goes from revision 2 to
    // 5 is returned as read and fails only in validate.
    return { std::move(scope), std::move(rawImageDigest), previousRevision, acceptedRevision,
        std::move(baseDigest), saveCounter, *purpose, std::move(transactionID), std::move(tradeID) };
}

} // namespace pryltradestorage
