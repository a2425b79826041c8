/*
 * Answers the ledger's JSON requests from the records in state_, using index_ to find a player's
 * records. handle checks the body and turns what is thrown into a status; dispatch ends overdue
 * requests, checks the session and picks the action. A trade goes from reserve to accept, and then
 * each side delivers and collects on its own. A mutation takes effect once: done looks its
 * operation up before applied runs, and remember then notes it on the request or trade it changed,
 * from which a repeat's answer is rebuilt.
 */
#include "tests/service/FakeLedger.hpp"

#include "tests/service/FakePreparations.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/LedgerRefusals.hpp"

#include "Platform/Digest.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeObjects.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <set>

namespace fakeservice {
namespace {

namespace refusals = ledgerrefusals;

using Json = nlohmann::json;
using Device = FakeServiceState::Device;
using pryltrade::PartyMon;
using pryltrade::ServiceSaveReceipt;
using pryltrade::ServiceSaveScope;
namespace codec = pryltrade::ServiceLedgerTradeCodec;

// Counted in seconds, as it is added to now(): a preparation opened at 1000 carries the expiry
// 1600.
constexpr std::int64_t preparationLifetime = 600;
const std::set<std::string> scopeKeys { "account", "player", "rom", "campaign", "lineage" };

// The ledger's refusal of an action, given in the refusal header.
struct Refusal {
    std::string reason;
};

// Neither Refusal nor UnknownToLedger derives from std::exception, so both pass the inner catch
// blocks for std::exception and reach their own handlers in handle. Being noreturn lets a method
// with a result, such as side, end in this call.
[[noreturn]] void refuse(const char* reason)
{
    throw Refusal { reason };
}

// The ledger holds nothing of the name asked for: answered with status 404, not as a refusal.
struct UnknownToLedger {
    std::string reason;
};

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string freshID()
{
    // Two values of 16 hex digits each and the ending null make 33. The zero padding keeps the
    // length at 32, which codec::hex is asked for when an id comes back in a body.
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx",
        static_cast<unsigned long long>(QRandomGenerator::global()->generate64()),
        static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
    return id;
}

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The body's member set: the scope's when `scoped`, the required keys and those optional keys it holds.
void members(const Json& root, bool scoped, std::set<std::string> required,
    std::initializer_list<const char*> optional = {})
{
    if (scoped)
        required.insert(scopeKeys.begin(), scopeKeys.end());
    // An optional key joins the required ones just when the body holds it, so the one check below
    // still covers it: a prepare without purpose is checked against the required set alone.
    for (const char* key : optional) {
        if (root.contains(key))
            required.insert(key);
    }
    codec::keys(root, required);
}

ServiceSaveScope bodyScope(const Json& root)
{
    return ServiceSaveScope::make(codec::text(root, "account"), codec::text(root, "player"),
        codec::text(root, "rom"), codec::text(root, "campaign"), codec::text(root, "lineage"));
}

std::int64_t slot(const Json& root, const char* key)
{
    auto value = codec::number(root, key);
    // 5 is the last of the six party places that enrol fills; a slot of 6 ends here, before the
    // party is read.
    codec::require(value <= 5);
    return value;
}

// The evolution members of a reserve or accept: both or neither, under the one policy.
bool negotiatesEvolution(const Json& root)
{
    codec::restoreEvolution(root);
    return root.contains("evolution_policy");
}

Json receiptJSON(const ServiceSaveReceipt& receipt)
{
    return codec::receiptJSON(receipt);
}

ServiceSaveReceipt receipt(const Json& object)
{
    return pryltrade::ServiceSaveCodec::decodeReceipt(object);
}

Json result(const char* kind, const std::string& operation, const std::string& reference,
    Json request = nullptr, Json debt = nullptr, Json receipt = nullptr)
{
    // Members that a kind does not use stay null, so results share one shape. The reference is the
    // id of a request or trade, and remember uses it with the kind to find that record.
    return Json { { "state", "result" }, { "kind", kind }, { "operation", operation },
        { "reference", reference }, { "request", std::move(request) }, { "debt", std::move(debt) },
        { "receipt", std::move(receipt) } };
}

Json preparationReply(const Json& preparation)
{
    return Json { { "state", "preparation" }, { "preparation", preparation } };
}

std::uint32_t nextCounter(std::uint32_t counter)
{
    // Unsigned arithmetic wraps, so 4294967295 is followed by 0.
    return counter + 1;
}

// Whether `value` is the text `text`, compared where it lies: the walks over every trade and request make no
// value of their own for each comparison.
bool holds(const Json& value, std::string_view text)
{
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

// Whether the side of a trade is the player's and not yet collected.
bool owes(const Json& side, const std::string& player)
{
    // The const operator[] needs its key to be there, so this takes a side as accept builds it. A
    // delivered side is still owed until it is collected.
    return holds(side["debt"]["baseline"]["player"], player) && side["collected"] == false;
}

} // namespace

// Turns a body into an answer. Without a device nothing is parsed. The reply is stamped with the
// caller's account and player after dispatch, so a rebuilt result, which lacks them, gets them
// too. Refusals become 409, an unknown operation 404, and a standard exception thrown on the way a
// bad request.
FakeLedger::Answer FakeLedger::handle(
    const std::string& body, const Device* caller, const std::optional<std::string>& session)
{
    if (!caller)
        return Answer::unauthorized();
    try {
        std::vector<std::uint8_t> bytes(body.begin(), body.end());
        Json root = pryltrade::ServiceLedgerTradeJSON::object(bytes, codec::maximumBytes);
        // One value has one body: anything but the canonical bytes is refused, as the journal digests them.
        if (codec::json(root) != bytes)
            return Answer::badRequest();
        // The work and preparation polls send no scope. Where an account is given, both names must
        // be the caller's, so later code can take the scope's player for the caller.
        if (root.contains("account")
            && (codec::text(root, "account") != caller->account
                || codec::text(root, "player") != caller->player))
            return Answer::forbidden();
        Json reply = dispatch(root, codec::text(root, "action"), *caller, session);
        reply["account"] = caller->account;
        reply["player"] = caller->player;
        return Answer::json(200, text(codec::json(reply)));
    } catch (const UnknownToLedger& unknown) {
        return Answer::json(404, text(codec::json(Json { { "error", unknown.reason } })));
    } catch (const Refusal& refusal) {
        return Answer::json(409, text(codec::json(Json { { "error", refusal.reason } })),
            { { "X-Quor-Trade-Refusal", refusal.reason } });
    } catch (const std::exception&) {
        // A member missing, extra or of the wrong form.
        return Answer::badRequest();
    }
}

bool FakeLedger::dropsReply()
{
    // Each true uses up one drop: with drops_ at 2 the answers are true, true and then false.
    if (drops_ == 0)
        return false;
    --drops_;
    return true;
}

Json FakeLedger::dispatch(const Json& root, const std::string& action, const Device& caller,
    const std::optional<std::string>& session)
{
    // Done before the action is looked at, so accept meets an overdue request already marked
    // expired, and reserve no longer finds its players held by it.
    expireRequests();
    static const std::set<std::string> changesSave { "prepare", "ready", "quote", "reserve", "accept",
        "deliver", "collect" };
    const bool scoped = root.contains("account");
    if (changesSave.contains(action)) {
        // These actions must carry the session last opened for the player. A save without a
        // session holds null, which equals no string, so it is refused as well.
        if (!session || save(caller.player)["session"] != *session)
            refuse(refusals::saveSessionRequired);
    } else {
        // The other actions must come without a session, begin_recovery among them, as it is what
        // opens a new one.
        codec::require(!session);
    }
    static const std::set<std::string> kinds { "reserve", "accept", "cancel", "deliver", "collect", "abort" };
    // The digest covers the whole canonical body, operation id included, so a repeat matches just
    // when all its members are the same.
    if (kinds.contains(action))
        return mutation(root, action, platform::sha256Hex(text(codec::json(root))), caller);
    if (action == "operation") {
        members(root, true, { "action", "operation" });
        const auto found = done(codec::hex(root, "operation", 32));
        if (!found || found->player != caller.player)
            throw UnknownToLedger { "operation_unknown" };
        return found->reply;
    }
    if (action == "quote")
        return quote(root);
    if (action == "prepare")
        return prepare(root, caller);
    if (action == "ready")
        return ready(root);
    if (action == "preparation" || action == "cancel_preparation")
        return preparation(root, action, caller);
    if (action == "work") {
        members(root, false, { "action" });
        return work(caller);
    }
    // The preparation poll and work may come without a scope, so they are handled above, before it
    // is demanded.
    codec::require(scoped);
    if (action == "recover")
        return recover(root);
    codec::require(action == "begin_recovery");
    return beginRecovery(root, caller);
}

// Looks the operation up before anything is applied. A refusal thrown by applied leaves before
// remember, so a refused operation is not noted and its id may be tried again.
Json FakeLedger::mutation(
    const Json& root, const std::string& kind, const std::string& digest, const Device& caller)
{
    auto operation = codec::hex(root, "operation", 32);
    if (const auto found = done(operation)) {
        // The same mutation sent again gets the first answer; another body under its id is refused.
        if (found->player != caller.player || found->digest != digest)
            refuse(refusals::operationConflict);
        return found->reply;
    }
    // Comes after the lookup, so an abort asked for again is still answered even if it would be
    // let go of now.
    letGoOfSettledAborts(caller.player);
    if (kind == "abort")
        return abort(root, operation, digest, caller);
    Json reply = applied(root, kind, operation);
    remember(reply, caller.player, digest);
    return reply;
}

// Picks the map that a result's reference belongs to. An accept refers to the trade it made, so it
// is noted on that trade and not on the request.
FakeRecords<std::string, Json>& FakeLedger::changedBy(const std::string& kind)
{
    return kind == "reserve" || kind == "cancel" ? state_.requests : state_.trades;
}

// Notes the kind, player and digest inside the record but not the reply, which done rebuilds.
// False means that the record is not there and nothing was noted; letGoOfSettledOperations then
// keeps its row.
bool FakeLedger::remember(const Json& reply, const Json& player, const Json& digest)
{
    const std::string& kind = reply.at("kind").get_ref<const std::string&>();
    auto& records = changedBy(kind);
    const auto record = records.find(reply.at("reference").get<std::string>());
    if (record == records.end())
        return false;
    record->second["operations"][reply.at("operation").get<std::string>()]
        = Json { { "kind", kind }, { "player", player }, { "digest", digest } };
    return true;
}

// Finds what an operation was answered. Aborts keep their whole reply in state_.operations, while
// applied mutations are rebuilt from their record. That works because the parts used do not change
// later: the request and the debts stay as stored, and accepted is set once, by deliver. A reserve
// repeated after a cancel therefore still returns its request.
std::optional<FakeLedger::Done> FakeLedger::done(const std::string& operation)
{
    const auto& aborts = std::as_const(state_.operations);
    if (const auto found = aborts.find(operation); found != aborts.end())
        return Done { found->second.at("player"), found->second.at("digest"), found->second.at("reply") };
    const auto applied = index_.appliedAt(state_, operation);
    if (!applied)
        return std::nullopt;
    const Json& record = std::as_const(*applied->records).at(applied->id);
    const Json& entry = record.at("operations").at(operation);
    const std::string& kind = entry.at("kind").get_ref<const std::string&>();
    Done found { entry.at("player"), entry.at("digest"), nullptr };
    if (kind == "reserve") {
        found.reply = result("reserve", operation, applied->id, record.at("request"));
    } else if (kind == "cancel") {
        found.reply = result("cancel", operation, applied->id);
    } else if (kind == "accept") {
        // Only the receiver commits a trade.
        found.reply = result("accept", operation, applied->id, nullptr, record.at("to").at("debt"));
    } else {
        // A deliver or a collect answers with the receipt of the side the caller plays.
        const Json& from = record.at("from");
        const Json& side
            = holds(from.at("debt").at("baseline").at("player"), found.player.get_ref<const std::string&>())
            ? from
            : record.at("to");
        found.reply = result(kind.c_str(), operation, applied->id, nullptr, nullptr, side.at("accepted"));
    }
    return found;
}

// reserve reads its scope through baseline; the others get it here. dispatch lets no other kinds
// through and mutation has taken abort out, so the last return is reached by collect alone.
Json FakeLedger::applied(const Json& root, const std::string& kind, const std::string& operation)
{
    if (kind == "reserve")
        return reserve(root, operation);
    auto scope = bodyScope(root);
    if (kind == "accept")
        return accept(root, scope, operation);
    if (kind == "cancel")
        return cancel(root, scope, operation);
    if (kind == "deliver")
        return deliver(root, scope, operation);
    return collect(root, scope, operation);
}

// Decides what becomes of another operation. If the target was already answered, that answer is
// returned; if not, both ids are bound to one proof, and while it is kept the target cannot be
// applied.
Json FakeLedger::abort(
    const Json& root, const std::string& operation, const std::string& digest, const Device& caller)
{
    members(root, true, { "action", "operation", "target_operation", "intent_digest" });
    auto target = codec::hex(root, "target_operation", 32);
    auto intent = codec::hex(root, "intent_digest", 64);
    // Both ids become keys of the same map below, so equal ones would overwrite each other.
    codec::require(target != operation);
    // Nothing is stored under the abort's own id in this case: a repeated abort comes this way
    // again and finds the target's answer.
    if (const auto found = done(target)) {
        if (found->player != caller.player || found->digest != intent)
            refuse(refusals::intentMismatch);
        // Too late to abort: the abort answers with what the mutation did.
        return found->reply;
    }
    Json proof { { "state", "aborted" }, { "scope", codec::scopeJSON(bodyScope(root)) },
        { "operation", operation }, { "target_operation", target }, { "intent_digest", intent } };
    proof["account"] = caller.account;
    proof["player"] = caller.player;
    const auto revision = headRevision(caller.player);
    const auto kept = [&](const std::string& body) {
        return Json { { "player", caller.player }, { "digest", body }, { "reply", proof },
            { "revision", revision ? Json(*revision) : Json() } };
    };
    // The aborted mutation, sent later, is answered with the proof and never applied; so is the abort.
    state_.operations[target] = kept(intent);
    // The target is kept with the intent digest and the abort with that of its own body, so a
    // different body under either id is an operation conflict.
    state_.operations[operation] = kept(digest);
    return proof;
}

// Empty without a save. The last receipt is the head, as new ones are appended, and enrol starts
// with one, so back() has something to read.
std::optional<std::int64_t> FakeLedger::headRevision(const std::string& player) const
{
    const auto found = state_.saves.find(player);
    if (found == state_.saves.end())
        return std::nullopt;
    return found->second.at("receipts").back().at("revision").get<std::int64_t>();
}

void FakeLedger::letGoOfSettledAborts(const std::string& player)
{
    // Copied: letting one go changes the index.
    const std::set<std::string> aborts = index_.abortsOf(state_, player);
    for (const std::string& id : aborts) {
        if (abortSettled(std::as_const(state_.operations).at(id)))
            state_.operations.erase(id);
    }
}

// Tells whether an abort can be forgotten. It can when the player has no save or has moved to
// another campaign; otherwise it must be dated, the player must have no owed trade, and enough
// revisions must have followed. Were askedRevisions 10, an abort dated 4 would be kept at revision
// 13 and let go of at 14.
bool FakeLedger::abortSettled(const Json& row)
{
    const Json& reply = row.at("reply");
    // What an earlier build kept of an applied operation whose record it no longer finds still answers it.
    if (!reply.contains("scope"))
        return false;
    const std::string& player = row.at("player").get_ref<const std::string&>();
    const auto save = std::as_const(state_.saves).find(player);
    if (save == state_.saves.end())
        return true;
    const Json& head = save->second.at("receipts").back();
    if (head.at("campaign") != reply.at("scope").at("campaign"))
        return true;
    const Json& dated = row.value("revision", Json());
    return !dated.is_null() && index_.owedTradesOf(state_, player).empty()
        && head.at("revision").get<std::int64_t>() - dated.get<std::int64_t>()
        >= static_cast<std::int64_t>(FakeSaveCustody::askedRevisions);
}

// Works in two passes whose order counts: the first moves results onto their records, and the
// second asks index_.appliedAt for just such entries. Ids are gathered before erasing, since
// erasing a row during the walk would break it.
void FakeLedger::letGoOfSettledOperations()
{
    const auto& operations = std::as_const(state_.operations);
    std::vector<std::string> takenIn;
    for (const auto& [id, row] : operations) {
        const Json& reply = row.at("reply");
        // The operands run from left to right, so remember is reached just for a mutation's own
        // row; where it finds no record the row stays.
        if (reply.at("state") == "result" && reply.at("operation") == id
            && remember(reply, row.at("player"), row.at("digest")))
            takenIn.push_back(id);
    }
    for (const std::string& id : takenIn)
        state_.operations.erase(id);
    std::vector<std::string> settled;
    std::vector<std::string> undated;
    for (const auto& [id, row] : operations) {
        const Json& reply = row.at("reply");
        // An abort answered by the mutation it came too late for is answered so again, from that mutation.
        if (reply.at("state") == "result" && reply.at("operation") != id
            && index_.appliedAt(state_, reply.at("operation").get<std::string>()))
            settled.push_back(id);
        else if (abortSettled(row))
            settled.push_back(id);
        else if (reply.contains("scope") && row.value("revision", Json()).is_null())
            undated.push_back(id);
    }
    for (const std::string& id : settled)
        state_.operations.erase(id);
    // These are dated with the present head, so their count starts now. The optional is read
    // without a check, as abortSettled has already settled the rows whose player has no save.
    for (const std::string& id : undated) {
        const Json& player = operations.at(id).at("player");
        state_.operations.at(id)["revision"] = *headRevision(player.get<std::string>());
    }
}

// Opens a request between the caller's save and the peer's. The preparation is consumed after the
// last check and just before the request is stored, so a refused reserve creates no request and
// uses up no preparation.
Json FakeLedger::reserve(const Json& root, const std::string& operation)
{
    members(root, true,
        { "action", "operation", "revision", "digest", "peer", "peer_campaign", "peer_lineage",
            "peer_revision", "peer_digest", "slot", "peer_slot" },
        { "preparation", "evolution_policy", "move_choices" });
    auto from = baseline(root);
    auto peer = codec::text(root, "peer");
    auto to = current(peer);
    if (to.scope.campaignID != codec::text(root, "peer_campaign")
        || to.scope.lineage != codec::text(root, "peer_lineage")
        || to.revision != codec::number(root, "peer_revision")
        || to.digest != codec::text(root, "peer_digest"))
        refuse(refusals::staleSave);
    auto fromSlot = slot(root, "slot");
    auto toSlot = slot(root, "peer_slot");
    bool evolution = negotiatesEvolution(root);
    // What the codec throws is turned into a refusal here, since handle would answer a plain
    // exception as a bad request.
    try {
        codec::peerPair(from, to);
    } catch (const std::exception&) {
        refuse(refusals::notTradePartners);
    }
    if (reserved(from.scope.playerID) || reserved(peer))
        refuse(refusals::saveReserved);
    auto fromGiven = slotRecord(from.scope.playerID, fromSlot);
    auto toGiven = slotRecord(peer, toSlot);
    pryltrade::ServiceLedgerTradeRequest request { freshID(), from, to, fromSlot, toSlot, fromGiven, toGiven,
        {}, {}, now() + requestLifetime_, std::nullopt, std::nullopt };
    // The names are crossed: the from side receives what the to side gives, named by the from
    // side's game. They are fixed here and pass into the debts unchanged.
    request.fromNickname = receivedName(from.scope.romSHA1, toGiven);
    request.toNickname = receivedName(to.scope.romSHA1, fromGiven);
    if (evolution)
        request.evolutionPolicy = std::string(pryltrade::ServiceTradeEvolutionAuthorization::policy);
    if (root.contains("preparation")) {
        Json* prepared = readyPreparation(
            state_, codec::hex(root, "preparation", 32), from.scope.playerID, peer, std::nullopt);
        if (!prepared)
            refuse(refusals::preparationUnavailable);
        consumePreparation(*prepared, request.requestID);
    }
    auto object = codec::requestJSON(request);
    state_.requests[request.requestID] = Json { { "request", object }, { "state", "open" } };
    return result("reserve", operation, request.requestID, object);
}

std::vector<std::uint8_t> FakeLedger::receivedName(
    const std::string& romSHA1, const pryltrade::PartyMon& given) const
{
    // A received Pokémon goes by the receiving game's own name of its species, whatever it was called; a
    // game whose cartridge the service holds no image of has no name to give it, so nothing is traded into
    // it.
    const auto names = cartridgeNames(romSHA1);
    if (!names)
        refuse(refusals::cartridgeUnavailable);
    const auto name = names->find(static_cast<int>(given.species()));
    if (name == names->end())
        refuse(refusals::speciesUnavailable);
    return name->second;
}

// Turns a request into a trade with one debt for each side. An expired request is told apart after
// the scope check, so a player other than the receiver learns just that it is unavailable.
Json FakeLedger::accept(const Json& root, const ServiceSaveScope& scope, const std::string& operation)
{
    members(root, true, { "action", "operation", "request" }, { "evolution_policy", "move_choices" });
    bool evolution = negotiatesEvolution(root);
    auto found = state_.requests.find(codec::hex(root, "request", 32));
    if (found == state_.requests.end()
        || (found->second["state"] != "open" && found->second["state"] != "expired"))
        refuse(refusals::requestUnavailable);
    auto request = codec::request(found->second["request"]);
    // Only the receiver commits the trade.
    if (request.to.scope != scope)
        refuse(refusals::requestUnavailable);
    if (found->second["state"] == "expired")
        refuse(refusals::requestExpired);
    // A receipt added to either save since the reservation makes the request stale, as the debts
    // are drawn on those exact saves.
    if (current(request.from.scope.playerID) != request.from
        || current(request.to.scope.playerID) != request.to)
        refuse(refusals::staleSave);
    if (evolution && !request.evolutionPolicy)
        refuse(refusals::evolutionUnavailable);
    auto tradeID = freshID();
    // The debts mirror each other: what one side gives the other receives, and each baseline is
    // the save that its own side must deliver from.
    pryltrade::ServiceLedgerTradeDebt fromDebt { request.requestID, tradeID, request.from, request.to,
        request.fromSlot, request.fromGiven, request.toGiven, request.fromNickname, std::nullopt };
    pryltrade::ServiceLedgerTradeDebt toDebt { request.requestID, tradeID, request.to, request.from,
        request.toSlot, request.toGiven, request.fromGiven, request.toNickname, std::nullopt };
    // A side starts committed and uncollected, with no accepted receipt. deliver fills in the
    // receipt and moves the stage, and collect sets the flag.
    auto side = [](const pryltrade::ServiceLedgerTradeDebt& debt) {
        return Json { { "debt", codec::debtJSON(debt) }, { "stage", "committed" }, { "accepted", nullptr },
            { "collected", false } };
    };
    state_.trades[tradeID] = Json { { "from", side(fromDebt) }, { "to", side(toDebt) } };
    found->second["state"] = "accepted";
    return result("accept", operation, tradeID, nullptr, codec::debtJSON(toDebt));
}

Json FakeLedger::cancel(const Json& root, const ServiceSaveScope& scope, const std::string& operation)
{
    members(root, true, { "action", "operation", "request" });
    auto requestID = codec::hex(root, "request", 32);
    auto found = state_.requests.find(requestID);
    // An accepted request has become a trade, which deliver and collect finish; cancelling the
    // request would leave that trade standing.
    if (found == state_.requests.end() || found->second["state"] == "accepted")
        refuse(refusals::requestUnavailable);
    auto request = codec::request(found->second["request"]);
    if (request.from.scope != scope && request.to.scope != scope)
        refuse(refusals::requestUnavailable);
    // A request the other side already withdrew or declined, or one that expired, stays ended: each side's
    // cancel is answered, so that both journals can end it.
    if (found->second["state"] == "open")
        found->second["state"] = "cancelled";
    return result("cancel", operation, requestID);
}

// Moves one side from committed to delivered: the uploaded save becomes the player's head, the
// received Pokémon takes the party slot, and the receipt is kept on the side.
Json FakeLedger::deliver(const Json& root, const ServiceSaveScope& scope, const std::string& operation)
{
    members(root, true, { "action", "operation", "trade", "revision", "digest", "image" });
    auto tradeID = codec::hex(root, "trade", 32);
    auto& owed = side(tradeID, scope);
    auto debt = codec::debt(owed["debt"]);
    auto image = codec::bytes(root, "image", pryltrade::ServiceSaveCodec::imageBytes);
    // Tested before the baseline: after a delivery the head has moved on, and a second one would
    // otherwise be refused as stale instead of as delivered.
    if (owed["stage"] != "committed")
        refuse(refusals::tradeDelivered);
    // The body must name the baseline, and the baseline must still be the head, so a checkpoint
    // made after the accept blocks the delivery.
    if (codec::number(root, "revision") != debt.baseline.revision
        || codec::text(root, "digest") != debt.baseline.digest || current(scope.playerID) != debt.baseline)
        refuse(refusals::staleSave);
    // Keeps the addition below from overflowing, which is undefined for a signed number.
    codec::require(debt.baseline.revision < std::numeric_limits<std::int64_t>::max());
    // A baseline at revision 4 and counter 9 gives revision 5 and counter 10, pointing back to 4
    // and its digest. The operation id becomes the receipt's transaction, which collect asks for.
    ServiceSaveReceipt delivered { scope, debt.baseline.revision + 1, platform::sha256Hex(image),
        nextCounter(debt.baseline.counter), operation, pryltrade::ServiceSavePurpose::tradeDelivery, tradeID,
        debt.baseline.revision, debt.baseline.digest };
    append(scope.playerID, delivered);
    save(scope.playerID)["images"][delivered.digest] = codec::base64(image);
    auto received = debt.expectedReceived().bytes();
    save(scope.playerID)["party"][static_cast<std::size_t>(debt.slot)]
        = QByteArray(reinterpret_cast<const char*>(received.data()), received.size())
              .toBase64()
              .toStdString();
    // These two change together: once the stage is no longer committed, stageReceipt reads
    // accepted.
    owed["stage"] = "delivered";
    owed["accepted"] = receiptJSON(delivered);
    return result("deliver", operation, tradeID, nullptr, nullptr, receiptJSON(delivered));
}

Json FakeLedger::collect(const Json& root, const ServiceSaveScope& scope, const std::string& operation)
{
    members(root, true, { "action", "operation", "trade", "receipt_operation" });
    auto tradeID = codec::hex(root, "trade", 32);
    auto& owed = side(tradeID, scope);
    if (owed["stage"] != "delivered" || owed["collected"] == true)
        refuse(refusals::tradeNotDelivered);
    if (owed["accepted"]["transaction"] != codec::hex(root, "receipt_operation", 32))
        refuse(refusals::receiptMismatch);
    // From here owes is false for this side: work stops listing it, it no longer reserves the
    // player, and its recovery is refused.
    owed["collected"] = true;
    return result("collect", operation, tradeID, nullptr, nullptr, owed["accepted"]);
}

Json FakeLedger::recover(const Json& root)
{
    members(root, true, { "action", "trade" });
    auto scope = bodyScope(root);
    auto& owed = side(codec::hex(root, "trade", 32), scope);
    const auto selected = stageReceipt(owed);
    const auto& images = save(scope.playerID)["images"];
    // The service answers only with a save whose image it holds.
    if (!images.contains(selected.digest))
        refuse(refusals::recoveryUnavailable);
    return Json { { "state", "recovery" }, { "debt", owed["debt"] }, { "stage", owed["stage"] },
        { "receipt", receiptJSON(selected) }, { "image", images[selected.digest] } };
}

// Opens a session that replaces the player's former one, so dispatch refuses a device still using
// that one. recover hands out the image but opens no session.
Json FakeLedger::beginRecovery(const Json& root, const Device& caller)
{
    members(root, true, { "action", "trade", "revision", "digest" });
    auto scope = bodyScope(root);
    auto& owed = side(codec::hex(root, "trade", 32), scope);
    const auto selected = stageReceipt(owed);
    // The session continues from the stage's save, which must still be the player's current one.
    if (codec::number(root, "revision") != selected.revision || codec::text(root, "digest") != selected.digest
        || current(caller.player) != selected)
        refuse(refusals::staleSave);
    auto session = openSession(caller.player);
    return Json { { "state", "recovery_session" }, { "debt", owed["debt"] }, { "stage", owed["stage"] },
        { "receipt", receiptJSON(selected) }, { "session", session } };
}

ServiceSaveReceipt FakeLedger::stageReceipt(const Json& owed)
{
    // A collected trade has nothing left to recover.
    if (owed["collected"] == true)
        refuse(refusals::recoveryUnavailable);
    // With a baseline at revision 4, this is revision 4 until the side delivers and revision 5
    // afterwards.
    return owed["stage"] == "committed" ? codec::debt(owed["debt"]).baseline : receipt(owed["accepted"]);
}

// Shows what a trade would exchange without binding anyone: it neither tests whether the players
// are reserved nor consumes a preparation. The peer's save is taken as it stands, where reserve
// wants it named.
Json FakeLedger::quote(const Json& root)
{
    members(root, true, { "action", "revision", "digest", "peer", "slot", "peer_slot" }, { "preparation" });
    auto own = baseline(root);
    auto peerID = codec::text(root, "peer");
    auto peer = current(peerID);
    try {
        codec::peerPair(own, peer);
    } catch (const std::exception&) {
        refuse(refusals::notTradePartners);
    }
    auto ownSlot = slot(root, "slot");
    auto peerSlot = slot(root, "peer_slot");
    pryltrade::ServiceLedgerTradeQuote quote { own, peer, ownSlot, peerSlot,
        slotRecord(own.scope.playerID, ownSlot), slotRecord(peerID, peerSlot), std::nullopt, std::nullopt };
    if (root.contains("preparation")) {
        const std::string id = codec::hex(root, "preparation", 32);
        if (!readyPreparation(state_, id, own.scope.playerID, peerID, std::nullopt))
            refuse(refusals::preparationUnavailable);
        quote.preparationID = id;
    }
    Json reply = codec::quoteJSON(quote);
    reply["state"] = "quote";
    return reply;
}

// Opens a preparation under an id that the caller chose, so a lost reply can be asked for again
// with the same body.
Json FakeLedger::prepare(const Json& root, const Device& caller)
{
    members(root, true, { "action", "preparation", "revision", "digest", "peer" }, { "purpose" });
    auto id = codec::hex(root, "preparation", 32);
    std::optional<std::string> purpose;
    if (root.contains("purpose")) {
        purpose = codec::text(root, "purpose");
        codec::require(*purpose == pryltrade::ServiceLedgerTradePreparation::socialPurpose);
    }
    auto own = baseline(root);
    auto peerID = codec::text(root, "peer");
    codec::require(peerID != caller.player);
    auto peer = current(peerID);
    try {
        codec::peerPair(own, peer);
    } catch (const std::exception&) {
        refuse(refusals::notTradePartners);
    }
    // The caller's own save must still equal the stored one, while of the peer just the player is
    // compared, so a peer that has moved on does not turn the repeat away.
    if (auto found = state_.preparations.find(id); found != state_.preparations.end()) {
        auto existing = codec::preparation(found->second);
        // Opening the same preparation again answers it as it now stands.
        if (existing.from != own || existing.to.scope.playerID != peerID || existing.purpose != purpose)
            refuse(refusals::preparationExists);
        return preparationReply(found->second);
    }
    pryltrade::ServiceLedgerTradePreparation created { id, own, peer, std::nullopt, std::nullopt,
        now() + preparationLifetime, pryltrade::ServiceLedgerTradePreparationState::preparing, std::nullopt,
        purpose };
    state_.preparations[id] = codec::preparationJSON(created);
    return preparationReply(state_.preparations[id]);
}

// Records the upload that makes one side ready. The preparation is decoded, changed and written
// back whole at the end, so a refused upload is not stored.
Json FakeLedger::ready(const Json& root)
{
    members(root, true, { "action", "preparation", "receipt_operation" });
    auto scope = bodyScope(root);
    auto found = state_.preparations.find(codec::hex(root, "preparation", 32));
    if (found == state_.preparations.end() || !openPreparation(found->second))
        refuse(refusals::preparationUnavailable);
    auto preparation = codec::preparation(found->second);
    bool fromSide = preparation.from.scope == scope;
    if (!fromSide && preparation.to.scope != scope)
        refuse(refusals::preparationUnavailable);
    auto transaction = codec::hex(root, "receipt_operation", 32);
    std::optional<ServiceSaveReceipt> upload;
    // The newest receipt of that upload, sought from the newest back: a readied upload is a recent one, and a
    // long history is not read through.
    const Json& receipts = std::as_const(save(scope.playerID)).at("receipts");
    for (auto kept = receipts.rbegin(); kept != receipts.rend() && !upload; ++kept) {
        if ((*kept)["transaction"] == transaction)
            upload = receipt(*kept);
    }
    if (!upload)
        refuse(refusals::receiptUnknown);
    try {
        codec::readySuccessor(*upload, fromSide ? preparation.from : preparation.to);
    } catch (const std::exception&) {
        refuse(refusals::notReady);
    }
    (fromSide ? preparation.fromReady : preparation.toReady) = upload;
    // One upload alone leaves the state as it was; the second, from whichever side, makes it
    // ready.
    if (preparation.fromReady && preparation.toReady)
        preparation.state = pryltrade::ServiceLedgerTradePreparationState::ready;
    found->second = codec::preparationJSON(preparation);
    return preparationReply(found->second);
}

// Without a scope this returns the caller's open preparation or null. With one it returns the
// named preparation to either of its sides, cancelling it when asked.
Json FakeLedger::preparation(const Json& root, const std::string& action, const Device& caller)
{
    if (!root.contains("account")) {
        // The poll of the caller's open preparation; one past its expiry is open no longer.
        members(root, false, { "action" });
        // Copied: letting one that expired go changes the index.
        const std::set<std::string> open = index_.openPreparationsOf(state_, caller.player);
        for (const std::string& id : open) {
            // Read as it is while it lasts; only one past its expiry changes, as it ends.
            const Json& held = std::as_const(state_.preparations).at(id);
            if (preparationLasts(held))
                return preparationReply(held);
            openPreparation(state_.preparations.at(id));
        }
        return preparationReply(nullptr);
    }
    members(root, true, { "action", "preparation" });
    auto scope = codec::scopeJSON(bodyScope(root));
    auto found = state_.preparations.find(codec::hex(root, "preparation", 32));
    // A stored side holds more than its scope, so the other members are removed from a copy before
    // comparing. erase returns the next position, which keeps the walk valid.
    auto sideScope = [&](const char* side) {
        Json kept = found->second[side];
        for (auto it = kept.begin(); it != kept.end();)
            it = scopeKeys.contains(it.key()) ? std::next(it) : kept.erase(it);
        return kept;
    };
    // The end test must come first, as sideScope reads through found.
    if (found == state_.preparations.end() || (sideScope("from") != scope && sideScope("to") != scope))
        refuse(refusals::preparationUnavailable);
    // A reference, so an expiry or a cancel stays in the record. openPreparation is the first
    // operand below, so a plain question also ends an overdue one.
    auto& preparation = found->second;
    // Asked after its expiry, a preparation answers as expired.
    if (openPreparation(preparation) && action == "cancel_preparation")
        preparation["state"] = "cancelled";
    return preparationReply(preparation);
}

// Returns one thing for the player to do: an uncollected debt before an open request, and null
// when there is neither. The index names the record but not the side, so the sides are looked
// through again.
Json FakeLedger::work(const Device& caller)
{
    for (const std::string& id : index_.owedTradesOf(state_, caller.player)) {
        const Json& trade = std::as_const(state_.trades).at(id);
        for (const char* sideName : { "from", "to" }) {
            const auto& owed = trade[sideName];
            if (owes(owed, caller.player))
                return Json { { "state", "work" },
                    { "work",
                        { { "kind", "debt" }, { "stage", owed["stage"] }, { "debt", owed["debt"] },
                            { "accepted", owed["accepted"] } } } };
        }
    }
    for (const std::string& id : index_.openRequestsOf(state_, caller.player)) {
        const Json& entry = std::as_const(state_.requests).at(id);
        if (!holds(entry["state"], "open"))
            continue;
        const auto& request = entry["request"];
        for (auto [sideName, direction] : { std::pair("from", "outgoing"), std::pair("to", "incoming") }) {
            if (holds(request[sideName]["player"], caller.player))
                return Json { { "state", "work" },
                    { "work",
                        { { "kind", "request" }, { "direction", direction }, { "request", request } } } };
        }
    }
    return Json { { "state", "work" }, { "work", nullptr } };
}

Json& FakeLedger::save(const std::string& player)
{
    auto found = state_.saves.find(player);
    if (found == state_.saves.end())
        refuse(refusals::saveUnavailable);
    return found->second;
}

ServiceSaveReceipt FakeLedger::baseline(const Json& root)
{
    auto scope = bodyScope(root);
    auto own = receipt(save(scope.playerID)["receipts"].back());
    if (own.scope != scope || own.revision != codec::number(root, "revision")
        || own.digest != codec::text(root, "digest"))
        refuse(refusals::staleSave);
    return own;
}

PartyMon FakeLedger::slotRecord(const std::string& player, std::int64_t slot)
{
    // Called for its refusal: record would throw a standard exception for an unknown player, which
    // handle answers as a bad request.
    save(player);
    auto found = record(player, static_cast<std::size_t>(slot));
    if (!found)
        refuse(refusals::emptySlot);
    return *found;
}

// Matches the full scope of a side's baseline and returns the stored side, for deliver and collect
// to change. An unknown trade and one the scope has no part in are refused alike.
Json& FakeLedger::side(const std::string& tradeID, const ServiceSaveScope& scope)
{
    auto found = state_.trades.find(tradeID);
    if (found != state_.trades.end()) {
        for (const char* sideName : { "from", "to" }) {
            auto& owed = found->second[sideName];
            if (codec::debt(owed["debt"]).baseline.scope == scope)
                return owed;
        }
    }
    refuse(refusals::tradeUnavailable);
}

void FakeLedger::expireRequests()
{
    // Copied, since marking a request expired can change the set being walked. A request whose
    // expiry is 1000 is already expired at 1000.
    const std::set<std::string> open = index_.openRequests(state_);
    for (const std::string& id : open) {
        if (std::as_const(state_.requests).at(id)["request"]["expires"].get<std::int64_t>() <= now())
            state_.requests.at(id)["state"] = "expired";
    }
}

// A player is taken by an open request on either side of it, or by a trade side of its own not yet
// collected, delivered or not.
bool FakeLedger::reserved(const std::string& player)
{
    for (const std::string& id : index_.openRequestsOf(state_, player)) {
        const Json& entry = std::as_const(state_.requests).at(id);
        if (holds(entry["state"], "open")
            && (holds(entry["request"]["from"]["player"], player)
                || holds(entry["request"]["to"]["player"], player)))
            return true;
    }
    for (const std::string& id : index_.owedTradesOf(state_, player)) {
        const Json& trade = std::as_const(state_.trades).at(id);
        for (const char* sideName : { "from", "to" }) {
            if (owes(trade[sideName], player))
                return true;
        }
    }
    return false;
}

void FakeLedger::append(const std::string& player, const ServiceSaveReceipt& receipt)
{
    save(player)["receipts"].push_back(receiptJSON(receipt));
}

// Sets a player up with a first receipt, replacing a save already stored for it. The session
// starts as null, so actions that need one are refused until openSession runs.
ServiceSaveReceipt FakeLedger::enrol(const ServiceSaveScope& scope, const std::vector<PartyMon>& party)
{
    Json records = Json::array();
    for (std::size_t slot = 0; slot < 6; ++slot) {
        // Short parties are filled up with null to six places, and records past the sixth are left
        // out.
        if (slot < party.size()) {
            const auto& bytes = party[slot].bytes();
            records.push_back(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                                  .toBase64()
                                  .toStdString());
        } else {
            records.push_back(nullptr);
        }
    }
    // The digest comes from a random id and no image is stored, so recover is refused on this save
    // until holdImage supplies one under that digest.
    ServiceSaveReceipt enrolled { scope, 1, platform::sha256Hex(freshID()), 1, freshID(),
        pryltrade::ServiceSavePurpose::enrollment, std::nullopt, 0, std::nullopt };
    state_.saves[scope.playerID] = Json { { "receipts", Json::array({ receiptJSON(enrolled) }) },
        { "party", records }, { "session", nullptr }, { "images", Json::object() } };
    return enrolled;
}

ServiceSaveReceipt FakeLedger::checkpoint(const std::string& player)
{
    return checkpoint(player, platform::sha256Hex(freshID()), nextCounter(current(player).counter));
}

// Adds a receipt on top of the head, linked to its revision and digest. The digest and counter are
// taken as given, and the party and images stay as they were.
ServiceSaveReceipt FakeLedger::checkpoint(
    const std::string& player, std::string digest, std::uint32_t counter)
{
    auto last = current(player);
    ServiceSaveReceipt next { last.scope, last.revision + 1, std::move(digest), counter, freshID(),
        pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, last.revision, last.digest };
    state_.saves.at(player)["receipts"].push_back(receiptJSON(next));
    return next;
}

// Decodes the head into a value of its own, so receipts added later do not change what a caller
// holds.
ServiceSaveReceipt FakeLedger::current(const std::string& player) const
{
    auto found = state_.saves.find(player);
    if (found == state_.saves.end())
        refuse(refusals::saveUnavailable);
    return receipt(found->second["receipts"].back());
}

std::size_t FakeLedger::socialDeliveries(const std::string& player) const
{
    const Json& receipts = state_.saves.at(player)["receipts"];
    return static_cast<std::size_t>(std::ranges::count_if(receipts, [](const Json& object) {
        return receipt(object).purpose == pryltrade::ServiceSavePurpose::socialDelivery;
    }));
}

// Empty for a vacant slot; an unknown player or a slot past the sixth throws instead.
std::optional<PartyMon> FakeLedger::record(const std::string& player, std::size_t slot) const
{
    const auto& stored = state_.saves.at(player)["party"].at(slot);
    if (stored.is_null())
        return std::nullopt;
    auto bytes = QByteArray::fromBase64(QByteArray::fromStdString(stored.get<std::string>()));
    return PartyMon(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        current(player).scope.romSHA1);
}

// The digest is not compared with the image. recover looks images up by the receipt's digest, so
// that is the key to give.
void FakeLedger::holdImage(
    const std::string& player, const std::string& digest, std::span<const std::uint8_t> image)
{
    state_.saves.at(player)["images"][digest] = codec::base64(image);
}

// One session is stored for each player, so opening a second ends the first.
std::string FakeLedger::openSession(const std::string& player)
{
    auto session = freshID();
    state_.saves.at(player)["session"] = session;
    return session;
}

} // namespace fakeservice
