/*
 * Turns a committed trade into a journal value and back. make() copies the two records down to
 * plain bytes and validates the result, while debtFromJson() checks the JSON without calling
 * validate(), so its caller still has to. The optional evolution passes through both paths, and
 * validate() leaves it alone because judging it takes the baseline and scope that
 * TradeJournalPlan::validate() receives.
 */
#include "PrylTradeStorage/values/TradeJournalDebt.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <utility>

namespace pryltradestorage {
namespace {

void requireDebt(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

std::vector<std::uint8_t> recordBytes(const pryltrade::PartyMon& record)
{
    return { record.bytes().begin(), record.bytes().end() };
}

} // namespace

TradeJournalDebt TradeJournalDebt::make(std::string requestID, std::string tradeID,
    const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& gave, std::uint64_t credentialRevision,
    std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution)
{
    TradeJournalDebt debt { std::move(requestID), std::move(tradeID), recordBytes(incoming),
        recordBytes(gave), credentialRevision, std::move(evolution) };
    debt.validate();
    return debt;
}

void TradeJournalDebt::validate() const
{
    requireDebt(JournalCodec::hex(requestID, 32));
    requireDebt(JournalCodec::hex(tradeID, 32));
    requireDebt(incoming.size() == pryltrade::PartyMon::size);
    // Compared with incoming, whose size the line above has just fixed, so both records end up at
    // PartyMon::size.
    requireDebt(gave.size() == incoming.size());
}

nlohmann::json toJson(const TradeJournalDebt& debt)
{
    nlohmann::json object { { "requestID", debt.requestID }, { "tradeID", debt.tradeID },
        { "incoming", JournalCodec::base64Json(debt.incoming) },
        { "gave", JournalCodec::base64Json(debt.gave) }, { "credentialRevision", debt.credentialRevision } };
    // The key is left out when there is no evolution, instead of being written as null.
    // debtFromJson() starts from an empty optional, so the absence survives a round trip.
    if (debt.evolution)
        object["evolution"] = pryltrade::toJson(*debt.evolution);
    return object;
}

TradeJournalDebt debtFromJson(JournalObjectReader object)
{
    const auto credentialRevision = object.integer<std::uint64_t>("credentialRevision");
    std::optional<pryltrade::ServiceTradeEvolutionAuthorization> evolution;
    if (const std::optional<nlohmann::json> read = object.optionalTree("evolution")) {
        // Parsed, written out again and compared with the text that was read. Input that the
        // parser accepts but the writer would put differently is refused, so a debt that loads
        // saves its evolution in the same canonical form.
        evolution = pryltrade::authorizationFromJson(*read);
        // The service's reader takes more than its writer writes.
        if (!JournalCodec::sameCanonicalText(*read, pryltrade::toJson(*evolution)))
            throw nlohmann::json::other_error::create(501, "evolution is not as written", nullptr);
    }
    std::vector<std::uint8_t> gave = object.bytes("gave");
    std::vector<std::uint8_t> incoming = object.bytes("incoming");
    std::string requestID = object.text("requestID");
    std::string tradeID = object.text("tradeID");
    object.end();
    return { std::move(requestID), std::move(tradeID), std::move(incoming), std::move(gave),
        credentialRevision, std::move(evolution) };
}

} // namespace pryltradestorage
