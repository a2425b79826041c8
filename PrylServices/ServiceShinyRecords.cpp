/*
 * Builds and checks the JSON exchanged for shiny reports and leaderboard pages, and converts
 * reports to and from a separate stored form. Encoding validates the request before any bytes are
 * produced, and decoding uses the action that was sent to choose how the reply is read and what it
 * must match. The stored form uses other keys than the request ("originalTrainer" against "ot_id",
 * "caught" against "phase"), so the two are not interchangeable.
 */
#include "PrylServices/ServiceShinyRecords.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <algorithm>
#include <set>

namespace prylservices {
namespace {

using pryltrade::ServiceSaveError;

// An exclusive bound: the highest generation a report may carry is 2^53 - 1, or 9007199254740991.
constexpr std::uint64_t largestGeneration = std::uint64_t(1) << 53;
constexpr int battleOutcomeCaught = 7;

void requireShinyRequest(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidRequest);
}

void requireShinyReply(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
}

// A missing key throws the JSON library's own error from at(); the invalidResponse error is only
// handed on for the integer conversion.
template <typename Integer> Integer replyInteger(const nlohmann::json& reply, const char* key)
{
    return platform::jsonInteger<Integer>(
        reply.at(key), ServiceSaveError(ServiceSaveError::Case::invalidResponse));
}

bool isRegionROM(const std::string& rom)
{
    const auto& regions = ServiceGameRegion::allCases();
    return std::any_of(regions.begin(), regions.end(),
        [&](const ServiceGameRegion& region) { return region.romSHA1() == rom; });
}

nlohmann::json reportBody(const ServiceShinyReport& report)
{
    // The caught flag and the save operation must agree: a catch without one is refused, and so is
    // an encounter that carries one. This check has to stay ahead of the dereference of
    // saveOperation below.
    requireShinyRequest(platform::isLowercaseHex(report.operation, 32) && isRegionROM(report.rom)
        && platform::isLowercaseHex(report.lineage, 8) && report.generation >= 1
        && report.generation < largestGeneration && report.species >= 1 && report.species <= 386
        && report.caught == report.saveOperation.has_value()
        && (!report.saveOperation || platform::isLowercaseHex(*report.saveOperation, 32)));
    nlohmann::json body { { "action", "report" }, { "operation", report.operation }, { "rom", report.rom },
        { "lineage", report.lineage }, { "generation", report.generation },
        { "personality", report.personality }, { "ot_id", report.originalTrainer },
        { "species", report.species }, { "phase", report.caught ? "caught" : "encounter" } };
    if (report.caught) {
        body["outcome"] = battleOutcomeCaught;
        body["save_operation"] = *report.saveOperation;
    }
    return body;
}

ServiceShinyReceipt receipt(const nlohmann::json& reply, const ServiceShinyReport& report)
{
    ServiceShinyReceipt receipt { replyInteger<int>(reply, "v"), reply.at("state").get<std::string>(),
        reply.at("operation").get<std::string>(), reply.at("counted").get<bool>(),
        replyInteger<std::int64_t>(reply, "count") };
    // The reply must echo the operation of the report, so a receipt for another report is
    // rejected. The counted flag is passed on either way.
    requireShinyReply(receipt.v == 1 && receipt.state == "shiny_report"
        && receipt.operation == report.operation && receipt.count >= 0);
    return receipt;
}

ServiceShinyLeaderboard page(const nlohmann::json& reply, int limit)
{
    ServiceShinyLeaderboard page { replyInteger<int>(reply, "v"), reply.at("state").get<std::string>(), {},
        std::nullopt };
    for (const nlohmann::json& player : reply.at("players"))
        page.players.push_back({ player.at("profile").get<std::string>(),
            player.at("name").get<std::string>(), replyInteger<std::int64_t>(player, "count") });
    // A missing "next" and an explicit null both mean that there is no further cursor.
    if (const auto next = reply.find("next"); next != reply.end() && !next->is_null())
        page.next = replyInteger<std::int64_t>(reply, "next");
    requireShinyReply(page.v == 1 && page.state == "shiny_leaderboard"
        && page.players.size() <= static_cast<std::size_t>(limit) && (!page.next || *page.next >= 0));
    // insert() reports false for a profile already seen, so one repeated profile rejects the whole
    // page. Names may repeat.
    std::set<std::string> seen;
    for (const ServiceShinyRank& rank : page.players)
        requireShinyReply(seen.insert(rank.profile).second
            && prylnetwork::ProfileWire::identifier(rank.profile) && prylnetwork::ProfileWire::name(rank.name)
            && rank.count >= 0);
    return page;
}

} // namespace

nlohmann::json ServiceShinyReport::toJson() const
{
    nlohmann::json json { { "operation", operation }, { "rom", rom }, { "lineage", lineage },
        { "generation", generation }, { "personality", personality }, { "originalTrainer", originalTrainer },
        { "species", species }, { "caught", caught } };
    // The key is left out when there is no save operation, and fromJson reads its absence back as
    // an empty optional. A stored null would throw there instead.
    if (saveOperation)
        json["saveOperation"] = *saveOperation;
    return json;
}

ServiceShinyReport ServiceShinyReport::fromJson(const nlohmann::json& json)
{
    std::optional<std::string> saveOperation;
    if (const auto found = json.find("saveOperation"); found != json.end())
        saveOperation = found->get<std::string>();
    return { json.at("operation").get<std::string>(), json.at("rom").get<std::string>(),
        json.at("lineage").get<std::string>(), platform::getJsonInteger<std::uint64_t>(json.at("generation")),
        platform::getJsonInteger<std::uint32_t>(json.at("personality")),
        platform::getJsonInteger<std::uint32_t>(json.at("originalTrainer")),
        platform::getJsonInteger<int>(json.at("species")), json.at("caught").get<bool>(),
        std::move(saveOperation) };
}

std::vector<std::uint8_t> ServiceShinyCodec::encode(
    const ServiceShinyAction& action, const std::string& player)
{
    // The player id is checked here but is not written into the body.
    requireShinyRequest(prylnetwork::ProfileWire::identifier(player));
    nlohmann::json body;
    if (const auto* report = std::get_if<ServiceShinyAction::Report>(&action.value)) {
        body = reportBody(report->report);
    } else {
        const auto& leaderboard = std::get<ServiceShinyAction::Leaderboard>(action.value);
        requireShinyRequest(leaderboard.limit >= 1 && leaderboard.limit <= 100
            && (!leaderboard.after || *leaderboard.after >= 0));
        // A request without a cursor is sent as "after" 0, so it encodes to the same bytes as one
        // whose cursor is 0.
        body = { { "action", "leaderboard" }, { "limit", leaderboard.limit },
            { "after", leaderboard.after.value_or(0) } };
    }
    // Added after the branches so that both kinds of request carry the version.
    body["v"] = 1;
    const std::string text = platform::canonicalJson(body);
    return { text.begin(), text.end() };
}

ServiceShinyReply ServiceShinyCodec::decode(
    std::span<const std::uint8_t> body, const ServiceShinyAction& action, const std::string&, std::uint64_t)
{
    const nlohmann::json reply = platform::parseJsonOrThrow(body);
    // The kind of reply is decided by the action, not by the reply's "state". A leaderboard page
    // that arrives for a report therefore fails in receipt() and is not returned as a page.
    if (const auto* report = std::get_if<ServiceShinyAction::Report>(&action.value))
        return receipt(reply, report->report);
    return page(reply, std::get<ServiceShinyAction::Leaderboard>(action.value).limit);
}

} // namespace prylservices
