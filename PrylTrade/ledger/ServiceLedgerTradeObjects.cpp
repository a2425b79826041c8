/*
 * Converts trade quotes, requests, debts and translations between structs and JSON, and holds the
 * rules by which receipts, requests and debts must agree. The quote, request and debt readers
 * check the keys, then read both receipts and pass them through peerPair before decoding party
 * records, because a receipt's ROM can decide how a record is read. Writers leave out an optional
 * member that is not set, and readers take its absence as unset. The matching functions compare
 * structs that are already decoded, and debtMatches first works out which side of the request a
 * debt belongs to.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"

#include <limits>
#include <set>

namespace pryltrade {
namespace {

namespace objectcodec = ServiceLedgerTradeCodec;

std::int64_t partySlot(const nlohmann::json& dict, const char* key)
{
    const std::int64_t slot = objectcodec::number(dict, key);
    // 5 is the highest slot, so 5 passes and 6 fails.
    objectcodec::require(slot <= 5);
    return slot;
}

// With a ROM digest the record is built against that ROM; without one it is built from its bytes
// alone. Either way the field is read with PartyMon::size as its length.
PartyMon partyRecord(const nlohmann::json& dict, const char* key, std::optional<std::string_view> romSHA1)
{
    const auto bytes = objectcodec::bytes(dict, key, PartyMon::size);
    return romSHA1 ? PartyMon(bytes, *romSHA1) : PartyMon(bytes);
}

// The fixed keys plus each optional key that `dict` holds.
std::set<std::string> keysWithPresent(
    const nlohmann::json& dict, std::set<std::string> fixed, std::initializer_list<const char*> optional)
{
    // An optional name joins the set only when `dict` has it, so the key check that follows
    // accepts it when present without demanding it when absent. A value that is not an object gets
    // the fixed set and is left for that check.
    for (const char* key : optional) {
        if (dict.is_object() && dict.contains(key))
            fixed.insert(key);
    }
    return fixed;
}

std::string base64Of(const PartyMon& record)
{
    return objectcodec::base64(record.bytes());
}

} // namespace

void ServiceLedgerTradeCodec::peerPair(const ServiceSaveReceipt& a, const ServiceSaveReceipt& b)
{
    // Encoding and decoding again applies the decoder's own checks to receipts that may have been
    // built in memory; the decoded values are discarded.
    ServiceSaveCodec::decodeReceipt(receiptJSON(a));
    ServiceSaveCodec::decodeReceipt(receiptJSON(b));
    // The two sides must differ in account, player and campaign, so two saves of one account
    // cannot trade with each other even if their players differ. The ROMs need not be equal, only
    // pairable.
    require(a.scope.accountID != b.scope.accountID);
    require(a.scope.playerID != b.scope.playerID);
    require(ServiceLedgerTradeROMs::pairable(a.scope.romSHA1, b.scope.romSHA1));
    require(a.scope.campaignID != b.scope.campaignID);
}

void ServiceLedgerTradeCodec::accepted(const ServiceSaveReceipt& receipt, const ServiceLedgerTradeDebt& debt)
{
    const ServiceSaveReceipt& baseline = debt.baseline;
    require(receipt.scope == baseline.scope);
    require(receipt.purpose == ServiceSavePurpose::tradeDelivery);
    require(receipt.tradeID && *receipt.tradeID == debt.tradeID);
    require(receipt.baseRevision == baseline.revision);
    require(receipt.baseDigest && *receipt.baseDigest == baseline.digest);
    // The limit is tested first because adding 1 to the largest int64 would overflow, which is
    // undefined for signed integers. With a baseline at revision 7, the receipt must have base
    // revision 7 and revision 8.
    require(baseline.revision < std::numeric_limits<std::int64_t>::max()
        && receipt.revision == baseline.revision + 1);
    require(receipt.transactionID != baseline.transactionID);
}

// Before delivery the save must still be exactly the debt's baseline; once delivered, it must be
// the single revision that the delivery put on top of it.
void ServiceLedgerTradeCodec::selected(
    const ServiceSaveReceipt& receipt, const ServiceLedgerTradeDebt& debt, ServiceLedgerTradeStage stage)
{
    if (stage == ServiceLedgerTradeStage::delivered)
        accepted(receipt, debt);
    else
        require(receipt == debt.baseline);
}

void ServiceLedgerTradeCodec::debtMatches(const ServiceLedgerTradeDebt& debt,
    const ServiceLedgerTradeRequest& request, const ServiceSaveScope& scope)
{
    // Decides how the request is mirrored. If the scope is that of `to`, the debt's baseline is
    // request.to, its peer request.from, its slot toSlot, its given record toGiven, its incoming
    // record fromGiven and its nickname toNickname. A scope that matches neither side fails on the
    // next line.
    const bool fromSide = scope == request.from.scope;
    require(fromSide || scope == request.to.scope);
    require(debt.requestID == request.requestID);
    require(debt.baseline == (fromSide ? request.from : request.to));
    require(debt.peer == (fromSide ? request.to : request.from));
    require(debt.slot == (fromSide ? request.fromSlot : request.toSlot));
    require(debt.given == (fromSide ? request.fromGiven : request.toGiven));
    require(debt.incoming == (fromSide ? request.toGiven : request.fromGiven));
    require(debt.nickname == (fromSide ? request.fromNickname : request.toNickname));
    if (!debt.evolution)
        return;
    // An empty policy also fails this comparison, so a debt can carry an evolution only if the
    // request declared the policy.
    require(request.evolutionPolicy == ServiceTradeEvolutionAuthorization::policy);
    // Validated against the debt's own incoming record, baseline and nickname, which the lines
    // above have already matched to the request.
    debt.evolution->validate(debt.incoming, debt.baseline, debt.nickname);
    // Built only for the checks made on construction; the record itself is not needed.
    static_cast<void>(PartyMon(debt.evolution->received));
}

ServiceLedgerTradeStage ServiceLedgerTradeCodec::decodeStage(const nlohmann::json& dict)
{
    const auto stage = serviceLedgerTradeStage(text(dict, "stage"));
    // Text that names no known stage gives an empty optional and fails here, before the
    // dereference.
    require(stage.has_value());
    return *stage;
}

nlohmann::json ServiceLedgerTradeCodec::translationJSON(const ServiceLedgerTradeTranslation& translation)
{
    // The policy is a constant of the type, not a field of the value; `translation` requires the
    // same constant when reading.
    return { { "policy", ServiceLedgerTradeTranslation::policy }, { "from_region", translation.fromRegion },
        { "to_region", translation.toRegion }, { "notes", translation.notes } };
}

std::optional<ServiceLedgerTradeTranslation> ServiceLedgerTradeCodec::translation(const nlohmann::json& dict)
{
    // Only a missing key means no translation. A key that holds null counts as present and goes on
    // to be read as an object.
    if (!dict.contains("translation"))
        return std::nullopt;
    const nlohmann::json& member = object(dict, "translation");
    keys(member, { "policy", "from_region", "to_region", "notes" });
    require(text(member, "policy") == ServiceLedgerTradeTranslation::policy);
    // `at` relies on the key check above having established that "notes" is there.
    const nlohmann::json& notesValue = member.at("notes");
    require(notesValue.is_array());
    std::vector<std::string> notes;
    for (const nlohmann::json& note : notesValue) {
        require(note.is_string());
        notes.push_back(note.get<std::string>());
    }
    return ServiceLedgerTradeTranslation::make(
        text(member, "from_region"), text(member, "to_region"), std::move(notes));
}

nlohmann::json ServiceLedgerTradeCodec::quoteJSON(const ServiceLedgerTradeQuote& quote)
{
    nlohmann::json object { { "baseline", receiptJSON(quote.baseline) }, { "peer", receiptJSON(quote.peer) },
        { "slot", quote.slot }, { "peer_slot", quote.peerSlot }, { "given", base64Of(quote.given) },
        { "incoming", base64Of(quote.incoming) } };
    // Optional members are omitted when unset, never written as null, which is the form that
    // `quote` reads back.
    if (quote.preparationID)
        object["preparation"] = *quote.preparationID;
    if (quote.translation)
        object["translation"] = translationJSON(*quote.translation);
    return object;
}

ServiceLedgerTradeQuote ServiceLedgerTradeCodec::quote(const nlohmann::json& dict)
{
    keys(dict,
        keysWithPresent(dict, { "baseline", "peer", "slot", "peer_slot", "given", "incoming" },
            { "preparation", "translation" }));
    std::optional<std::string> preparationID;
    if (dict.contains("preparation"))
        preparationID = hex(dict, "preparation", 32);
    ServiceSaveReceipt baseline = receipt(dict, "baseline");
    ServiceSaveReceipt peer = receipt(dict, "peer");
    peerPair(baseline, peer);
    const std::int64_t slot = partySlot(dict, "slot");
    const std::int64_t peerSlot = partySlot(dict, "peer_slot");
    // Both records are read against the baseline's ROM, even the incoming one, since a quote is
    // seen from the baseline's side. This has to happen before `baseline` is moved into the
    // result.
    PartyMon given = partyRecord(dict, "given", baseline.scope.romSHA1);
    PartyMon incoming = partyRecord(dict, "incoming", baseline.scope.romSHA1);
    return { std::move(baseline), std::move(peer), slot, peerSlot, std::move(given), std::move(incoming),
        std::move(preparationID), translation(dict) };
}

nlohmann::json ServiceLedgerTradeCodec::requestJSON(const ServiceLedgerTradeRequest& request)
{
    nlohmann::json object { { "request", request.requestID }, { "from", receiptJSON(request.from) },
        { "to", receiptJSON(request.to) }, { "from_slot", request.fromSlot }, { "to_slot", request.toSlot },
        { "from_given", base64Of(request.fromGiven) }, { "to_given", base64Of(request.toGiven) },
        { "from_nickname", base64(request.fromNickname) }, { "to_nickname", base64(request.toNickname) },
        { "expires", request.expires } };
    if (request.evolutionPolicy)
        object["evolution_policy"] = *request.evolutionPolicy;
    if (request.translation)
        object["translation"] = translationJSON(*request.translation);
    return object;
}

ServiceLedgerTradeRequest ServiceLedgerTradeCodec::request(const nlohmann::json& dict)
{
    keys(dict,
        keysWithPresent(dict,
            { "request", "from", "to", "from_slot", "to_slot", "from_given", "to_given", "from_nickname",
                "to_nickname", "expires" },
            { "evolution_policy", "translation" }));
    std::optional<std::string> evolutionPolicy;
    if (dict.contains("evolution_policy")) {
        evolutionPolicy = text(dict, "evolution_policy");
        // The key may be absent, but if it is present it must hold exactly the known policy.
        require(*evolutionPolicy == ServiceTradeEvolutionAuthorization::policy);
    }
    ServiceSaveReceipt from = receipt(dict, "from");
    ServiceSaveReceipt to = receipt(dict, "to");
    peerPair(from, to);
    const std::int64_t expires = number(dict, "expires");
    // An expiry of 0 or less is refused; 1 is the smallest accepted.
    require(expires >= 1);
    std::string requestID = hex(dict, "request", 32);
    const std::int64_t fromSlot = partySlot(dict, "from_slot");
    const std::int64_t toSlot = partySlot(dict, "to_slot");
    // Records of two different cartridges are read by their checksums alone.
    std::optional<std::string_view> sharedRom;
    // The optional holds a view, not a copy, so `from` must not be moved until both records have
    // been read. With differing ROMs it stays empty and partyRecord takes the constructor without
    // a ROM.
    if (from.scope.romSHA1 == to.scope.romSHA1)
        sharedRom = from.scope.romSHA1;
    PartyMon fromGiven = partyRecord(dict, "from_given", sharedRom);
    PartyMon toGiven = partyRecord(dict, "to_given", sharedRom);
    std::vector<std::uint8_t> fromNickname = bytes(dict, "from_nickname", 10);
    std::vector<std::uint8_t> toNickname = bytes(dict, "to_nickname", 10);
    return { std::move(requestID), std::move(from), std::move(to), fromSlot, toSlot, std::move(fromGiven),
        std::move(toGiven), std::move(fromNickname), std::move(toNickname), expires,
        std::move(evolutionPolicy), translation(dict) };
}

nlohmann::json ServiceLedgerTradeCodec::debtJSON(const ServiceLedgerTradeDebt& debt)
{
    nlohmann::json object { { "request", debt.requestID }, { "trade", debt.tradeID },
        { "baseline", receiptJSON(debt.baseline) }, { "peer", receiptJSON(debt.peer) }, { "slot", debt.slot },
        { "given", base64Of(debt.given) }, { "incoming", base64Of(debt.incoming) },
        { "nickname", base64(debt.nickname) } };
    if (debt.evolution)
        object["evolution"] = evolutionJSON(*debt.evolution);
    return object;
}

ServiceLedgerTradeDebt ServiceLedgerTradeCodec::debt(const nlohmann::json& dict)
{
    keys(dict,
        keysWithPresent(dict,
            { "request", "trade", "baseline", "peer", "slot", "given", "incoming", "nickname" },
            { "evolution" }));
    ServiceSaveReceipt baseline = receipt(dict, "baseline");
    ServiceSaveReceipt peer = receipt(dict, "peer");
    peerPair(baseline, peer);
    // The incoming record and the nickname are read ahead of the other fields because decoding the
    // evolution needs both of them, along with the baseline.
    PartyMon incoming = partyRecord(dict, "incoming", baseline.scope.romSHA1);
    std::vector<std::uint8_t> nickname = bytes(dict, "nickname", 10);
    std::optional<ServiceTradeEvolutionAuthorization> authorization;
    if (dict.contains("evolution"))
        authorization = evolution(object(dict, "evolution"), incoming, baseline, nickname);
    std::string requestID = hex(dict, "request", 32);
    std::string tradeID = hex(dict, "trade", 32);
    const std::int64_t slot = partySlot(dict, "slot");
    PartyMon given = partyRecord(dict, "given", baseline.scope.romSHA1);
    // The moves come last: the records and the evolution above still read from `baseline`,
    // `incoming` and `nickname`.
    return { std::move(requestID), std::move(tradeID), std::move(baseline), std::move(peer), slot,
        std::move(given), std::move(incoming), std::move(nickname), std::move(authorization) };
}

std::optional<ServiceTradeEvolutionSelection> ServiceLedgerTradeCodec::restoreEvolution(
    const nlohmann::json& body)
{
    // Either key alone is enough to go on. Move choices without a policy therefore reach the
    // policy check instead of being silently dropped.
    if (!body.contains("evolution_policy") && !body.contains("move_choices"))
        return std::nullopt;
    require(text(body, "evolution_policy") == ServiceTradeEvolutionAuthorization::policy);
    const auto found = body.find("move_choices");
    // A policy without choices is a valid form, passed on as a null pointer; otherwise the pointer
    // refers to the element inside `body`, not to a copy.
    std::vector<TradeEvolutionMoveChoice> choices = moveChoices(found == body.end() ? nullptr : &*found);
    return ServiceTradeEvolutionSelection::make(std::move(choices));
}

} // namespace pryltrade
