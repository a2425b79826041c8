/*
 * Decodes the JSON reply to a ledger mutation into either a result or an abort record, and accepts
 * it only if it agrees with the mutation that was sent. decodeMutationReply picks the mutation the
 * reply is about, which for an abort is the one it aborts, and hands it to resultState or
 * abortedState. resultState builds the result and then has matchesTarget compare it with that
 * mutation; abortedState makes its comparisons itself. No state is kept between calls.
 */
#include "Platform/Digest.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"

namespace pryltrade {
namespace {

namespace resultcodec = ServiceLedgerTradeCodec;
using Mutation = ServiceLedgerTradeMutation;

// Joins several lambdas into one callable whose overloads std::visit chooses between by the type
// of the alternative.
template <typename... Visitors> struct ResultVisitor : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> ResultVisitor(Visitors...) -> ResultVisitor<Visitors...>;

template <typename Value>
std::optional<Value> nullable(
    const nlohmann::json& root, const char* key, Value (*read)(const nlohmann::json&))
{
    // The key must exist: an explicit null gives nullopt, while a missing key fails, as does a
    // root that is not an object, for which contains is false.
    resultcodec::require(root.contains(key));
    if (root.at(key).is_null())
        return std::nullopt;
    return read(resultcodec::object(root, key));
}

// What the target's kind requires of the result read.
void matchesTarget(const ServiceLedgerTradeResult& result, const Mutation& target)
{
    using resultcodec::require;
    // The visitor needs a lambda for each alternative of Case, so a new alternative does not
    // compile until its rule is written here. Abort has no result of its own and fails outright.
    std::visit(ResultVisitor {
                   [&](const Mutation::Reserve& reserve) {
                       require(result.request && !result.debt && !result.receipt);
                       const ServiceLedgerTradeRequest& request = *result.request;
                       const ServiceLedgerTradeQuote& quote = reserve.quote;
                       require(result.reference == request.requestID);
                       // The quote is seen from the reserving side, so its baseline must be `from`
                       // and its peer `to`; slots and records pair up the same way.
                       require(request.from == quote.baseline && request.to == quote.peer);
                       require(request.fromSlot == quote.slot && request.toSlot == quote.peerSlot);
                       require(request.fromGiven == quote.given && request.toGiven == quote.incoming);
                       if (reserve.evolution)
                           require(request.evolutionPolicy == ServiceTradeEvolutionAuthorization::policy);
                       else
                           require(!request.evolutionPolicy);
                   },
                   [&](const Mutation::Accept& accept) {
                       require(result.debt && !result.request && !result.receipt);
                       const ServiceLedgerTradeDebt& debt = *result.debt;
                       require(result.reference == debt.tradeID);
                       // The scope tells debtMatches which side of the request accepted, and so
                       // which slot, records and nickname the debt must carry.
                       resultcodec::debtMatches(debt, accept.request, target.scope());
                       if (debt.evolution)
                           require(accept.evolution && accept.evolution->choices == debt.evolution->choices);
                   },
                   [&](const Mutation::Cancel& cancel) {
                       require(!result.request && !result.debt && !result.receipt);
                       require(result.reference == cancel.request.requestID);
                   },
                   [&](const Mutation::Deliver& deliver) {
                       // Must come first, because the next line dereferences the optional.
                       require(result.receipt.has_value());
                       resultcodec::accepted(*result.receipt, deliver.debt);
                       require(!result.request && !result.debt);
                       require(result.reference == deliver.debt.tradeID);
                       // The receipt has to belong to this very delivery: its transaction is the
                       // operation id that was sent, and its digest is the SHA-256 of the image
                       // that was sent.
                       require(result.receipt->transactionID == deliver.operationID);
                       require(result.receipt->digest == platform::sha256Hex(deliver.image));
                   },
                   [&](const Mutation::Collect& collect) {
                       require(!result.request && !result.debt);
                       require(result.reference == collect.debt.tradeID);
                       // An empty optional never equals a receipt, so a null receipt fails here
                       // too.
                       require(result.receipt == collect.receipt);
                   },
                   [&](const Mutation::Abort&) { require(false); },
               },
        target.value());
}

ServiceLedgerTradeResult resultState(const nlohmann::json& root, const Mutation& target)
{
    resultcodec::keys(root,
        { "state", "account", "player", "kind", "operation", "reference", "request", "debt", "receipt" });
    resultcodec::require(resultcodec::text(root, "kind") == rawValue(target.kind()));
    std::string operation = resultcodec::hex(root, "operation", 32);
    resultcodec::require(operation == target.operationID());
    std::string reference = resultcodec::hex(root, "reference", 32);
    ServiceLedgerTradeResult result { target.kind(), std::move(operation), std::move(reference),
        nullable(root, "request", &resultcodec::request), nullable(root, "debt", &resultcodec::debt),
        std::nullopt };
    resultcodec::require(root.contains("receipt"));
    if (!root.at("receipt").is_null())
        result.receipt = resultcodec::receipt(root, "receipt");
    matchesTarget(result, target);
    return result;
}

ServiceLedgerTradeAbort abortedState(
    const nlohmann::json& root, const Mutation& aborted, const std::optional<std::string>& expectedAbort)
{
    using resultcodec::require;
    resultcodec::keys(
        root, { "state", "account", "player", "scope", "operation", "target_operation", "intent_digest" });
    const nlohmann::json& scopeObject = resultcodec::object(root, "scope");
    resultcodec::keys(scopeObject, { "account", "player", "rom", "campaign", "lineage" });
    ServiceSaveScope scope = ServiceSaveScope::make(resultcodec::text(scopeObject, "account"),
        resultcodec::text(scopeObject, "player"), resultcodec::text(scopeObject, "rom"),
        resultcodec::text(scopeObject, "campaign"), resultcodec::text(scopeObject, "lineage"));
    std::string operation = resultcodec::hex(root, "operation", 32);
    std::string targetOperation = resultcodec::hex(root, "target_operation", 32);
    std::string intentDigest = resultcodec::hex(root, "intent_digest", 64);
    // decodeMutationReply unwraps one level only, so an abort whose original is itself an abort
    // stops here.
    require(aborted.kind() != ServiceLedgerTradeKind::abort);
    require(scope == aborted.scope());
    require(targetOperation == aborted.operationID());
    require(operation != targetOperation);
    // If an abort was sent, the reply must carry that abort's id. If the mutation itself was sent,
    // no abort id is known, and one that differs from the target's own is accepted.
    require(!expectedAbort || operation == *expectedAbort);
    // Binds the abort to the content of the mutation as well as its id: the digest is recomputed
    // over the encoded body, so the same id with another body fails.
    require(intentDigest == platform::sha256Hex(resultcodec::encodeMutation(aborted)));
    return { std::move(scope), std::move(operation), std::move(targetOperation), std::move(intentDigest) };
}

} // namespace

ServiceLedgerTradeReply::State ServiceLedgerTradeCodec::decodeMutationReply(
    const nlohmann::json& root, const std::string& state, const Mutation& sent)
{
    // A reply to an abort is read as the outcome of the mutation it aborts.
    const auto* abort = std::get_if<Mutation::Abort>(&sent.value());
    // A reference into `sent`, whose shared pointer keeps the original alive for the whole call.
    const Mutation& target = abort ? *abort->original : sent;
    const std::optional<std::string> expectedAbort
        = abort ? std::optional<std::string>(abort->operationID) : std::nullopt;
    if (state == "result")
        return resultState(root, target);
    require(state == "aborted");
    return abortedState(root, target, expectedAbort);
}

} // namespace pryltrade
