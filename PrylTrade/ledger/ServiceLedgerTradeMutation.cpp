/*
 * Encodes trade mutations as request bodies, stores them and restores them from storage.
 * encodeMutation checks a mutation through bodyMembers and gives its canonical body;
 * persistenceData puts that body next to a context object with the values the body merely refers
 * to. restoreProven goes the other way: it rebuilds the mutation from body and context, encodes it
 * again and accepts the stored bytes when both forms are identical. An abort carries the mutation
 * it aborts, so its storing and restoring run through the same methods a second time for the
 * original.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeMutation.hpp"

#include "Platform/Digest.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace pryltrade {
namespace {

namespace mutationcodec = ServiceLedgerTradeCodec;
using Mutation = ServiceLedgerTradeMutation;

// Joins the lambdas into one overload set for std::visit. Where no generic lambda is given, an
// alternative without a lambda fails to compile.
template <typename... Visitors> struct MutationVisitor : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors> MutationVisitor(Visitors...) -> MutationVisitor<Visitors...>;

[[noreturn]] void refuseMutation()
{
    throw ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidRequest);
}

void requireMutation(bool condition)
{
    if (!condition)
        refuseMutation();
}

// Policy and choices go into the body together or not at all. rebuiltMutation gets them back from
// the body, as the context does not hold them.
void addEvolution(nlohmann::json& body, const std::optional<ServiceTradeEvolutionSelection>& evolution)
{
    if (!evolution)
        return;
    body["evolution_policy"] = ServiceTradeEvolutionAuthorization::policy;
    body["move_choices"] = mutationcodec::moveChoicesJSON(evolution->choices);
}

// The body members of each kind after its checks; any throw refuses the body.
nlohmann::json bodyMembers(const Mutation& mutation)
{
    requireMutation(platform::isLowercaseHex(mutation.operationID(), 32));
    // The scope is the acting side's, so the same request yields different base members for an
    // accept and for a cancel by the sender.
    nlohmann::json body = mutationcodec::scopeJSON(mutation.scope());
    body["action"] = std::string(rawValue(mutation.kind()));
    body["operation"] = mutation.operationID();
    std::visit(
        MutationVisitor {
            [&](const Mutation::Reserve& reserve) {
                const ServiceLedgerTradeQuote& quote = reserve.quote;
                // The quote is written and read back for the reader's checks; the result is
                // dropped. The request, debt and receipt checks below work the same way.
                mutationcodec::quote(mutationcodec::quoteJSON(quote));
                // An evolution selection needs a ROM that negotiates evolution; without a
                // selection the ROM is not looked at.
                requireMutation(!reserve.evolution
                    || ServiceLedgerTradeROMs::negotiatesEvolution(quote.baseline.scope.romSHA1));
                body["revision"] = quote.baseline.revision;
                body["digest"] = quote.baseline.digest;
                body["peer"] = quote.peer.scope.playerID;
                body["peer_campaign"] = quote.peer.scope.campaignID;
                body["peer_lineage"] = quote.peer.scope.lineage;
                body["peer_revision"] = quote.peer.revision;
                body["peer_digest"] = quote.peer.digest;
                body["slot"] = quote.slot;
                body["peer_slot"] = quote.peerSlot;
                if (quote.preparationID)
                    body["preparation"] = *quote.preparationID;
                addEvolution(body, reserve.evolution);
            },
            [&](const Mutation::Accept& accept) {
                mutationcodec::request(mutationcodec::requestJSON(accept.request));
                // Accepting with an evolution selection takes two things: the request itself must
                // carry the same policy, and the ROM of the accepting side must negotiate
                // evolution.
                requireMutation(!accept.evolution
                    || (accept.request.evolutionPolicy == ServiceTradeEvolutionAuthorization::policy
                        && ServiceLedgerTradeROMs::negotiatesEvolution(accept.request.to.scope.romSHA1)));
                body["request"] = accept.request.requestID;
                addEvolution(body, accept.evolution);
            },
            [&](const Mutation::Cancel& cancel) {
                mutationcodec::request(mutationcodec::requestJSON(cancel.request));
                // Either side may cancel, which is why a Cancel holds its own scope; a scope that
                // is neither side's is refused.
                requireMutation(
                    cancel.scope == cancel.request.from.scope || cancel.scope == cancel.request.to.scope);
                body["request"] = cancel.request.requestID;
            },
            [&](const Mutation::Deliver& deliver) {
                mutationcodec::debt(mutationcodec::debtJSON(deliver.debt));
                requireMutation(deliver.image.size() == ServiceSaveCodec::imageBytes);
                // A delivery leads to a receipt whose revision is the base plus one, as
                // decodeReceipt demands. The largest 64-bit revision has no such successor.
                requireMutation(deliver.debt.baseline.revision < std::numeric_limits<std::int64_t>::max());
                body["trade"] = deliver.debt.tradeID;
                body["revision"] = deliver.debt.baseline.revision;
                body["digest"] = deliver.debt.baseline.digest;
                // The image of 131072 bytes becomes 174764 characters, which leaves 5460 of the
                // 180224 bytes for the rest of the body.
                body["image"] = mutationcodec::base64(deliver.image);
            },
            [&](const Mutation::Collect& collect) {
                mutationcodec::debt(mutationcodec::debtJSON(collect.debt));
                ServiceSaveCodec::decodeReceipt(mutationcodec::receiptJSON(collect.receipt));
                // Debt and receipt have been checked one by one at this point; accepted gets both
                // together.
                mutationcodec::accepted(collect.receipt, collect.debt);
                // The receipt must come from another operation than the one collecting it.
                requireMutation(collect.receipt.transactionID != collect.operationID);
                body["trade"] = collect.debt.tradeID;
                body["receipt_operation"] = collect.receipt.transactionID;
            },
            [&](const Mutation::Abort& abort) {
                // An abort of an abort is refused, so the nesting ends after one level.
                requireMutation(abort.original->kind() != ServiceLedgerTradeKind::abort);
                requireMutation(abort.original->operationID() != abort.operationID);
                body["target_operation"] = abort.original->operationID();
                // The target is named by its ID and also by the SHA-256 of its canonical body, so
                // the abort is tied to the content as well. canonicalBody runs the original's own
                // checks again and throws if they fail.
                body["intent_digest"] = platform::sha256Hex(abort.original->canonicalBody());
            },
        },
        mutation.value());
    return body;
}

// These names must match the ones that context writes for the same kind, otherwise a stored
// mutation could not be restored.
std::set<std::string> contextKeys(ServiceLedgerTradeKind kind)
{
    switch (kind) {
    case ServiceLedgerTradeKind::reserve:
        return { "quote" };
    case ServiceLedgerTradeKind::accept:
    case ServiceLedgerTradeKind::cancel:
        return { "request" };
    case ServiceLedgerTradeKind::deliver:
        return { "debt" };
    case ServiceLedgerTradeKind::collect:
        return { "debt", "receipt" };
    case ServiceLedgerTradeKind::abort:
        return { "original" };
    }
    // Reached for a value outside the enumeration; rebuiltMutation refuses such a kind.
    return {};
}

// Takes the larger objects from the context, and from the body what the context lacks: evolution
// choices, the cancelling scope and the image. The checks between these parts are left to the
// encoding that restoreProven does next.
Mutation rebuiltMutation(ServiceLedgerTradeKind kind, const nlohmann::json& body,
    const nlohmann::json& context, std::string operationID)
{
    switch (kind) {
    case ServiceLedgerTradeKind::reserve:
        return Mutation(Mutation::Reserve { mutationcodec::quote(mutationcodec::object(context, "quote")),
            std::move(operationID), mutationcodec::restoreEvolution(body) });
    case ServiceLedgerTradeKind::accept:
        return Mutation(Mutation::Accept { mutationcodec::request(mutationcodec::object(context, "request")),
            std::move(operationID), mutationcodec::restoreEvolution(body) });
    case ServiceLedgerTradeKind::cancel: {
        // The request names two sides but not which of them cancels, so the scope comes from the
        // body.
        ServiceSaveScope scope = ServiceSaveScope::make(mutationcodec::text(body, "account"),
            mutationcodec::text(body, "player"), mutationcodec::text(body, "rom"),
            mutationcodec::text(body, "campaign"), mutationcodec::text(body, "lineage"));
        return Mutation(Mutation::Cancel { mutationcodec::request(mutationcodec::object(context, "request")),
            std::move(scope), std::move(operationID) });
    }
    case ServiceLedgerTradeKind::deliver:
        return Mutation(Mutation::Deliver { mutationcodec::debt(mutationcodec::object(context, "debt")),
            mutationcodec::bytes(body, "image", ServiceSaveCodec::imageBytes), std::move(operationID) });
    case ServiceLedgerTradeKind::collect:
        return Mutation(Mutation::Collect { mutationcodec::debt(mutationcodec::object(context, "debt")),
            mutationcodec::receipt(context, "receipt"), std::move(operationID) });
    case ServiceLedgerTradeKind::abort: {
        // The nested original is turned back into canonical bytes and restored like a document of
        // its own, so it passes the full byte comparison too.
        Mutation original
            = Mutation::restore(mutationcodec::json(mutationcodec::object(context, "original")));
        requireMutation(original.kind() != ServiceLedgerTradeKind::abort);
        return Mutation::abort(std::move(original), std::move(operationID));
    }
    }
    refuseMutation();
}

// The mutation a stored body and context describe; the caller proves the body canonical.
Mutation storedMutation(const nlohmann::json& body, const nlohmann::json& context)
{
    std::string operationID = mutationcodec::hex(body, "operation", 32);
    const auto kind = serviceLedgerTradeKind(mutationcodec::text(body, "action"));
    requireMutation(kind.has_value());
    // The kind has to be known first, since it decides which context members are expected. Unknown
    // members of the body are not looked for here; they come out in the byte comparison of
    // restoreProven.
    mutationcodec::keys(context, contextKeys(*kind));
    return rebuiltMutation(*kind, body, context, std::move(operationID));
}

// The canonical text of {"body": …, "context": …} written around `body`, the canonical body: the writer
// puts members in key order with nothing between them, so the body is copied rather than read and written.
std::vector<std::uint8_t> persistenceForm(std::span<const std::uint8_t> body, const nlohmann::json& context)
{
    static constexpr std::string_view opening = "{\"body\":";
    static constexpr std::string_view between = ",\"context\":";
    const std::vector<std::uint8_t> contextBytes = mutationcodec::json(context);
    std::vector<std::uint8_t> data;
    // The frame adds 8 + 11 + 1 = 20 bytes to body and context, so this one reservation covers the
    // insertions below.
    data.reserve(opening.size() + body.size() + between.size() + contextBytes.size() + 1);
    data.insert(data.end(), opening.begin(), opening.end());
    data.insert(data.end(), body.begin(), body.end());
    data.insert(data.end(), between.begin(), between.end());
    data.insert(data.end(), contextBytes.begin(), contextBytes.end());
    data.push_back('}');
    // The same limit is used for reading, so a form that is too large is refused when it is
    // written and not first when it is restored.
    requireMutation(data.size() <= static_cast<std::size_t>(Mutation::maximumPersistenceBytes));
    return data;
}

} // namespace

// Compares the two originals by value; comparing the pointers would make equal aborts differ. Both
// pointers must be set.
bool Mutation::Abort::operator==(const Abort& other) const
{
    return operationID == other.operationID && *original == *other.original;
}

Mutation Mutation::abort(Mutation original, std::string operationID)
{
    // A mutation cannot contain another one by value, so the original lives behind a shared
    // pointer. Copies of the abort share it, which the const makes harmless.
    return Mutation(Abort { std::make_shared<const Mutation>(std::move(original)), std::move(operationID) });
}

ServiceLedgerTradeKind Mutation::kind() const
{
    // The enumerators must stand in the order of the variant's alternatives; moving one without
    // the other would give mutations the wrong kind.
    return static_cast<ServiceLedgerTradeKind>(m_value.index());
}

const std::string& Mutation::operationID() const
{
    // The written return type matters: without it the lambda would return a copy, and the
    // reference handed out would dangle.
    return std::visit([](const auto& value) -> const std::string& { return value.operationID; }, m_value);
}

// The acting side's scope: the baseline owner for reserve, deliver and collect, the receiving side
// for accept, the stored scope for cancel. An abort passes on its original's, which the shared
// pointer keeps alive. The reference is valid as long as the mutation is neither changed nor
// destroyed.
const ServiceSaveScope& Mutation::scope() const
{
    return std::visit(
        MutationVisitor {
            [](const Reserve& reserve) -> const ServiceSaveScope& { return reserve.quote.baseline.scope; },
            [](const Accept& accept) -> const ServiceSaveScope& { return accept.request.to.scope; },
            [](const Cancel& cancel) -> const ServiceSaveScope& { return cancel.scope; },
            [](const Deliver& deliver) -> const ServiceSaveScope& { return deliver.debt.baseline.scope; },
            [](const Collect& collect) -> const ServiceSaveScope& { return collect.debt.baseline.scope; },
            [](const Abort& abort) -> const ServiceSaveScope& { return abort.original->scope(); },
        },
        m_value);
}

std::vector<std::uint8_t> Mutation::canonicalBody() const
{
    return mutationcodec::encodeMutation(*this);
}

std::vector<std::uint8_t> ServiceLedgerTradeCodec::encodeMutation(const Mutation& mutation)
{
    std::vector<std::uint8_t> body;
    try {
        body = json(bodyMembers(mutation));
    } catch (...) {
        // Field readers, receipt reader and JSON library throw errors of their own; here they
        // become invalidRequest, since the mutation and not an answer is at fault.
        refuseMutation();
    }
    requireMutation(body.size() <= static_cast<std::size_t>(maximumBytes));
    return body;
}

// Holds what a rebuild needs and the body does not spell out, so the image stays in the body alone
// and is not stored twice.
nlohmann::json ServiceLedgerTradeCodec::context(const Mutation& mutation)
{
    return std::visit(
        MutationVisitor {
            [](const Mutation::Reserve& reserve) -> nlohmann::json {
                return { { "quote", quoteJSON(reserve.quote) } };
            },
            [](const Mutation::Accept& accept) -> nlohmann::json {
                return { { "request", requestJSON(accept.request) } };
            },
            [](const Mutation::Cancel& cancel) -> nlohmann::json {
                return { { "request", requestJSON(cancel.request) } };
            },
            [](const Mutation::Deliver& deliver) -> nlohmann::json {
                return { { "debt", debtJSON(deliver.debt) } };
            },
            [](const Mutation::Collect& collect) -> nlohmann::json {
                return { { "debt", debtJSON(collect.debt) }, { "receipt", receiptJSON(collect.receipt) } };
            },
            [](const Mutation::Abort& abort) -> nlohmann::json {
                // The original goes in as its complete stored form, body and context included. Its
                // top object lands at depth 2 in place of 0, so an abort uses up two of the
                // reader's levels.
                return { { "original",
                    ServiceLedgerTradeJSON::object(
                        abort.original->persistenceData(), Mutation::maximumPersistenceBytes) } };
            },
        },
        mutation.value());
}

std::vector<std::uint8_t> Mutation::persistenceData() const
{
    const std::vector<std::uint8_t> body = canonicalBody();
    // The stored form is read back by the ledger reader, so its body must be a document that reader takes.
    ServiceLedgerTradeJSON::object(body, mutationcodec::maximumBytes);
    return persistenceForm(body, mutationcodec::context(*this));
}

// For callers that need just the mutation; the proven body and its tree are dropped.
Mutation Mutation::restore(std::span<const std::uint8_t> data)
{
    return restoreProven(data).mutation;
}

Mutation::Restored Mutation::restoreProven(std::span<const std::uint8_t> data)
{
    try {
        const nlohmann::json stored = ServiceLedgerTradeJSON::object(data, maximumPersistenceBytes);
        mutationcodec::keys(stored, { "body", "context" });
        // Copied out of the stored tree because it is moved into the result at the end.
        nlohmann::json body = mutationcodec::object(stored, "body");
        Mutation rebuilt = storedMutation(body, mutationcodec::object(stored, "context"));
        // Encoding runs the checks of bodyMembers, so a mutation that could not be sent is not
        // restored either.
        std::vector<std::uint8_t> canonical = rebuilt.canonicalBody();
        // The stored bytes must be the rebuilt mutation's own persistence form: this one comparison also
        // proves the stored body to be its canonical body, byte for byte.
        const std::vector<std::uint8_t> again = persistenceForm(canonical, mutationcodec::context(rebuilt));
        // Added whitespace, members in another order or an extra body member make the bytes
        // differ. For example, a body with one unknown member is rebuilt without complaint, but
        // the new form lacks that member and the comparison fails.
        requireMutation(std::ranges::equal(again, data));
        // The canonical bytes and the body's tree go along with the mutation, so the caller need
        // not encode or parse them again.
        return { std::move(rebuilt), std::move(canonical), std::move(body) };
    } catch (...) {
        refuseMutation();
    }
}

} // namespace pryltrade
