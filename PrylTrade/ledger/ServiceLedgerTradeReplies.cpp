/*
 * Decodes the service's replies to ledger trade actions and holds each against the action that was
 * sent. `decode` settles the account, the player and the state word first, then picks a reader by
 * the kind of action. The readers check the member set and compare the echoed content with the
 * request, so a well-formed answer to a different question is refused. Mutation results go on to
 * `decodeMutationReply`, and preparations go through `decodePreparationReply`, which takes an
 * already parsed root.
 */
#include "Platform/Digest.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

namespace pryltrade {
namespace {

namespace replycodec = ServiceLedgerTradeCodec;
using Action = ServiceLedgerTradeAction;
using Reply = ServiceLedgerTradeReply;
using PreparationState = ServiceLedgerTradePreparationState;

// Merges several lambdas into one overload set for `std::visit`. A generic `const auto&` lambda
// serves as the fallback, since overload resolution prefers the lambda that names the exact type.
template <typename... Visitors> struct ReplyVisitor : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> ReplyVisitor(Visitors...) -> ReplyVisitor<Visitors...>;

// Feeds both the expected member sets and `withoutEnvelope`. `decodePreparationReply` spells the
// same three names out itself, so a change here has to be repeated there.
const std::set<std::string> envelope { "state", "account", "player" };

std::set<std::string> envelopeWith(std::initializer_list<const char*> members)
{
    std::set<std::string> keys = envelope;
    keys.insert(members.begin(), members.end());
    return keys;
}

// The state word each action may be answered with.
bool answers(const Action& action, const std::string& state)
{
    // A mutation, sent or looked up as an operation, may end as either "result" or "aborted". The
    // generic branch stands for the preparation actions, so a new kind of action without its own
    // lambda would be taken for one of them.
    return std::visit(ReplyVisitor {
                          [&](const Action::Quote&) { return state == "quote"; },
                          [&](const Action::Mutate&) { return state == "result" || state == "aborted"; },
                          [&](const Action::Operation&) { return state == "result" || state == "aborted"; },
                          [&](const Action::Recover&) { return state == "recovery"; },
                          [&](const Action::BeginRecovery&) { return state == "recovery_session"; },
                          [&](const Action::Work&) { return state == "work"; },
                          [&](const auto&) { return state == "preparation"; },
                      },
        action.value);
}

// Takes the root by value, so the erasing leaves the caller's object whole.
nlohmann::json withoutEnvelope(nlohmann::json root)
{
    for (const std::string& key : envelope)
        root.erase(key);
    return root;
}

ServiceLedgerTradeQuote quoteState(const nlohmann::json& root, const Action::Quote& sent)
{
    std::set<std::string> expected
        = envelopeWith({ "baseline", "peer", "slot", "peer_slot", "given", "incoming" });
    // Expected because of what was sent, not what arrived: a preparation ID that was not asked
    // for, or one that is missing from the answer, fails the member check.
    if (sent.preparationID)
        expected.insert("preparation");
    // The service alone decides whether a translation applies, so this member is allowed whenever
    // it is present.
    if (root.contains("translation"))
        expected.insert("translation");
    replycodec::keys(root, expected);
    ServiceLedgerTradeQuote quote = replycodec::quote(withoutEnvelope(root));
    // The baseline has to come back in full, whereas the peer was named only by player ID, which
    // makes the rest of its receipt news from the service.
    replycodec::require(quote.baseline == sent.baseline);
    replycodec::require(quote.peer.scope.playerID == sent.peerPlayerID);
    replycodec::require(quote.slot == sent.slot && quote.peerSlot == sent.peerSlot);
    replycodec::require(quote.preparationID == sent.preparationID);
    return quote;
}

// The parts common to both recovery replies. They are decoded but not yet compared with each
// other: each caller still has to run `selected` to tie the receipt to the debt and stage.
struct RecoveredDebt {
    ServiceLedgerTradeDebt debt;
    ServiceLedgerTradeStage stage;
    ServiceSaveReceipt receipt;
};

RecoveredDebt recoveredDebt(const nlohmann::json& root)
{
    ServiceLedgerTradeDebt debt = replycodec::debt(replycodec::object(root, "debt"));
    const ServiceLedgerTradeStage stage = replycodec::decodeStage(root);
    ServiceSaveReceipt receipt = replycodec::receipt(root, "receipt");
    return { std::move(debt), stage, std::move(receipt) };
}

Reply::Recovery recoveryState(const nlohmann::json& root, const Action::Recover& sent)
{
    replycodec::keys(root, envelopeWith({ "debt", "stage", "receipt", "image" }));
    RecoveredDebt recovered = recoveredDebt(root);
    replycodec::require(recovered.debt.tradeID == sent.tradeID);
    replycodec::require(recovered.debt.baseline.scope == sent.scope);
    replycodec::selected(recovered.receipt, recovered.debt, recovered.stage);
    std::vector<std::uint8_t> image = replycodec::bytes(root, "image", ServiceSaveCodec::imageBytes);
    // Completes a chain: `selected` ties the receipt to the debt and stage, and this hash ties the
    // image bytes to the receipt. Without either link, the image of some other save could be
    // returned for this trade.
    replycodec::require(platform::sha256Hex(image) == recovered.receipt.digest);
    return { std::move(recovered.debt), recovered.stage, std::move(recovered.receipt), std::move(image) };
}

Reply::RecoverySession recoverySessionState(const nlohmann::json& root, const Action::BeginRecovery& sent)
{
    replycodec::keys(root, envelopeWith({ "debt", "stage", "receipt", "session" }));
    RecoveredDebt recovered = recoveredDebt(root);
    // The caller already holds the debt, stage and receipt, so they must be echoed exactly; the
    // session is the only new value in this reply.
    replycodec::require(recovered.debt == sent.debt && recovered.stage == sent.stage);
    replycodec::require(recovered.receipt == sent.receipt);
    // Still needed after the equality checks, which prove only that the values were echoed, not
    // that the receipt fits the debt at this stage.
    replycodec::selected(recovered.receipt, recovered.debt, recovered.stage);
    std::string session = replycodec::hex(root, "session", 32);
    return { std::move(recovered.debt), recovered.stage, std::move(recovered.receipt), std::move(session) };
}

Reply::Work workState(const nlohmann::json& root, const std::string& account, const std::string& player)
{
    replycodec::keys(root, envelopeWith({ "work" }));
    // Null is the ordinary answer when nothing is pending and gives an empty `Work`, not an error.
    if (root.at("work").is_null())
        return {};
    const nlohmann::json& work = replycodec::object(root, "work");
    // Read before the member check because the kind decides which members are allowed.
    const std::string kind = replycodec::text(work, "kind");
    if (kind == "request") {
        replycodec::keys(work, { "kind", "direction", "request" });
        const auto direction = serviceLedgerTradeDirection(replycodec::text(work, "direction"));
        replycodec::require(direction.has_value());
        ServiceLedgerTradeRequest request = replycodec::request(replycodec::object(work, "request"));
        // The direction says which side must be the player: `to` for incoming, `from` for
        // outgoing. A request that does involve the player but carries the wrong direction is
        // therefore refused.
        const ServiceSaveScope& own
            = *direction == ServiceLedgerTradeDirection::incoming ? request.to.scope : request.from.scope;
        replycodec::require(own.accountID == account && own.playerID == player);
        return { ServiceLedgerTradeWork {
            ServiceLedgerTradeWork::Request { *direction, std::move(request) } } };
    }
    // Refuses every kind other than the two known ones before any debt member is read.
    replycodec::require(kind == "debt");
    replycodec::keys(work, { "kind", "stage", "debt", "accepted" });
    ServiceLedgerTradeDebt debt = replycodec::debt(replycodec::object(work, "debt"));
    const ServiceLedgerTradeStage stage = replycodec::decodeStage(work);
    replycodec::require(debt.baseline.scope.accountID == account && debt.baseline.scope.playerID == player);
    std::optional<ServiceSaveReceipt> accepted;
    if (!work.at("accepted").is_null())
        accepted = replycodec::receipt(work, "accepted");
    // The acceptance has to agree with the stage both ways: delivered without a receipt is
    // refused, and so is committed with one. The member itself is present in both cases, as null
    // while committed.
    if (stage == ServiceLedgerTradeStage::delivered) {
        replycodec::require(accepted.has_value());
        replycodec::accepted(*accepted, debt);
    } else {
        replycodec::require(!accepted);
    }
    return { ServiceLedgerTradeWork {
        ServiceLedgerTradeWork::Debt { stage, std::move(debt), std::move(accepted) } } };
}

bool involves(
    const ServiceLedgerTradePreparation& preparation, const std::string& account, const std::string& player)
{
    // Account and player must match on the same side; the account of one side with the player of
    // the other is not enough.
    const auto owns = [&](const ServiceSaveScope& scope) {
        return scope.accountID == account && scope.playerID == player;
    };
    return owns(preparation.from.scope) || owns(preparation.to.scope);
}

bool isOpen(PreparationState state)
{
    return state == PreparationState::preparing || state == PreparationState::ready;
}

// The checks of a preparation reply against the action that asked for it.
void matchesPreparationAction(const ServiceLedgerTradePreparation& reply, const Action& action)
{
    std::visit(
        ReplyVisitor {
            [&](const Action::Prepare& prepare) {
                replycodec::require(reply.purpose == prepare.purpose);
                replycodec::require(reply.preparationID == prepare.preparationID);
                replycodec::require(reply.from == prepare.baseline);
                // The action names the peer only by player ID, so this side cannot be compared as
                // a whole receipt the way `from` is.
                replycodec::require(reply.to.scope.playerID == prepare.peerPlayerID);
            },
            [&](const Action::Ready& ready) {
                const ServiceLedgerTradePreparation& sent = ready.preparation;
                replycodec::require(reply.preparationID == sent.preparationID && reply.from == sent.from
                    && reply.to == sent.to && reply.purpose == sent.purpose && reply.expires == sent.expires);
                replycodec::require(isOpen(reply.state));
                // The receipt's scope selects the side, and any scope other than that of `from` is
                // treated as the `to` side.
                const bool fromSide = ready.receipt.scope == sent.from.scope;
                replycodec::require((fromSide ? reply.fromReady : reply.toReady) == ready.receipt);
                // A side that was ready before must keep the same receipt. A side that was not may
                // have become ready in the meantime, so sending the `from` receipt can bring back
                // both and the state ready.
                replycodec::require(!sent.fromReady || reply.fromReady == sent.fromReady);
                replycodec::require(!sent.toReady || reply.toReady == sent.toReady);
            },
            [&](const Action::InspectPreparation& inspect) {
                replycodec::require(reply.preparationID == inspect.preparationID);
                // Either side may inspect, and the state is left free because a closed preparation
                // is a valid finding.
                replycodec::require(inspect.scope == reply.from.scope || inspect.scope == reply.to.scope);
            },
            [&](const Action::CancelPreparation& cancel) {
                replycodec::require(reply.preparationID == cancel.preparationID);
                replycodec::require(cancel.scope == reply.from.scope || cancel.scope == reply.to.scope);
                // Asks only that the preparation is closed, so one that had already expired or
                // been consumed also answers a cancel.
                replycodec::require(!isOpen(reply.state));
            },
            [&](const Action::Preparation&) { replycodec::require(isOpen(reply.state)); },
            [](const auto&) { replycodec::require(false); },
        },
        action.value);
}

} // namespace

std::optional<ServiceLedgerTradePreparation> ServiceLedgerTradeCodec::decodePreparationReply(
    const nlohmann::json& root, const Action& action, const std::string& account, const std::string& player)
{
    keys(root, { "state", "account", "player", "preparation" });
    if (root.at("preparation").is_null()) {
        // Null is an answer only to the action that asks whether there is a preparation at all;
        // the other actions concern a particular one and need it returned.
        require(std::holds_alternative<Action::Preparation>(action.value));
        return std::nullopt;
    }
    ServiceLedgerTradePreparation preparation
        = ServiceLedgerTradeCodec::preparation(object(root, "preparation"));
    require(involves(preparation, account, player));
    matchesPreparationAction(preparation, action);
    return preparation;
}

ServiceLedgerTradeReply ServiceLedgerTradeCodec::decode(std::span<const std::uint8_t> body,
    const Action& action, const std::string& player, std::uint64_t revision)
{
    const nlohmann::json root = ServiceLedgerTradeJSON::object(body, maximumBytes);
    const std::string state = text(root, "state");
    std::string account = text(root, "account");
    require(ServiceTradeCodec::identifier(account));
    require(text(root, "player") == player);
    // An action without a scope gives nothing to compare the account with. In that case only its
    // form is checked, and the account named by the service is passed on in the reply.
    if (const std::optional<ServiceSaveScope> scope = action.scope())
        require(scope->accountID == account && scope->playerID == player);
    // Has to come before the dispatch, which chooses a reader by the action alone and hands the
    // state word only to the mutation reader.
    require(answers(action, state));
    Reply::State decoded = std::visit(
        ReplyVisitor {
            [&](const Action::Quote& quote) -> Reply::State { return quoteState(root, quote); },
            [&](const Action::Mutate& mutate) -> Reply::State {
                return decodeMutationReply(root, state, mutate.mutation);
            },
            [&](const Action::Operation& operation) -> Reply::State {
                return decodeMutationReply(root, state, operation.mutation);
            },
            [&](const Action::Recover& recover) -> Reply::State { return recoveryState(root, recover); },
            [&](const Action::BeginRecovery& begin) -> Reply::State {
                return recoverySessionState(root, begin);
            },
            [&](const Action::Work&) -> Reply::State { return workState(root, account, player); },
            [&](const auto&) -> Reply::State {
                return Reply::Preparation { decodePreparationReply(root, action, account, player) };
            },
        },
        action.value);
    // The revision is the caller's own value, not one read from the body. The account can be moved
    // only now, because the readers above use it by reference.
    return { std::move(account), player, revision, std::move(decoded) };
}

} // namespace pryltrade
