/*
 * Answers the region ferry's JSON requests: a quote of where a character can sail, the journey
 * itself, and the outcome of an earlier journey. handle checks the session and turns thrown
 * refusals into HTTP answers, and dispatch finds the character and picks the action. Both quote
 * and travel build their answer through plan, which reads the last save and sorts what sails from
 * what stays. travel then writes the arriving save, hands it on through arrived_, and records the
 * journey, the items left behind and the character's new region. Those records let a repeated
 * request get its first answer, and state and restore carry them across runs.
 */
#include "tests/service/FakeRegionFerry.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "tests/service/FakePokemon.hpp"
#include "tests/service/FakeRandom.hpp"
#include "tests/service/FakeRegionHarbour.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeSharedDex.hpp"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using prylservices::ServiceGameRegion;

// The decoded save of a first visit must have exactly this length, 128 KiB.
constexpr std::size_t ferryFreshSaveBytes = 131072;

// Thrown from any depth below handle, which is where it becomes a status and an error body.
struct RegionFerryRefusal {
    int status;
    std::string code;
};

[[noreturn]] void refuseJourney(int status, const std::string& code)
{
    throw RegionFerryRefusal { status, code };
}

// A member that is present but null is returned like any other; only a missing one is refused.
// travel relies on this, since null is a meaningful value for destination_head and fresh. The
// reference points into the body, which has to outlive it.
const Json& memberOf(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end())
        refuseJourney(400, "bad_request");
    return *found;
}

std::string textOf(const Json& body, const char* key)
{
    const Json& value = memberOf(body, key);
    if (!value.is_string())
        refuseJourney(400, "bad_request");
    return value.get<std::string>();
}

// Serves the regions a request names as well as the one stored on a character, so an unknown name
// in either place ends in a 400.
ServiceGameRegion regionOf(const std::string& wire)
{
    const auto found = ServiceGameRegion::fromRawValue(wire);
    if (!found)
        refuseJourney(400, "bad_request");
    return *found;
}

std::string portOf(ServiceGameRegion of)
{
    switch (of.value()) {
    case ServiceGameRegion::Case::kanto:
    case ServiceGameRegion::Case::kantoRadical:
        return "Vermilion Harbor";
    case ServiceGameRegion::Case::johto:
    case ServiceGameRegion::Case::johtoRedux:
        return "Olivine Harbor";
    case ServiceGameRegion::Case::hoenn:
    case ServiceGameRegion::Case::hoennInclement:
        return "Slateport Harbor";
    }
    return "Harbor";
}

// travel compares this object for equality with the heads the client sends back, so a member added
// or removed here changes which quotes still count as current.
Json ferryHead(const Json& receipt)
{
    return Json { { "revision", receipt.at("revision") }, { "digest", receipt.at("digest") } };
}

Json ferryEnvelope(const std::string& action, Json result)
{
    return Json { { "schema", 1 }, { "action", action }, { "result", std::move(result) } };
}

// Why an item of `pocket` stays in the region it leaves.
std::string stayingReason(RegionPocket pocket, const std::string& destination)
{
    if (pocket == RegionPocket::keyItems)
        return "Key items stay in their region.";
    if (pocket == RegionPocket::machines)
        return "TMs and HMs stay in their region.";
    return destination + "'s game has no such item.";
}

// The wording has three cases: 0 gives the empty sentence, 1 the singular, and 2 or more name the
// count.
std::string pcSentence(std::size_t pokemon)
{
    if (pokemon == 0)
        return "Your PC holds no Pokémon.";
    if (pokemon == 1)
        return "Your PC's Pokémon travels with you.";
    return "Your PC's " + std::to_string(pokemon) + " Pokémon travel with you.";
}

// Whether the save `source` of the region `here` stands its character at the region's harbour.
bool atPortIn(ServiceGameRegion here, const QByteArray& source)
{
    // A region whose game has no readable layout counts as not being at the harbour.
    const auto game = RegionFerryGame::of(here.romSHA1());
    return game && standsAtHarbour(source, *game);
}

// The bytes are copied, so the result does not depend on the vector's lifetime.
QByteArray byteArrayOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

FakeRegionFerry::Answer FakeRegionFerry::handle(
    const std::string& body, const std::optional<std::string>& bearer)
{
    const auto session = bearer ? state_.sessions.find(*bearer) : state_.sessions.end();
    // A session ends in the very second of expiresAt: one that expires at 1000 is already refused
    // when the clock reads 1000.
    if (session == state_.sessions.end() || session->second.expiresAt <= QDateTime::currentSecsSinceEpoch())
        return { 401, R"({"error":"unauthorized"})" };
    try {
        const Json root = platform::parseJson(body);
        if (!root.is_object() || platform::jsonInteger<int>(memberOf(root, "schema")) != 1)
            refuseJourney(400, "bad_request");
        bool travelled = false;
        // The answer is built in full before the drop is considered, so a dropped journey has
        // still taken place and its effects are kept. The client learns of it by sending the same
        // request again or by asking for its status.
        Answer answer { 200, dispatch(root, session->second.account, travelled).dump() };
        // Only a journey that was made, or repeated from the record, uses up a drop; quotes,
        // status requests and refusals leave the count alone. With drops_ at 2, the next two
        // travel answers are marked as dropped and the third is not.
        if (travelled && drops_ > 0) {
            --drops_;
            answer.dropped = true;
        }
        return answer;
    } catch (const RegionFerryRefusal& refusal) {
        return { refusal.status, Json { { "error", refusal.code } }.dump() };
    }
}

Json FakeRegionFerry::dispatch(const Json& body, const std::string& account, bool& travelled)
{
    const auto found = state_.characters.find(textOf(body, "profile"));
    // Another account's character gets the same answer as one that does not exist.
    if (found == state_.characters.end() || found->second.owner != account)
        refuseJourney(404, "profile_not_found");
    auto& character = found->second;
    const std::string action = textOf(body, "action");
    if (action == "quote")
        return ferryEnvelope(action, quote(character));
    if (action == "travel")
        return ferryEnvelope(action, travel(character, body, travelled));
    if (action == "status")
        return ferryEnvelope(action, status(character, body));
    refuseJourney(400, "bad_request");
}

std::optional<Json> FakeRegionFerry::headOf(
    const FakeServiceState::Character& character, const std::string& region) const
{
    // Without a saveHead_ callback no region has a head, so quote and travel both refuse with
    // reach_region_ferry.
    return saveHead_ ? saveHead_(character.id, regionOf(region).romSHA1()) : std::nullopt;
}

std::string FakeRegionFerry::speciesName(const std::string& rom, std::int64_t species) const
{
    return speciesText(names_ ? (*names_)(rom) : std::nullopt, species);
}

std::string FakeRegionFerry::itemName(const std::string& rom, int item) const
{
    const auto items = names_ ? names_->items(rom) : std::nullopt;
    // The default iterator only fills the branch without names; the next line tests items first
    // and so never reads it.
    const auto found = items ? items->find(item) : std::map<int, std::string>::const_iterator {};
    return items && found != items->end() ? found->second : "Item No. " + std::to_string(item);
}

// Builds a row for each party member even after one is found that cannot sail, while refusal keeps
// the first reason met. A reason already set on entry is kept too.
Json FakeRegionFerry::partyRows(const RegionFerryHoldings& holdings, const RegionFerryGame& leaving,
    const RegionFerryGame& arriving, const std::string& there, std::optional<std::string>& refusal) const
{
    // A Pokémon sails only where the destination's game has its species; none of the party or the PC is left
    // behind.
    const auto lives = [&](const QByteArray& record) {
        // Both tests must pass: the destination has to be able to hold the Pokémon, and its record
        // has to convert. Testing the conversion here lets a quote show the refusal before a
        // journey is tried.
        return ferryCanHold(arriving.profile, leaving.profile, record)
            && regionRecord(record, arriving, leaving);
    };
    Json rows = Json::array();
    for (std::size_t slot = 0; slot < holdings.party.size(); ++slot) {
        const QByteArray& record = holdings.party[slot];
        const pryltrade::PartyMon mon(
            std::span(reinterpret_cast<const std::uint8_t*>(record.data()), std::size_t(record.size())),
            leaving.rom);
        const std::string species = speciesName(leaving.rom, mon.species());
        if (!refusal && !lives(record))
            refusal = species + " cannot live in " + there + "'s game, so your party cannot sail there.";
        // Slots are numbered from 1 in the answer. The species number stays the same on both
        // sides, and arrives_as differs only where the two games name it differently.
        rows.push_back(Json { { "slot", slot + 1 }, { "species", species },
            { "arrives_as", speciesName(arriving.rom, mon.species()) }, { "level", mon.level() },
            { "egg", mon.isEgg() }, { "shiny", shinyPokemon(mon) }, { "notes", Json::array() } });
    }
    // The PC is checked only when the party raised no objection, and its refusal names no species.
    if (!refusal && !std::ranges::all_of(holdings.boxes, lives))
        refusal = "A Pokémon in your PC cannot live in " + there + "'s game, so your PC cannot sail there.";
    return rows;
}

// Splits the bag into lines for the answer and, alongside, fills planned.carried and
// planned.staying with the items travel will act on.
Json FakeRegionFerry::bagLines(const RegionFerryHoldings& holdings, const RegionFerryGame& leaving,
    const RegionFerryGame& arriving, const std::string& there, const Items& waiting, Planned& planned) const
{
    Json lines { { "carried", Json::array() }, { "stay", Json::array() } };
    std::array<std::size_t, 5> filled {};
    // Items waiting in the destination take their slots first. In a pocket of 30 slots with 28
    // waiting, two more stacks can sail and a third stays behind. Each entry counts as one slot,
    // even when the same item is already there.
    for (const auto& item : waiting)
        ++filled[std::size_t(item.pocket)];
    for (const auto& item : holdings.bag) {
        const auto pocket = std::size_t(item.pocket);
        Json line { { "item", itemName(leaving.rom, item.id) }, { "quantity", item.quantity } };
        const bool supported
            = regionPocketTravels(item.pocket) && arriving.profile.mon.limits().wireItems.contains(item.id);
        if (supported && filled[pocket] < arriving.pockets[pocket].second) {
            ++filled[pocket];
            planned.carried.push_back(item);
            // The new name is given only where the destination calls the item something else.
            if (const auto named = itemName(arriving.rom, item.id); named != line["item"])
                line["arrives_as"] = named;
            lines["carried"].push_back(std::move(line));
        } else {
            // Only items of travelling pockets are recorded as staying, because regionArrival
            // rewrites those pockets on the way back and would lose them. Key items and machines
            // remain in the save itself, whose pockets are left untouched.
            if (regionPocketTravels(item.pocket))
                planned.staying.push_back(item);
            line["reason"] = supported ? "No room for it in the bag in " + there + "."
                                       : stayingReason(item.pocket, there);
            lines["stay"].push_back(std::move(line));
        }
    }
    return lines;
}

const FakeRegionFerry::Items& FakeRegionFerry::stayedIn(
    const FakeServiceState::Character& character, const std::string& region) const
{
    // Gives the reference something lasting to point at when nothing stayed. A reference into
    // stayed_ itself holds only until that entry is erased, so travel copies the list before it
    // changes the map.
    static const Items none;
    const auto regions = stayed_.find(character.id);
    if (regions == stayed_.end())
        return none;
    const auto found = regions->second.find(region);
    return found == regions->second.end() ? none : found->second;
}

// Changes nothing and reports an obstacle in planned.refusal instead of throwing, so quote can
// still list a destination that cannot be reached, with the reason beside it.
FakeRegionFerry::Planned FakeRegionFerry::plan(const FakeServiceState::Character& character,
    const QByteArray& source, const std::string& destination) const
{
    const ServiceGameRegion from = regionOf(character.region);
    const ServiceGameRegion to = regionOf(destination);
    Planned planned;
    Json pokemon = Json::array();
    Json items { { "carried", Json::array() }, { "stay", Json::array() } };
    std::int64_t money = 0;
    std::size_t boxes = 0;
    const auto leaving = RegionFerryGame::of(from.romSHA1());
    const auto arriving = RegionFerryGame::of(to.romSHA1());
    const auto holdings = leaving ? regionHoldings(source, *leaving) : std::nullopt;
    // When either game or the save cannot be read, the plan still has its full shape, with empty
    // lists, no money and no PC Pokémon.
    if (arriving && holdings) {
        pokemon = partyRows(*holdings, *leaving, *arriving, to.title(), planned.refusal);
        items
            = bagLines(*holdings, *leaving, *arriving, to.title(), stayedIn(character, destination), planned);
        money = holdings->money;
        boxes = holdings->boxes.size();
    } else {
        planned.refusal = "The ferry cannot carry your save into " + to.title() + "'s game.";
    }
    planned.plan = Json {
        { "source",
            { { "region", from.rawValue() }, { "display", from.title() }, { "port", portOf(from) } } },
        { "destination",
            { { "region", to.rawValue() }, { "display", to.title() }, { "port", portOf(to) },
                { "first_visit", !headOf(character, destination) }, { "lands_at", portOf(to) } } },
        { "pokemon", std::move(pokemon) }, { "items", std::move(items) }, { "money", money },
        { "pc", pcSentence(boxes) }, { "pokedex", "Your Pokédex is shared across regions." }
    };
    return planned;
}

Json FakeRegionFerry::quote(FakeServiceState::Character& character)
{
    const ServiceGameRegion here = regionOf(character.region);
    // The ferry carries what the character saved last: a character that never saved has nothing to sail.
    const auto head = headOf(character, character.region);
    // Both the head and the image are needed: the head identifies the save in the answer, and the
    // image is what gets read.
    const auto source = saveImage_ ? saveImage_(character.id, here.romSHA1()) : std::nullopt;
    if (!head || !source)
        refuseJourney(409, "reach_region_ferry");
    Json destinations = Json::array();
    // Each other region of the same family is listed, including those that cannot be reached;
    // can_travel tells them apart.
    for (const ServiceGameRegion there : regionFamily(here)) {
        if (there.value() == here.value())
            continue;
        const auto visited = headOf(character, there.rawValue());
        Planned planned = plan(character, *source, there.rawValue());
        // Only the plan is moved out here; planned.refusal is still read further down.
        Json destination { { "region", there.rawValue() }, { "display", there.title() },
            { "port", portOf(there) }, { "first_visit", !visited },
            { "can_travel", !character.nuzlocke && !planned.refusal }, { "plan", std::move(planned.plan) } };
        // The client returns this head as destination_head when it travels. On a first visit it is
        // absent here and travel expects null.
        if (visited)
            destination["head"] = ferryHead(*visited);
        // A nuzlocke run takes precedence over any reason found by the plan.
        if (character.nuzlocke)
            destination["refusal"] = "nuzlocke_run";
        else if (planned.refusal)
            destination["refusal"] = *planned.refusal;
        destinations.push_back(std::move(destination));
    }
    // Being away from the harbour does not stop a quote; at_port reports it, and travel is where
    // it becomes a refusal.
    Json quote { { "region", here.rawValue() }, { "display", here.title() }, { "port", portOf(here) },
        { "at_port", atPortIn(here, *source) }, { "source", ferryHead(*head) },
        { "destinations", std::move(destinations) } };
    if (character.nuzlocke)
        quote["blocked"] = "nuzlocke_run";
    return quote;
}

// Every refusal comes before the first change to the character or the ferry's records, so a
// refused journey can be tried again under the same operation.
Json FakeRegionFerry::travel(FakeServiceState::Character& character, const Json& body, bool& travelled)
{
    const std::string operation = textOf(body, "operation");
    if (!platform::isLowercaseHex(operation, 32))
        refuseJourney(400, "bad_request");
    // The parsed body is written out again for the comparison, and its object keys come out
    // sorted, so a repeat with other spacing or key order still matches.
    const std::string request = body.dump();
    // This comes before all checks of region and heads because a finished journey has already
    // changed them: a repeat would otherwise be refused with the answer that the character is
    // already there.
    if (const auto done = journeys_.find(operation); done != journeys_.end()) {
        // An operation belongs to one character and one body; using it for anything else is a
        // conflict, not a repeat.
        if (done->second.profile != character.id || done->second.request != request)
            refuseJourney(409, "operation_reused");
        travelled = true;
        return done->second.arrival;
    }
    const ServiceGameRegion here = regionOf(character.region);
    const ServiceGameRegion there = regionOf(textOf(body, "destination"));
    if (character.nuzlocke)
        refuseJourney(409, "region_ferry_refused: A nuzlocke run stays in the region where it began.");
    if (there.value() == here.value())
        refuseJourney(409, "region_ferry_refused: You are already in " + here.title() + ".");
    const auto& reachable = regionFamily(here);
    if (std::none_of(reachable.begin(), reachable.end(),
            [&](ServiceGameRegion other) { return other.value() == there.value(); }))
        refuseJourney(409,
            "region_ferry_refused: The ferry does not sail from " + here.title() + " to " + there.title()
                + ".");

    const auto head = headOf(character, character.region);
    const auto source = saveImage_ ? saveImage_(character.id, here.romSHA1()) : std::nullopt;
    if (!head || !source)
        refuseJourney(409, "reach_region_ferry");
    // The save must still be the one quoted. If the character saved since, its revision or digest
    // differs and the client has to ask for a new quote.
    if (memberOf(body, "source") != ferryHead(*head))
        refuseJourney(409, "save_changed_requote");
    // A character boards where its newest save left it at the harbour, not from a save made elsewhere.
    if (!atPortIn(here, *source))
        refuseJourney(409, "reach_region_ferry");
    const auto visited = headOf(character, there.rawValue());
    // The destination is held to its quoted state too: null while it has no save, otherwise the
    // exact head.
    if (memberOf(body, "destination_head") != (visited ? ferryHead(*visited) : Json(nullptr)))
        refuseJourney(409, "destination_changed_requote");
    const Json& fresh = memberOf(body, "fresh");
    const bool firstVisit = !visited;
    if (firstVisit && fresh.is_null())
        refuseJourney(409, "fresh_save_required");
    // A new save is taken only on a first visit, so a return cannot replace the save already kept
    // there.
    if (!firstVisit && !fresh.is_null())
        refuseJourney(400, "bad_request");
    std::optional<QByteArray> target;
    if (firstVisit) {
        const auto save
            = fresh.is_string() ? prylcore::base64Decoded(fresh.get<std::string>()) : std::nullopt;
        if (!save || save->size() != ferryFreshSaveBytes)
            refuseJourney(400, "bad_request");
        target = byteArrayOf(*save);
        // A new game that is no save of the destination's game is one the device could not prepare.
        const auto* layout = prylruntime::GameSaveProfile::matching(there.romSHA1());
        // The refusal thrown inside the try is not a SaveError, so it passes this handler and
        // reaches handle unchanged.
        try {
            if (!layout)
                refuseJourney(409, "fresh_save_required");
            layout->validate(*save);
        } catch (const prylruntime::SaveError&) {
            refuseJourney(409, "fresh_save_required");
        }
    } else {
        target = saveImage_ ? saveImage_(character.id, there.romSHA1()) : std::nullopt;
    }

    // The plan is worked out again from the current save, so what sails does not rest on anything
    // the client sent from its quote.
    Planned planned = plan(character, *source, there.rawValue());
    if (planned.refusal)
        refuseJourney(409, "region_ferry_refused: " + *planned.refusal);
    // A plan without a refusal has already found both games, which is why the two results are
    // dereferenced below without a test.
    const auto into = RegionFerryGame::of(there.romSHA1());
    const auto from = RegionFerryGame::of(here.romSHA1());
    // The destination's save holds what stayed there as the character last left it, and the carried
    // items beside them.
    Items bag = stayedIn(character, there.rawValue());
    // bagLines kept slots free for the items that had stayed, so both lists together fit the
    // destination's pockets.
    bag.insert(bag.end(), planned.carried.begin(), planned.carried.end());
    auto arrived = target ? regionArrival(*target, *source, *into, *from, bag) : std::nullopt;
    // It arrives with the Pokédex its games share, the one it leaves included.
    const auto shared = FakeSharedDex::ofFamily(there,
        [&](const std::string& rom) { return saveImage_ ? saveImage_(character.id, rom) : std::nullopt; });
    // Without a shared Pokédex the save keeps the one regionArrival left in it.
    if (arrived && shared)
        arrived = shared->into(there.romSHA1(), std::move(*arrived));
    if (!arrived)
        refuseJourney(
            409, "region_ferry_refused: The ferry cannot carry your save into " + there.title() + "'s game.");

    // The digest covers the final image, so it has to be taken after the Pokédex is written.
    const std::string digest = platform::sha256Hex(
        std::span(reinterpret_cast<const std::uint8_t*>(arrived->data()), std::size_t(arrived->size())));
    const Json scope { { "account", character.owner }, { "player", character.id }, { "rom", there.romSHA1() },
        { "campaign", firstVisit ? Json(randomHex(16)) : visited->at("campaign") },
        { "lineage",
            firstVisit ? Json(FakeSaveCustody::lineage(*arrived).value_or(randomHex(4)))
                       : visited->at("lineage") } };
    // A first visit starts from 0 and gives revision 1; a return to a save at revision 4 gives
    // revision 5.
    const std::int64_t base = firstVisit ? 0 : visited->at("revision").get<std::int64_t>();
    // A first visit enrols the destination's new campaign; a return continues the character's own.
    const Json receipt { { "scope", scope }, { "transaction", randomHex(16) },
        { "purpose", firstVisit ? "enrollment" : "ferry-arrival" }, { "trade", nullptr },
        { "digest", digest }, { "base_revision", base }, { "revision", base + 1 },
        { "counter", FakeSaveCustody::saveCounter(*arrived) },
        { "base_digest", firstVisit ? Json(nullptr) : visited->at("digest") } };
    // The save is handed over before the ferry's own records change, so an exception from the
    // callback leaves the region, the stayed items and the journeys as they were.
    if (arrived_)
        arrived_(receipt, *arrived);
    auto& stayed = stayed_[character.id];
    // What had stayed in the destination is now in the arriving bag, and keeping the entry would
    // add it again on the next visit. The region being left gets the items that could not come,
    // and empty entries are removed.
    stayed.erase(there.rawValue());
    if (planned.staying.empty())
        stayed.erase(here.rawValue());
    else
        stayed[here.rawValue()] = planned.staying;
    if (stayed.empty())
        stayed_.erase(character.id);
    character.region = there.rawValue();
    // The count starts at 0 and the reported revision is one higher, so the first journey reports
    // 2 and the second 3.
    const std::int64_t regionRevision = ++regionRevisions_[character.id] + 1;
    Json arrival { { "state", "arrived" }, { "operation", operation }, { "region", there.rawValue() },
        { "region_revision", regionRevision }, { "first_visit", firstVisit },
        { "receipt",
            { { "rom", there.romSHA1() }, { "campaign", scope["campaign"] }, { "revision", base + 1 },
                { "digest", digest } } },
        { "plan", std::move(planned.plan) } };
    // The arrival is kept as answered, so repeats and status requests return it even after the
    // character has sailed on.
    journeys_[operation] = Journey { character.id, request, arrival };
    travelled = true;
    return arrival;
}

Json FakeRegionFerry::status(const FakeServiceState::Character& character, const Json& body) const
{
    const auto found = journeys_.find(textOf(body, "operation"));
    // A journey of another character is answered like an unknown operation.
    if (found == journeys_.end() || found->second.profile != character.id)
        refuseJourney(404, "operation_not_found");
    return found->second.arrival;
}

// Holds only the records journeys leave behind; the remaining drops are not part of it.
Json FakeRegionFerry::state() const
{
    Json journeys = Json::object();
    for (const auto& [operation, journey] : journeys_)
        journeys[operation] = Json { { "profile", journey.profile }, { "request", journey.request },
            { "arrival", journey.arrival } };
    // Entries are created as items are added, each as pocket, id and quantity in that order, which
    // restore reads by position.
    Json stayed = Json::object();
    for (const auto& [character, regions] : stayed_)
        for (const auto& [region, items] : regions)
            for (const auto& item : items)
                stayed[character][region].push_back(
                    Json::array({ int(item.pocket), item.id, item.quantity }));
    return Json { { "region_revisions", regionRevisions_ }, { "journeys", std::move(journeys) },
        { "stayed", std::move(stayed) } };
}

void FakeRegionFerry::restore(const Json& state)
{
    // The records here are replaced, not merged. The region_revisions and journeys members are
    // required, while stayed may be missing.
    regionRevisions_ = state.at("region_revisions").get<std::map<std::string, std::int64_t>>();
    journeys_.clear();
    for (const auto& [operation, journey] : state.at("journeys").items())
        journeys_[operation] = Journey { journey.at("profile").get<std::string>(),
            journey.at("request").get<std::string>(), journey.at("arrival") };
    // A document kept before any item was recorded as staying holds none.
    stayed_.clear();
    const Json stayed = state.value("stayed", Json::object());
    for (const auto& [character, regions] : stayed.items())
        for (const auto& [region, items] : regions.items())
            for (const auto& item : items) {
                const int pocket = item.at(0).get<int>();
                // A pocket number such as 1 for key items, or one beyond the last pocket, is
                // rejected, because regionArrival writes only travelling pockets and such an item
                // would silently vanish.
                if (pocket < 0 || !regionPocketTravels(RegionPocket(pocket)))
                    throw std::runtime_error("An item stays in no pocket the ferry carries.");
                stayed_[character][region].push_back(
                    { RegionPocket(pocket), item.at(1).get<int>(), item.at(2).get<int>() });
            }
}

} // namespace fakeservice
