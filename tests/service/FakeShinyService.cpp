/*
 * Checks and answers two kinds of request, shiny reports and a paged leaderboard, from two maps
 * held in memory. handle has devices_ serve the request and passes the device and body it is given
 * to answer, which picks report or leaderboard by the action. report writes both maps, the
 * players' captures and the stored body and receipt of each operation; leaderboard only reads the
 * captures. state and restore carry the maps out to JSON and back, so the two must agree on its
 * layout.
 */
#include "tests/service/FakeShinyService.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"

#include <algorithm>
#include <vector>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// Equal sizes and every key of the body known together mean exactly the named keys, since an
// object holds each key once. Later at() calls on those keys therefore find them.
void requireKeys(const Json& body, const std::set<std::string>& names)
{
    if (body.size() != names.size())
        refuseDevice(400, "bad_request");
    for (const auto& [key, value] : body.items()) {
        if (!names.contains(key))
            refuseDevice(400, "bad_request");
    }
}

// Both bounds are inclusive. The dereference at the end relies on refuseDevice not returning.
std::int64_t integer(const Json& body, const char* key, std::int64_t low, std::int64_t high)
{
    const auto number = platform::jsonInteger<std::int64_t>(body.at(key));
    if (!number || *number < low || *number > high)
        refuseDevice(400, "bad_request");
    return *number;
}

std::string hex(const Json& body, const char* key, std::size_t length)
{
    const Json& value = body.at(key);
    if (!value.is_string() || !platform::isLowercaseHex(value.get<std::string>(), length))
        refuseDevice(400, "bad_request");
    return value.get<std::string>();
}

} // namespace

nlohmann::json FakeShinyService::state() const
{
    Json hunters = Json::object();
    for (const auto& [player, hunter] : hunters_) {
        Json captures = Json::array();
        // A capture is written as an array of three in this order, and restore reads it back by
        // position.
        for (const auto& [rom, personality, trainer] : hunter.captures)
            captures.push_back({ rom, personality, trainer });
        hunters[player] = { { "username", hunter.username }, { "captures", captures } };
    }
    Json reports = Json::object();
    for (const auto& [operation, reported] : reports_)
        reports[operation] = { { "body", reported.body }, { "receipt", reported.receipt } };
    return { { "hunters", hunters }, { "reports", reports } };
}

void FakeShinyService::restore(const nlohmann::json& state)
{
    hunters_.clear();
    reports_.clear();
    for (const auto& [player, hunter] : state.at("hunters").items()) {
        // Creates the entry even when the captures are empty, as for a player who has reported
        // encounters only.
        Hunter& restored = hunters_[player];
        restored.username = hunter.at("username");
        for (const Json& capture : hunter.at("captures"))
            restored.captures.insert(Capture { capture.at(0).get<std::string>(),
                capture.at(1).get<std::int64_t>(), capture.at(2).get<std::int64_t>() });
    }
    for (const auto& [operation, reported] : state.at("reports").items())
        reports_[operation] = Reported { reported.at("body"), reported.at("receipt") };
}

FakeReply FakeShinyService::handle(const QHttpServerRequest& request)
{
    return devices_.serve(
        request, [this](const FakeDevice& device, const Json& body) { return answer(device, body); });
}

FakeShinyService::Json FakeShinyService::answer(const FakeDevice& device, const Json& body)
{
    if (platform::jsonInteger<int>(body.value("v", Json())) != 1)
        refuseDevice(400, "bad_request");
    // A missing action becomes null, matches neither name and ends in the refusal below.
    const Json action = body.value("action", Json());
    if (action == "report")
        return report(device, body);
    if (action == "leaderboard")
        return leaderboard(body);
    refuseDevice(400, "bad_request");
}

FakeShinyService::Json FakeShinyService::report(const FakeDevice& device, const Json& body)
{
    const bool caught = body.value("phase", Json()) == "caught";
    if (!caught && body.value("phase", Json()) != "encounter")
        refuseDevice(400, "bad_request");
    std::set<std::string> keys { "v", "action", "operation", "rom", "lineage", "generation", "personality",
        "ot_id", "species", "phase" };
    // A caught report must carry these two keys, and an encounter report must not, as requireKeys
    // allows no extras.
    if (caught)
        keys.insert({ "outcome", "save_operation" });
    requireKeys(body, keys);
    const std::string operation = hex(body, "operation", 32);
    const std::string rom = hex(body, "rom", 40);
    hex(body, "lineage", 8);
    // The upper bound is 9007199254740991, the end of the range in which a double holds every
    // integer exactly.
    integer(body, "generation", 1, (std::int64_t(1) << 53) - 1);
    integer(body, "species", 1, 386);
    const Capture capture { rom, integer(body, "personality", 0, 0xffffffff),
        integer(body, "ot_id", 0, 0xffffffff) };
    // The calls themselves do the checking: integer refuses any outcome but 7, and hex anything
    // but 32 lowercase digits.
    if (caught && (integer(body, "outcome", 7, 7) != 7 || hex(body, "save_operation", 32).empty()))
        refuseDevice(400, "bad_request");

    // A repeat with the same body gets the stored receipt, with the count as it was then, and
    // touches no hunter. The same operation with another body is a conflict.
    if (const auto found = reports_.find(operation); found != reports_.end()) {
        if (found->second.body != body)
            refuseDevice(409, "operation_reused");
        return found->second.receipt;
    }
    Hunter& hunter = hunters_[device.player];
    hunter.username = device.username;
    // An encounter stops at the first operand and inserts nothing. The same capture caught under a
    // new operation leaves the set as it is: the first report gives counted true and count 1, the
    // second counted false and count 1.
    const bool counted = caught && hunter.captures.insert(capture).second;
    Json receipt { { "v", 1 }, { "state", "shiny_report" }, { "operation", operation },
        { "counted", counted }, { "count", hunter.captures.size() } };
    reports_[operation] = Reported { body, receipt };
    return receipt;
}

FakeShinyService::Json FakeShinyService::leaderboard(const Json& body) const
{
    requireKeys(body, { "v", "action", "limit", "after" });
    const std::int64_t limit = integer(body, "limit", 1, 100);
    const std::int64_t after = integer(body, "after", 0, std::numeric_limits<std::int64_t>::max());
    std::vector<std::pair<std::string, const Hunter*>> ranked;
    for (const auto& [player, hunter] : hunters_) {
        if (!hunter.captures.empty())
            ranked.emplace_back(player, &hunter);
    }
    // The map yields players in id order and the stable sort keeps that order among equal counts,
    // so successive pages agree while the counts stand still.
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const auto& a, const auto& b) { return a.second->captures.size() > b.second->captures.size(); });
    Json players = Json::array();
    for (std::size_t index = after; index < ranked.size() && players.size() < static_cast<std::size_t>(limit);
         ++index)
        players.push_back({ { "profile", ranked[index].first }, { "name", ranked[index].second->username },
            { "count", ranked[index].second->captures.size() } });
    // "next" is the "after" of the following page. With 5 ranked players and limit 2, the pages
    // start at 0, 2 and 4; the last holds one player, so end is 5 and next is null.
    const std::size_t end = after + players.size();
    return Json { { "v", 1 }, { "state", "shiny_leaderboard" }, { "players", players },
        { "next", end < ranked.size() ? Json(end) : Json(nullptr) } };
}

} // namespace fakeservice
