/*
 * Compares ledger data field by field with the quote, request, debt or mutation it has to answer.
 * outcome handles mutation results: it branches on the kind of mutation, calls request, debt or
 * deliveredOnto for the part that kind carries, and builds the journal outcome once the checks of
 * that branch have passed. selected applies the delivery rules to the save a debt stands on. A
 * mismatch leaves through require as an exception, so these checks have passed when outcome
 * returns a value.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

#include "Platform/Digest.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <algorithm>
#include <limits>

namespace prylsavecoordinator::TradeRecoveryValidation {

using pryltrade::ServiceLedgerTradeMutation;
using Outcome = pryltradestorage::TradeJournalActionOutcome;

namespace {

bool sameRecord(const pryltrade::PartyMon& a, const pryltrade::PartyMon& b)
{
    // The stored form has to agree as well, so records that differ in storage() are never taken
    // for the same one.
    return a == b && a.storage() == b.storage();
}

bool supportedPolicy(const std::optional<std::string>& policy)
{
    // An empty policy is unequal to the constant, so a missing policy counts as unsupported.
    return policy == pryltrade::ServiceTradeEvolutionAuthorization::policy;
}

// Conditions of a receipt uploaded as the delivery of `debt` onto its baseline.
void deliveredOnto(
    const pryltrade::ServiceSaveReceipt& receipt, const pryltrade::ServiceLedgerTradeDebt& debt)
{
    const auto& baseline = debt.baseline;
    require(receipt.scope == baseline.scope);
    require(receipt.purpose == pryltrade::ServiceSavePurpose::tradeDelivery);
    require(receipt.tradeID == debt.tradeID);
    require(receipt.baseRevision == baseline.revision);
    require(receipt.baseDigest == baseline.digest);
    // The limit is tested first, so the addition is not evaluated at the largest value, where it
    // would overflow. A baseline at 41 accepts 42 only; 41 and 43 fail.
    require(baseline.revision < std::numeric_limits<std::int64_t>::max()
        && receipt.revision == baseline.revision + 1);
    // A delivery is an upload of its own, so it cannot carry the transaction of the baseline it
    // replaces.
    require(receipt.transactionID != baseline.transactionID);
}

bool sameChoices(const pryltrade::ServiceTradeEvolutionSelection& selection,
    const pryltrade::ServiceTradeEvolutionAuthorization& authorization)
{
    // With both ends given, std::equal also compares the lengths, so a missing or extra choice
    // fails. Order counts too.
    return std::equal(selection.choices.begin(), selection.choices.end(), authorization.choices.begin(),
        authorization.choices.end(),
        [](const auto& a, const auto& b) { return a.move() == b.move() && a.slot() == b.slot(); });
}

} // namespace

void require(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(TradeRecoveryError::Case::invalidReply);
}

std::string digest(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

// Upper case is refused: with a count of 2, 0a passes and 0A does not.
bool hex(std::string_view text, std::size_t count)
{
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// The journal scope's origin and path prefix take no part, because the receipt is compared by
// these five members only.
bool scope(const pryltrade::ServiceSaveReceipt& receipt, const pryltradestorage::TradeJournalScope& scope)
{
    const auto& own = receipt.scope;
    return own.accountID == scope.accountID && own.playerID == scope.playerID && own.romSHA1 == scope.romSHA1
        && own.campaignID == scope.campaignID && own.lineage == scope.lineage;
}

void request(
    const pryltrade::ServiceLedgerTradeRequest& request, const pryltrade::ServiceLedgerTradeQuote& quote)
{
    require(hex(request.requestID));
    require(request.expires > 0);
    require(request.fromNickname.size() == 10 && request.toNickname.size() == 10);
    // Whole receipts are compared, so a request on another save of the same player is refused.
    require(request.from == quote.baseline && request.to == quote.peer);
    require(request.fromSlot == quote.slot && request.toSlot == quote.peerSlot);
    require(sameRecord(request.fromGiven, quote.given) && sameRecord(request.toGiven, quote.incoming));
}

void debt(const pryltrade::ServiceLedgerTradeDebt& debt, const pryltrade::ServiceLedgerTradeRequest& request,
    const pryltrade::ServiceSaveScope& own)
{
    // One request yields a mirrored debt for each side. With fromSlot 2 and toSlot 5, the from
    // side's debt must have slot 2 and the to side's slot 5, with given and incoming swapped
    // likewise.
    const bool fromSide = own == request.from.scope;
    // Needed because `fromSide` being false does not prove the other side: a scope that is neither
    // would be checked as the receiver.
    require(fromSide || own == request.to.scope);
    require(hex(debt.tradeID));
    require(debt.requestID == request.requestID);
    require(debt.baseline == (fromSide ? request.from : request.to));
    require(debt.peer == (fromSide ? request.to : request.from));
    require(debt.slot == (fromSide ? request.fromSlot : request.toSlot));
    require(sameRecord(debt.given, fromSide ? request.fromGiven : request.toGiven));
    require(sameRecord(debt.incoming, fromSide ? request.toGiven : request.fromGiven));
    require(debt.nickname == (fromSide ? request.fromNickname : request.toNickname));
    if (debt.evolution) {
        require(supportedPolicy(request.evolutionPolicy));
        // Called for the errors it can raise; the value is dropped.
        debt.expectedReceived();
    }
}

void selected(const pryltrade::ServiceSaveReceipt& receipt, const pryltrade::ServiceLedgerTradeDebt& debt,
    pryltrade::ServiceLedgerTradeStage stage, const pryltradestorage::TradeJournalScope& scope)
{
    // The built value is dropped here. The call is made so that a receipt it refuses for this
    // scope stops the check by its error.
    pryltradestorage::TradeServerSaveReceipt::make(scope, receipt);
    if (stage == pryltrade::ServiceLedgerTradeStage::committed)
        require(receipt == debt.baseline);
    else
        deliveredOnto(receipt, debt);
}

// The reference is the request id for reserve and cancel, and the trade id for accept, deliver and
// collect. Parts that do not belong to the kind must be absent, so a mixed answer is refused.
Outcome outcome(const pryltrade::ServiceLedgerTradeResult& result, const ServiceLedgerTradeMutation& mutation,
    const pryltradestorage::TradeJournalScope& scope)
{
    require(result.operationID == mutation.operationID());
    require(result.kind == mutation.kind());
    require(hex(result.reference));
    const auto& value = mutation.value();
    if (const auto* reserve = std::get_if<ServiceLedgerTradeMutation::Reserve>(&value)) {
        require(result.request.has_value());
        request(*result.request, reserve->quote);
        // The policy must be there exactly when the reserve asked for an evolution, so the ledger
        // can neither add nor drop one.
        if (reserve->evolution)
            require(supportedPolicy(result.request->evolutionPolicy));
        else
            require(!result.request->evolutionPolicy);
        require(result.reference == result.request->requestID);
        require(!result.debt && !result.receipt);
        return { Outcome::Reserved { result.request->requestID } };
    }
    if (const auto* accept = std::get_if<ServiceLedgerTradeMutation::Accept>(&value)) {
        require(result.debt.has_value());
        debt(*result.debt, accept->request, mutation.scope());
        // An evolution in the debt needs one in the accept with the same choices in the same
        // order. The reverse is allowed: an accept may offer an evolution the debt lacks.
        if (result.debt->evolution)
            require(accept->evolution && sameChoices(*accept->evolution, *result.debt->evolution));
        require(result.reference == result.debt->tradeID);
        require(!result.request && !result.receipt);
        return { Outcome::Accepted { accept->request.requestID, result.debt->tradeID } };
    }
    if (const auto* cancel = std::get_if<ServiceLedgerTradeMutation::Cancel>(&value)) {
        require(result.reference == cancel->request.requestID);
        require(!result.request && !result.debt && !result.receipt);
        return { Outcome::Cancelled { cancel->request.requestID } };
    }
    if (const auto* deliver = std::get_if<ServiceLedgerTradeMutation::Deliver>(&value)) {
        require(result.receipt.has_value());
        auto delivered = pryltradestorage::TradeServerSaveReceipt::make(scope, *result.receipt);
        deliveredOnto(*result.receipt, deliver->debt);
        require(!result.request && !result.debt);
        require(result.reference == deliver->debt.tradeID);
        // The upload's transaction is the mutation's operation id, which ties the receipt to this
        // very delivery.
        require(result.receipt->transactionID == deliver->operationID);
        // The digest is computed from the image that was sent, so a receipt for other bytes fails.
        require(result.receipt->digest == digest(deliver->image));
        return { Outcome::Delivered { std::move(delivered) } };
    }
    if (const auto* collect = std::get_if<ServiceLedgerTradeMutation::Collect>(&value)) {
        require(!result.request && !result.debt);
        require(result.reference == collect->debt.tradeID);
        // Compares an optional with a value, so an absent receipt fails without a separate test.
        require(result.receipt == collect->receipt);
        return { Outcome::Collected { collect->debt.tradeID, collect->receipt.transactionID } };
    }
    // The sender of an abort builds its outcome from the ledger's proof, never from a result.
    throw TradeRecoveryError(TradeRecoveryError::Case::invalidReply);
}

} // namespace prylsavecoordinator::TradeRecoveryValidation
