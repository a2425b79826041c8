#include "tests/service/FakeRegionFerry.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QDateTime>

#include <algorithm>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using prylservices::ServiceGameRegion;

constexpr std::size_t ferryFreshSaveBytes = 131072;

struct RegionFerryRefusal {
    int status;
    std::string code;
};

[[noreturn]] void refuseJourney(int status, const std::string& code)
{
    throw RegionFerryRefusal { status, code };
}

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

ServiceGameRegion regionOf(const std::string& wire)
{
    const auto found = ServiceGameRegion::fromRawValue(wire);
    if (!found)
        refuseJourney(400, "bad_request");
    return *found;
}

// Originals and replacements are two worlds of their own.
const std::vector<ServiceGameRegion>& familyOf(ServiceGameRegion of)
{
    const auto& standard = ServiceGameRegion::standard();
    const bool inStandard = std::any_of(standard.begin(), standard.end(),
        [&](ServiceGameRegion other) { return other.value() == of.value(); });
    return inStandard ? standard : ServiceGameRegion::replacements();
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

Json ferryHead(std::int64_t revision, const std::string& digest)
{
    return Json { { "revision", revision }, { "digest", digest } };
}

Json ferryEnvelope(const std::string& action, Json result)
{
    return Json { { "schema", 1 }, { "action", action }, { "result", std::move(result) } };
}

} // namespace

FakeRegionFerry::Answer FakeRegionFerry::handle(
    const std::string& body, const std::optional<std::string>& bearer)
{
    const auto session = bearer ? state_.sessions.find(*bearer) : state_.sessions.end();
    if (session == state_.sessions.end() || session->second.expiresAt <= QDateTime::currentSecsSinceEpoch())
        return { 401, R"({"error":"unauthorized"})" };
    try {
        const Json root = platform::parseJson(body);
        if (!root.is_object() || platform::jsonInteger<int>(memberOf(root, "schema")) != 1)
            refuseJourney(400, "bad_request");
        bool travelled = false;
        Answer answer { 200, dispatch(root, session->second.account, travelled).dump() };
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

FakeRegionFerry::Head& FakeRegionFerry::currentHead(const FakeServiceState::Character& character)
{
    auto& heads = heads_[character.id];
    const auto found = heads.find(character.region);
    if (found != heads.end())
        return found->second;
    return heads[character.region] = Head { 1, platform::sha256Hex(character.id + "\n" + character.region) };
}

Json FakeRegionFerry::plan(const FakeServiceState::Character& character, const std::string& destination) const
{
    const ServiceGameRegion from = regionOf(character.region);
    const ServiceGameRegion to = regionOf(destination);
    const auto& visited
        = heads_.contains(character.id) ? heads_.at(character.id) : std::map<std::string, Head> {};
    return Json {
        { "source",
            { { "region", from.rawValue() }, { "display", from.title() }, { "port", portOf(from) } } },
        { "destination",
            { { "region", to.rawValue() }, { "display", to.title() }, { "port", portOf(to) },
                { "first_visit", !visited.contains(destination) }, { "lands_at", portOf(to) } } },
        { "pokemon", Json::array() },
        { "items", { { "carried", Json::array() }, { "stay", Json::array() } } }, { "money", 0 },
        { "pc", "Your PC boxes stay in " + from.title() + "." },
        { "pokedex", "Your Pokédex travels with you." }
    };
}

Json FakeRegionFerry::quote(FakeServiceState::Character& character)
{
    const ServiceGameRegion here = regionOf(character.region);
    const Head source = currentHead(character);
    Json destinations = Json::array();
    for (const ServiceGameRegion there : familyOf(here)) {
        if (there.value() == here.value())
            continue;
        const auto& heads = heads_[character.id];
        const auto visited = heads.find(there.rawValue());
        Json destination { { "region", there.rawValue() }, { "display", there.title() },
            { "port", portOf(there) }, { "first_visit", visited == heads.end() },
            { "can_travel", !character.nuzlocke }, { "plan", plan(character, there.rawValue()) } };
        if (visited != heads.end())
            destination["head"] = ferryHead(visited->second.revision, visited->second.digest);
        if (character.nuzlocke)
            destination["refusal"] = "nuzlocke_run";
        destinations.push_back(std::move(destination));
    }
    Json quote { { "region", here.rawValue() }, { "display", here.title() }, { "port", portOf(here) },
        { "at_port", true }, { "source", ferryHead(source.revision, source.digest) },
        { "destinations", std::move(destinations) } };
    if (character.nuzlocke)
        quote["blocked"] = "nuzlocke_run";
    return quote;
}

Json FakeRegionFerry::travel(FakeServiceState::Character& character, const Json& body, bool& travelled)
{
    const std::string operation = textOf(body, "operation");
    if (!platform::isLowercaseHex(operation, 32))
        refuseJourney(400, "bad_request");
    const std::string request = body.dump();
    if (const auto done = journeys_.find(operation); done != journeys_.end()) {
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
    const auto& reachable = familyOf(here);
    if (std::none_of(reachable.begin(), reachable.end(),
            [&](ServiceGameRegion other) { return other.value() == there.value(); }))
        refuseJourney(409,
            "region_ferry_refused: The ferry does not sail from " + here.title() + " to " + there.title()
                + ".");

    const Json& source = memberOf(body, "source");
    Head& current = currentHead(character);
    if (source != ferryHead(current.revision, current.digest))
        refuseJourney(409, "save_changed_requote");
    auto& heads = heads_[character.id];
    const auto visited = heads.find(there.rawValue());
    const Json& destinationHead = memberOf(body, "destination_head");
    const Json expectedHead = visited == heads.end()
        ? Json(nullptr)
        : ferryHead(visited->second.revision, visited->second.digest);
    if (destinationHead != expectedHead)
        refuseJourney(409, "destination_changed_requote");
    const Json& fresh = memberOf(body, "fresh");
    const bool firstVisit = visited == heads.end();
    if (firstVisit && fresh.is_null())
        refuseJourney(409, "fresh_save_required");
    if (!firstVisit && !fresh.is_null())
        refuseJourney(400, "bad_request");

    Json movedPlan = plan(character, there.rawValue());
    Head arrived;
    if (firstVisit) {
        const auto save
            = fresh.is_string() ? prylcore::base64Decoded(fresh.get<std::string>()) : std::nullopt;
        if (!save || save->size() != ferryFreshSaveBytes)
            refuseJourney(400, "bad_request");
        arrived = Head { 1, platform::sha256Hex(*save) };
    } else {
        arrived = Head { visited->second.revision + 1,
            platform::sha256Hex(visited->second.digest + "\n" + operation) };
    }
    current = Head { current.revision + 1, platform::sha256Hex(current.digest + "\n" + operation) };
    heads[there.rawValue()] = arrived;
    character.region = there.rawValue();
    const std::int64_t regionRevision = ++regionRevisions_[character.id] + 1;
    Json arrival { { "state", "arrived" }, { "operation", operation }, { "region", there.rawValue() },
        { "region_revision", regionRevision }, { "first_visit", firstVisit },
        { "receipt",
            { { "rom", there.romSHA1() }, { "campaign", "campaign-" + there.rawValue() },
                { "revision", arrived.revision }, { "digest", arrived.digest } } },
        { "plan", std::move(movedPlan) } };
    journeys_[operation] = Journey { character.id, request, arrival };
    travelled = true;
    return arrival;
}

Json FakeRegionFerry::status(const FakeServiceState::Character& character, const Json& body) const
{
    const auto found = journeys_.find(textOf(body, "operation"));
    if (found == journeys_.end() || found->second.profile != character.id)
        refuseJourney(404, "operation_not_found");
    return found->second.arrival;
}

std::optional<std::pair<std::int64_t, std::string>> FakeRegionFerry::head(
    const std::string& profile, const std::string& region) const
{
    const auto character = heads_.find(profile);
    if (character == heads_.end())
        return std::nullopt;
    const auto found = character->second.find(region);
    if (found == character->second.end())
        return std::nullopt;
    return std::pair(found->second.revision, found->second.digest);
}

Json FakeRegionFerry::state() const
{
    Json heads = Json::object();
    for (const auto& [profile, regions] : heads_) {
        for (const auto& [region, head] : regions)
            heads[profile][region] = ferryHead(head.revision, head.digest);
    }
    Json journeys = Json::object();
    for (const auto& [operation, journey] : journeys_)
        journeys[operation] = Json { { "profile", journey.profile }, { "request", journey.request },
            { "arrival", journey.arrival } };
    return Json { { "heads", std::move(heads) }, { "region_revisions", regionRevisions_ },
        { "journeys", std::move(journeys) } };
}

void FakeRegionFerry::restore(const Json& state)
{
    heads_.clear();
    for (const auto& [profile, regions] : state.at("heads").items()) {
        for (const auto& [region, head] : regions.items())
            heads_[profile][region]
                = Head { head.at("revision").get<std::int64_t>(), head.at("digest").get<std::string>() };
    }
    regionRevisions_ = state.at("region_revisions").get<std::map<std::string, std::int64_t>>();
    journeys_.clear();
    for (const auto& [operation, journey] : state.at("journeys").items())
        journeys_[operation] = Journey { journey.at("profile").get<std::string>(),
            journey.at("request").get<std::string>(), journey.at("arrival") };
}

} // namespace fakeservice
