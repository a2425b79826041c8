/*
 * Turns a trade action into the canonical JSON bytes of a request body, or refuses it with
 * invalidRequest. encode hands over to checkedBody, which compares the action's scope with the
 * player and then picks a writer: encodeMutation for mutations, encodePreparation for the
 * preparation steps, ownBody for the rest. Values are mostly checked by writing them to JSON and
 * passing that to the strict readers, whose throw is the refusal.
 */
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

namespace pryltrade {
namespace {

namespace bodycodec = ServiceLedgerTradeCodec;
using Action = ServiceLedgerTradeAction;

// Merges lambdas into one overload set for std::visit. A lambda that names an alternative wins
// over the const auto& one, which therefore catches whatever has no lambda of its own.
template <typename... Visitors> struct BodyVisitor : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> BodyVisitor(Visitors...) -> BodyVisitor<Visitors...>;

[[noreturn]] void refuseBody()
{
    throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidRequest);
}

void requireBody(bool condition)
{
    if (!condition)
        refuseBody();
}

// Works through its throw alone: decodeReceipt checks the member forms and the revision rules, and
// the receipt it builds is dropped.
void readsBack(const ServiceSaveReceipt& receipt)
{
    ServiceSaveCodec::decodeReceipt(bodycodec::receiptJSON(receipt));
}

// Both ends count, so 0 and 5 pass while -1 and 6 are refused.
bool isSlot(std::int64_t slot)
{
    return slot >= 0 && slot <= 5;
}

// Hands the body back so that the size limit can wrap a return expression. A body of exactly
// maximumBytes, 180224, still passes.
std::vector<std::uint8_t> sized(std::vector<std::uint8_t> body)
{
    requireBody(body.size() <= static_cast<std::size_t>(bodycodec::maximumBytes));
    return body;
}

// The bodies this codec writes itself, on the base object of the action's scope.
std::vector<std::uint8_t> ownBody(const Action& action, const std::string& player, nlohmann::json body)
{
    std::visit(BodyVisitor {
                   [&](const Action::Operation& operation) {
                       // Encoded just for the checks that encodeMutation makes. The bytes are
                       // dropped, since this body names the operation by its ID alone.
                       bodycodec::encodeMutation(operation.mutation);
                       body["action"] = "operation";
                       body["operation"] = operation.mutation.operationID();
                   },
                   [&](const Action::Recover& recover) {
                       requireBody(platform::isLowercaseHex(recover.tradeID, 32));
                       body["action"] = "recover";
                       body["trade"] = recover.tradeID;
                   },
                   [&](const Action::BeginRecovery& begin) {
                       // Debt and receipt are each checked on their own before selected gets them
                       // together with the stage.
                       bodycodec::debt(bodycodec::debtJSON(begin.debt));
                       readsBack(begin.receipt);
                       bodycodec::selected(begin.receipt, begin.debt, begin.stage);
                       body["action"] = "begin_recovery";
                       body["trade"] = begin.debt.tradeID;
                       // Revision and digest are those of the receipt, not of the debt's baseline.
                       body["revision"] = begin.receipt.revision;
                       body["digest"] = begin.receipt.digest;
                   },
                   [&](const Action::Quote& quote) {
                       readsBack(quote.baseline);
                       // The peer must be a well-formed identifier and someone other than the
                       // requesting player.
                       requireBody(
                           ServiceTradeCodec::identifier(quote.peerPlayerID) && quote.peerPlayerID != player);
                       requireBody(isSlot(quote.slot) && isSlot(quote.peerSlot));
                       body["action"] = "quote";
                       body["revision"] = quote.baseline.revision;
                       body["digest"] = quote.baseline.digest;
                       body["peer"] = quote.peerPlayerID;
                       body["slot"] = quote.slot;
                       body["peer_slot"] = quote.peerSlot;
                       // Without a preparation the member is left out, not written as null.
                       if (quote.preparationID) {
                           requireBody(platform::isLowercaseHex(*quote.preparationID, 32));
                           body["preparation"] = *quote.preparationID;
                       }
                   },
                   [&](const Action::Work&) { body["action"] = "work"; },
                   [](const auto&) { refuseBody(); },
               },
        action.value);
    return sized(bodycodec::json(body));
}

std::vector<std::uint8_t> checkedBody(const Action& action, const std::string& player)
{
    requireBody(ServiceTradeCodec::identifier(player));
    const std::optional<ServiceSaveScope> scope = action.scope();
    // An action that carries a scope must belong to the given player. One without a scope passes
    // here and starts from an empty object below.
    requireBody(!scope || scope->playerID == player);
    return std::visit(
        BodyVisitor {
            [&](const Action::Mutate& mutate) { return bodycodec::encodeMutation(mutate.mutation); },
            [&](const Action::Prepare&) { return bodycodec::encodePreparation(action, player); },
            [&](const Action::InspectPreparation&) { return bodycodec::encodePreparation(action, player); },
            [&](const Action::Ready&) { return bodycodec::encodePreparation(action, player); },
            [&](const Action::CancelPreparation&) { return bodycodec::encodePreparation(action, player); },
            [&](const Action::Preparation&) { return bodycodec::encodePreparation(action, player); },
            [&](const auto&) {
                // A kind that ownBody does not name either ends in its catch-all. A new
                // alternative thus compiles without a lambda, but encoding it is refused until it
                // gets one.
                return ownBody(
                    action, player, scope ? bodycodec::scopeJSON(*scope) : nlohmann::json::object());
            },
        },
        action.value);
}

} // namespace

std::vector<std::uint8_t> ServiceLedgerTradeCodec::encode(const Action& action, const std::string& player)
{
    try {
        return checkedBody(action, player);
    } catch (...) {
        // The checks underneath throw different errors, such as invalidResponse from the field
        // readers and ServiceSaveError from decodeReceipt. Folding them here gives the caller one
        // case for a body that could not be built.
        refuseBody();
    }
}

// Called directly and not through encode, this lets the readers' own errors through and takes the
// player as given, because the identifier and scope checks are made in checkedBody. Actions
// outside the preparation family are refused by the catch-all.
std::vector<std::uint8_t> ServiceLedgerTradeCodec::encodePreparation(
    const Action& action, const std::string& player)
{
    const std::optional<ServiceSaveScope> scope = action.scope();
    nlohmann::json body = scope ? scopeJSON(*scope) : nlohmann::json::object();
    std::visit(BodyVisitor {
                   [&](const Action::Prepare& prepare) {
                       // The purpose may be absent, and is then left out of the body; if present,
                       // it has to be socialPurpose.
                       requireBody(!prepare.purpose
                           || *prepare.purpose == ServiceLedgerTradePreparation::socialPurpose);
                       readsBack(prepare.baseline);
                       requireBody(ServiceTradeCodec::identifier(prepare.peerPlayerID)
                           && prepare.peerPlayerID != player);
                       requireBody(platform::isLowercaseHex(prepare.preparationID, 32));
                       body["action"] = "prepare";
                       body["preparation"] = prepare.preparationID;
                       body["revision"] = prepare.baseline.revision;
                       body["digest"] = prepare.baseline.digest;
                       body["peer"] = prepare.peerPlayerID;
                       if (prepare.purpose)
                           body["purpose"] = *prepare.purpose;
                   },
                   [&](const Action::InspectPreparation& inspect) {
                       requireBody(platform::isLowercaseHex(inspect.preparationID, 32));
                       // Action::Preparation below writes the same action text. The preparation
                       // member, present here and absent there, tells the two requests apart.
                       body["action"] = "preparation";
                       body["preparation"] = inspect.preparationID;
                   },
                   [&](const Action::CancelPreparation& cancel) {
                       requireBody(platform::isLowercaseHex(cancel.preparationID, 32));
                       body["action"] = "cancel_preparation";
                       body["preparation"] = cancel.preparationID;
                   },
                   [&](const Action::Ready& ready) {
                       const ServiceLedgerTradePreparation& preparation = ready.preparation;
                       ServiceLedgerTradeCodec::preparation(preparationJSON(preparation));
                       requireBody(preparation.state == ServiceLedgerTradePreparationState::preparing
                           || preparation.state == ServiceLedgerTradePreparationState::ready);
                       // Finds the side of the preparation that the receipt belongs to. The check
                       // after it refuses a receipt of neither side, which would otherwise be
                       // measured against the to side.
                       const bool fromSide = ready.receipt.scope == preparation.from.scope;
                       requireBody(fromSide || ready.receipt.scope == preparation.to.scope);
                       readySuccessor(ready.receipt, fromSide ? preparation.from : preparation.to);
                       body["action"] = "ready";
                       body["preparation"] = preparation.preparationID;
                       body["receipt_operation"] = ready.receipt.transactionID;
                   },
                   [&](const Action::Preparation&) { body["action"] = "preparation"; },
                   [](const auto&) { refuseBody(); },
               },
        action.value);
    // The order in which members were set above has no effect on the bytes, because the canonical
    // writer puts keys in byte order.
    return sized(json(body));
}

} // namespace pryltrade
