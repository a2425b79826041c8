/*
 * Runs the trade of Pokémon between two players' saves as a series of JSON actions on shared
 * state. handle checks the caller, the body and the session, and dispatch passes the action on. An
 * exchange goes from propose to accept by the other player, which freezes the moving records and
 * both base saves; then each side delivers a new save image and collects its receipt. It can be
 * cancelled only before acceptance. Actions on an exchange answer with summary, written from the
 * caller's side. Refusals are thrown as ExchangeRefusal and turned into replies in handle.
 */
#include "tests/service/FakeSocialExchange.hpp"

#include "tests/service/FakeCartridgeNames.hpp"
#include "tests/service/FakePokemon.hpp"
#include "tests/service/FakePreparations.hpp"
#include "tests/service/FakeSocialTarget.hpp"
#include "tests/service/SocialExchangeRefusals.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <array>
#include <string_view>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using pryltrade::ServiceSaveReceipt;

// These actions must come with the caller's save session. The others must come without one, and
// handle rejects a mismatch either way.
constexpr std::array<std::string_view, 3> sessionActions { "inventory", "propose", "accept" };

// The exchange's refusal of an action, given in the refusal header.
struct ExchangeRefusal {
    // The struct is no std::exception, so handle can tell a refusal (409 with this reason) from a
    // malformed request (400).
    std::string reason;
};

[[noreturn]] void refuseExchange(const char* reason)
{
    throw ExchangeRefusal { reason };
}

// Id128 writes the 32 hexadecimal digits without braces or dashes, the form hexText asks for when
// a client sends the id back. deliver also uses such an id for its receipt.
std::string exchangeID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// A missing key throws from at() and ends as a bad request, while a value that is no string is
// refused as a bad member. The reference points into `root` and lives no longer than it.
const std::string& text(const Json& root, const char* key)
{
    const Json& value = root.at(key);
    if (!value.is_string())
        refuseExchange(socialrefusals::badMember);
    return value.get_ref<const std::string&>();
}

std::string hexText(const Json& root, const char* key)
{
    const std::string& value = text(root, key);
    if (!platform::isLowercaseHex(value, 32))
        refuseExchange(socialrefusals::badMember);
    return value;
}

// Which side of the exchange `player` is: the proposer gives "left" and receives "right".
bool proposer(const Json& exchange, const std::string& player)
{
    return exchange["from"] == player;
}

bool holds(const Json& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// How far the exchange has come for `player`.
std::string stage(const Json& exchange, const std::string& player)
{
    const std::string& state = exchange["state"].get_ref<const std::string&>();
    // The order of these tests matters, because the state is shared while the stage is per player.
    // When both have delivered but only the proposer has collected, the state is still "accepted":
    // the proposer reads "collected" and the other player "delivered".
    if (state == "offered" || state == "cancelled")
        return state;
    if (state == "collected")
        return "complete";
    if (holds(exchange["collected"], player))
        return "collected";
    return exchange["delivered"].contains(player) ? "delivered" : "committed";
}

// Decodes the base64 text in which both party records and save images are kept. Null is no string
// and throws here, so callers sort out empty slots first.
QByteArray recordBytes(const Json& record)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(record.get<std::string>()));
}

pryltrade::PartyMon partyMon(const Json& record)
{
    const QByteArray bytes = recordBytes(record);
    return pryltrade::PartyMon(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
}

} // namespace

std::string FakeSocialExchange::speciesName(const pryltrade::PartyMon& mon, const std::string& romSHA1) const
{
    // As a trade names it, by the game's own table; moves and items, which the fake reads from no table, go
    // by their numbers, as does a species of a game whose cartridge the service holds no image of.
    return speciesText(ledger_.cartridgeNames(romSHA1), mon.species());
}

// The newest receipt names the cartridge the save belongs to. A player without a save makes at()
// throw, which handle answers as a bad request.
std::string FakeSocialExchange::romOf(const std::string& player) const
{
    return pryltrade::ServiceSaveCodec::decodeReceipt(state_.saves.at(player)["receipts"].back())
        .scope.romSHA1;
}

Json FakeSocialExchange::incoming(const Json& record, const std::string& romSHA1) const
{
    // Nothing moves to this side, as in a gift seen from the giver.
    if (record.is_null())
        return nullptr;
    const pryltrade::PartyMon mon = partyMon(record);
    return Json { { "nickname", "" }, { "species_name", speciesName(mon, romSHA1) },
        { "level", mon.level() } };
}

FakeSocialExchange::Answer FakeSocialExchange::handle(const std::string& body,
    const FakeServiceState::Device* caller, const std::optional<std::string>& session)
{
    if (!caller)
        return Answer::unauthorized();
    try {
        const Json root = platform::parseJsonOrThrow(body);
        // Keys in byte order, no blanks, "/" unescaped: exactly what the parsed body writes again.
        if (!root.is_object() || root.dump() != body
            || platform::jsonInteger<int>(root.value("v", Json())) != 1
            || !platform::isLowercaseHex(text(root, "nonce"), 32))
            return Answer::badRequest();
        if (text(root, "profile") != caller->player)
            return Answer::forbidden();
        const std::string& action = text(root, "action");
        const bool needsSession
            = std::find(sessionActions.begin(), sessionActions.end(), action) != sessionActions.end();
        // Comparing the two flags catches both a missing session and one sent with an action that
        // takes none.
        if (needsSession != session.has_value())
            return Answer::badRequest();
        // The session must be the one the caller's save holds now, so a client with an older
        // session can no longer list, propose or accept.
        if (session && state_.saves.at(caller->player)["session"] != *session)
            refuseExchange(socialrefusals::saveSessionClosed);
        // The action runs while the reply is being built, so a refusal thrown in it leaves no
        // partial reply. The nonce is echoed, and the object's sorted keys give the reply the same
        // byte form that is asked of requests.
        const Json reply { { "action", action }, { "nonce", root["nonce"] }, { "profile", caller->player },
            { "result", dispatch(root, caller->player) }, { "v", 1 } };
        return Answer::json(200, reply.dump());
    } catch (const ExchangeRefusal& refusal) {
        return Answer::json(409, Json { { "error", refusal.reason } }.dump(),
            { { "X-Quor-Social-Refusal", refusal.reason } });
    } catch (const std::exception&) {
        // Not JSON, a member missing or of the wrong form, or a player without a save.
        return Answer::badRequest();
    }
}

Json FakeSocialExchange::dispatch(const Json& root, const std::string& player)
{
    const std::string& action = text(root, "action");
    if (action == "inventory")
        return inventory(root, player);
    if (action == "propose")
        return propose(root, player);
    if (action == "work")
        return work(player);
    if (action == "accept")
        return accept(root, player);
    if (action == "cancel")
        return cancel(root, player);
    // Recovering only reads: a participant gets the exchange as it stands, whatever its state, for
    // instance after losing the reply to an earlier action.
    if (action == "recover")
        return summary(text(root, "exchange"), exchange(root, player), player);
    if (action == "deliver")
        return deliver(root, player);
    if (action == "collect")
        return collect(root, player);
    refuseExchange(socialrefusals::unknownAction);
}

// The array is indexed by slot and null marks an empty one. The result refers to the stored save,
// so code that means to change it has to copy it, as partyAfter does.
const Json& FakeSocialExchange::party(const std::string& player) const
{
    return state_.saves.at(player).at("party");
}

Json FakeSocialExchange::person(const std::string& player) const
{
    // A player without a character entry goes by the player id.
    const auto character = service_.characters.find(player);
    return Json { { "profile", player },
        { "name", character == service_.characters.end() ? player : character->second.username } };
}

// What `player` holds and may offer: each slot's Pokémon with the digest offers name it by, the game's
// cartridge and no items.
Json FakeSocialExchange::listing(const std::string& player) const
{
    Json pokemon = Json::array();
    const std::string rom = romOf(player);
    const Json& records = party(player);
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        // Empty slots are skipped but keep their number: a party of A, null, B is listed with
        // slots 0 and 2. Offers refer to these slot numbers, not to positions in the list.
        if (records[slot].is_null())
            continue;
        const QByteArray record = recordBytes(records[slot]);
        const pryltrade::PartyMon mon = partyMon(records[slot]);
        Json moves = Json::array();
        for (const std::int64_t move : mon.moves())
            moves.push_back("Move " + std::to_string(move));
        // The digest covers the decoded record, not its base64 text. propose compares it with what
        // an offer names, so both must come from this one computation.
        pokemon.push_back(Json { { "slot", slot },
            { "sha256",
                platform::sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(record.data()),
                    static_cast<std::size_t>(record.size()))) },
            { "name", speciesName(mon, rom) }, { "species", mon.species() }, { "level", mon.level() },
            { "shiny", shinyPokemon(mon) }, { "moves", moves },
            { "held_item", mon.heldItem() == 0 ? Json() : Json("Item " + std::to_string(mon.heldItem())) } });
    }
    Json owner = person(player);
    owner["rom"] = rom;
    owner["pokemon"] = pokemon;
    owner["items"] = Json::array();
    return owner;
}

Json FakeSocialExchange::moved(const Json& exchange, const char* side) const
{
    const Json& offered = exchange[side]["pokemon"];
    if (offered.is_null())
        return nullptr;
    // From acceptance on, the records taken then; before it, what the party holds now.
    if (exchange.contains("records"))
        return exchange["records"][side];
    // The proposer owns the "left" offer and the addressee the "right" one. The slot is looked up
    // in that owner's party, and at() throws if it lies outside.
    const std::string& owner
        = exchange[std::string(side) == "left" ? "from" : "to"].get_ref<const std::string&>();
    return party(owner).at(offered["slot"].get<std::size_t>());
}

Json FakeSocialExchange::summary(const std::string& id, const Json& exchange, const std::string& player) const
{
    const bool from = proposer(exchange, player);
    // The proposer receives what the "right" offer moves, the addressee what the "left" one does.
    Json participants = Json::array();
    // The proposer's entry always comes first, whoever asks. Only the stage, side, peer, receipt
    // and target depend on `player`.
    for (const char* given : { "right", "left" }) {
        const std::string& owner
            = exchange[std::string(given) == "right" ? "from" : "to"].get_ref<const std::string&>();
        // The record moves as it is: the receiving game reads its species by its own table.
        Json participant { { "incoming_items", Json::array() },
            { "incoming_pokemon", incoming(moved(exchange, given), romOf(owner)) } };
        // From acceptance on, the save each side starts from and the save it is handed.
        if (exchange.contains("bases")) {
            // Taken from the receipt stored at acceptance rather than the newest one, so the entry
            // stays the same after that side has delivered.
            const ServiceSaveReceipt base
                = pryltrade::ServiceSaveCodec::decodeReceipt(exchange["bases"][owner]);
            participant["rom"] = base.scope.romSHA1;
            participant["campaign"] = base.scope.campaignID;
            participant["revision"] = base.revision;
            participant["sha256"] = base.digest;
        }
        if (exchange.contains("targets") && exchange["targets"].contains(owner))
            participant["result_sha256"] = exchange["targets"][owner]["sha256"];
        participants.push_back(participant);
    }
    Json summary { { "exchange", id }, { "from", exchange["from"] }, { "to", exchange["to"] },
        { "left", exchange["left"] }, { "right", exchange["right"] }, { "state", exchange["state"] },
        { "plan_digest", exchange["plan_digest"] }, { "stage", stage(exchange, player) },
        { "side", from ? "left" : "right" },
        { "peer", person(exchange[from ? "to" : "from"].get<std::string>()) },
        { "review", Json { { "participants", participants } } } };
    // A player who has delivered gets the receipt to collect with. Before that, an accepted
    // exchange hands out the target image, if accept could make one for this player.
    if (exchange["delivered"].contains(player))
        summary["receipt"] = exchange["delivered"][player];
    else if (summary["stage"] == "committed" && exchange.contains("targets")
        && exchange["targets"].contains(player))
        summary["target"] = exchange["targets"][player]["image"];
    return summary;
}

Json FakeSocialExchange::inventory(const Json& root, const std::string& player)
{
    const std::string& peer = text(root, "peer");
    if (peer == player || !state_.saves.contains(peer))
        refuseExchange(socialrefusals::peerUnavailable);
    return Json { { "self", listing(player) }, { "peer", listing(peer) } };
}

Json FakeSocialExchange::propose(const Json& root, const std::string& player)
{
    const std::string operation = hexText(root, "operation");
    const std::string preparation = hexText(root, "preparation");
    // A repeated proposal finds its exchange by operation and proposer and makes no second one.
    // This has to come before the preparation is looked up, since the first request has already
    // consumed it.
    for (const auto& [id, exchange] : state_.exchanges) {
        if (exchange["operation"] == operation && exchange["from"] == player)
            return summary(id, exchange, player);
    }
    const std::string& peer = text(root, "peer");
    if (peer == player || !state_.saves.contains(peer))
        refuseExchange(socialrefusals::peerUnavailable);
    // Checks one side's offer against its owner's present party. A null Pokémon passes as giving
    // nothing; otherwise slot and digest must both match a listed entry, so an offer made from an
    // outdated listing is refused once that slot holds another record.
    const auto offered = [&](const char* side, const std::string& owner) {
        const Json& offer = root.at(side);
        if (!offer.at("items").empty())
            refuseExchange(socialrefusals::itemsUnavailable);
        const Json listed = listing(owner)["pokemon"];
        const Json& pokemon = offer.at("pokemon");
        if (pokemon.is_null())
            return offer;
        // The party is indexed by the slot: anything but an integer is a malformed offer.
        const auto slot = platform::getJsonInteger<std::size_t>(pokemon.at("slot"));
        if (std::none_of(listed.begin(), listed.end(), [&](const Json& entry) {
                return entry["slot"] == slot && entry["sha256"] == pokemon["sha256"];
            }))
            refuseExchange(socialrefusals::pokemonUnavailable);
        return offer;
    };
    const Json left = offered("left", player);
    const Json right = offered("right", peer);
    // Only the proposer has to give something. The right side may be null, which makes the
    // exchange a gift.
    if (left["pokemon"].is_null())
        refuseExchange(socialrefusals::emptyOffer);
    // The exchange uses the social preparation both players readied for it, and it serves nothing else.
    Json* prepared = readyPreparation(state_, preparation, player, peer,
        std::string(pryltrade::ServiceLedgerTradePreparation::socialPurpose));
    if (!prepared)
        refuseExchange(socialrefusals::preparationUnavailable);
    // The digest covers just these four members, before any changing state is added to the
    // exchange. accept compares it with the one the addressee sends, which ties the acceptance to
    // these players and offers.
    const Json plan { { "from", player }, { "to", peer }, { "left", left }, { "right", right } };
    Json exchange = plan;
    exchange["plan_digest"] = platform::sha256Hex(plan.dump());
    exchange["operation"] = operation;
    exchange["state"] = "offered";
    exchange["delivered"] = Json::object();
    exchange["collected"] = Json::array();
    const std::string id = exchangeID();
    // Consumed only after every check has passed, so a refused proposal leaves the preparation
    // ready for another try.
    consumePreparation(*prepared, id);
    state_.exchanges[id] = exchange;
    return summary(id, exchange, player);
}

Json& FakeSocialExchange::exchange(const Json& root, const std::string& player)
{
    auto found = state_.exchanges.find(hexText(root, "exchange"));
    // An outsider gets the same refusal as for an unknown id. The result refers to the stored
    // exchange, so what accept, cancel, deliver and collect write to it changes the shared state.
    if (found == state_.exchanges.end() || (found->second["from"] != player && found->second["to"] != player))
        refuseExchange(socialrefusals::unknownExchange);
    return found->second;
}

Json FakeSocialExchange::accept(const Json& root, const std::string& player)
{
    Json& found = exchange(root, player);
    // Only the addressee can accept, and only once. A repeat is refused, because the state is then
    // no longer "offered".
    if (proposer(found, player) || found["state"] != "offered")
        refuseExchange(socialrefusals::notAcceptable);
    if (found["plan_digest"] != text(root, "plan_digest"))
        refuseExchange(socialrefusals::planChanged);
    // The records move as they are now: a later change to either party does not reach the exchange.
    for (const char* side : { "left", "right" }) {
        const Json& offer = found[side];
        const std::string owner = std::string(side) == "left" ? found["from"] : found["to"];
        found["records"][side] = offer["pokemon"].is_null()
            ? Json()
            : party(owner).at(offer["pokemon"]["slot"].get<std::size_t>());
    }
    // This loop needs the records of both sides, because share reads them; it cannot be merged
    // with the loop above. It stores each side's newest receipt as the base that deliver later
    // insists on.
    for (const std::string& owner : { found["from"].get<std::string>(), found["to"].get<std::string>() }) {
        const Json& save = state_.saves.at(owner);
        found["bases"][owner] = save["receipts"].back();
        const std::string digest = found["bases"][owner]["digest"];
        const auto [given, received] = share(found, owner);
        // Without a stored image for the base digest there is nothing to build a target from. The
        // exchange is accepted all the same, and the summary then carries no target for this side.
        if (!save["images"].contains(digest))
            continue;
        // An empty array stands for receiving nothing, just as an empty slot value stands for
        // giving nothing.
        const std::optional<QByteArray> target = socialTarget(recordBytes(save["images"][digest]), given,
            received.is_null() ? QByteArray() : recordBytes(received));
        if (target)
            found["targets"][owner] = Json { { "image", target->toBase64().toStdString() },
                { "sha256",
                    platform::sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(target->data()),
                        static_cast<std::size_t>(target->size()))) } };
    }
    found["state"] = "accepted";
    return summary(text(root, "exchange"), found, player);
}

Json FakeSocialExchange::cancel(const Json& root, const std::string& player)
{
    Json& found = exchange(root, player);
    // Either participant may cancel, and cancelling again succeeds without effect. From acceptance
    // on it is refused, because one side may already have delivered.
    if (found["state"] != "offered" && found["state"] != "cancelled")
        refuseExchange(socialrefusals::notCancellable);
    found["state"] = "cancelled";
    return summary(text(root, "exchange"), found, player);
}

Json FakeSocialExchange::deliver(const Json& root, const std::string& player)
{
    Json& found = exchange(root, player);
    // A repeated delivery returns the stored receipt. This must come before the comparison with
    // the base below, which would refuse the repeat, since the first delivery has added a newer
    // receipt to the save.
    if (found["delivered"].contains(player))
        return summary(text(root, "exchange"), found, player);
    if (found["state"] != "accepted")
        refuseExchange(socialrefusals::notAccepted);
    // A decoding error yields an empty array, which the size test then refuses. Encoding the bytes
    // again also turns away other spellings of the same image, such as one without its padding, so
    // the text stored below is the standard form.
    const QByteArray image = QByteArray::fromBase64(
        QByteArray::fromStdString(text(root, "candidate")), QByteArray::AbortOnBase64DecodingErrors);
    if (static_cast<std::size_t>(image.size()) != pryltrade::ServiceSaveCodec::imageBytes
        || image.toBase64().toStdString() != text(root, "candidate"))
        refuseExchange(socialrefusals::badCandidate);
    Json& save = state_.saves.at(player);
    // The delivery follows the save the exchange was accepted on.
    if (save["receipts"].back() != found["bases"][player])
        refuseExchange(socialrefusals::saveChanged);
    // Worked out before anything is written, so a full party leaves the save and the exchange
    // untouched.
    const std::optional<Json> party = partyAfter(found, player);
    if (!party)
        refuseExchange(socialrefusals::partyFull);
    const ServiceSaveReceipt last = pryltrade::ServiceSaveCodec::decodeReceipt(found["bases"][player]);
    const std::string digest = platform::sha256Hex(std::span(
        reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::size_t>(image.size())));
    // The new receipt continues the base by one step and names the revision and digest it follows.
    // From revision 4 and counter 9 it gets revision 5 and counter 10, with revision 4 as its
    // predecessor.
    const ServiceSaveReceipt delivered { last.scope, last.revision + 1, digest, last.counter + 1,
        exchangeID(), pryltrade::ServiceSavePurpose::socialDelivery, std::nullopt, last.revision,
        last.digest };
    // Receipt, image and party change together: the newest receipt's digest must find its image,
    // and the party must match that save. The exchange keeps a copy of the receipt, which answers
    // repeats and is checked by collect.
    save["receipts"].push_back(pryltrade::ServiceLedgerTradeCodec::receiptJSON(delivered));
    save["images"][digest] = text(root, "candidate");
    save["party"] = *party;
    found["delivered"][player] = save["receipts"].back();
    return summary(text(root, "exchange"), found, player);
}

// The slot `player` gives from, if any, and the record it receives, null for none. The proposer
// gives "left" and receives the "right" record, the addressee the reverse. Call it only once
// accept has filled in the records, as they are read without a check.
std::pair<std::optional<std::size_t>, Json> FakeSocialExchange::share(
    const Json& exchange, const std::string& player) const
{
    const bool from = proposer(exchange, player);
    const Json& given = exchange[from ? "left" : "right"]["pokemon"];
    return { given.is_null() ? std::nullopt : std::optional(given["slot"].get<std::size_t>()),
        exchange["records"][from ? "right" : "left"] };
}

std::optional<Json> FakeSocialExchange::partyAfter(const Json& exchange, const std::string& player) const
{
    // As the game keeps its party: the received Pokémon takes the given one's slot; a Pokémon given for
    // nothing leaves, and those behind it move up; one received for nothing joins at the end.
    const auto [given, received] = share(exchange, player);
    Json records = party(player);
    if (given && !received.is_null()) {
        records[*given] = received;
        return records;
    }
    if (given) {
        // The null added at the end keeps the number of slots. Giving slot 0 of A, B, C, null
        // leaves B, C, null, null.
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*given));
        records.push_back(nullptr);
        return records;
    }
    // Reached when the player gives nothing. The first empty slot takes the record, so A, B, null,
    // null receiving C becomes A, B, C, null. No empty slot means no result, which deliver refuses
    // as a full party.
    const auto empty = std::find(records.begin(), records.end(), Json());
    if (empty == records.end())
        return std::nullopt;
    if (!received.is_null())
        *empty = received;
    return records;
}

Json FakeSocialExchange::collect(const Json& root, const std::string& player)
{
    Json& found = exchange(root, player);
    if (!found["delivered"].contains(player))
        refuseExchange(socialrefusals::notDelivered);
    // The client must name the transaction of its own delivery receipt, which shows that it has
    // received it.
    if (found["delivered"][player]["transaction"] != text(root, "receipt_operation"))
        refuseExchange(socialrefusals::receiptMismatch);
    // A player is entered once however often it collects, so a size of 2 means both sides have
    // collected and the exchange is complete.
    if (!holds(found["collected"], player))
        found["collected"].push_back(player);
    if (found["collected"].size() == 2)
        found["state"] = "collected";
    return summary(text(root, "exchange"), found, player);
}

Json FakeSocialExchange::work(const std::string& player) const
{
    Json exchanges = Json::array();
    // One summary for each id that open_ gives for the player, in that order and from that
    // player's side. The const view makes sure that listing the work changes no exchange.
    for (const std::string& id : open_.of(state_, player))
        exchanges.push_back(summary(id, std::as_const(state_.exchanges).at(id), player));
    return Json { { "exchanges", exchanges } };
}

} // namespace fakeservice
