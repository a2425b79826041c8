/*
 * Derives what an exchange record means for this player from its "stage", "side" and "review"
 * members. The stage questions share stageAmong and differ only in their list, and nextExchange
 * asks two of them of a whole listing. SocialJSON gives null for what is missing, so an incomplete
 * record leads to a fallback answer, not an exception.
 */
#include "PrylServices/social/SocialExchangeRecord.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace prylservices::social {
namespace {

constexpr std::array<std::string_view, 3> deliveryStages { "staged", "committed", "delivered" };
constexpr std::array<std::string_view, 2> settledStages { "collected", "complete" };
constexpr std::array<std::string_view, 4> endedStages { "collected", "complete", "cancelled", "expired" };

bool stageAmong(const SocialJSON& record, std::span<const std::string_view> stages)
{
    const std::optional<std::string> stage = record["stage"].string();
    return stage && std::ranges::find(stages, *stage) != stages.end();
}

} // namespace

std::optional<std::vector<std::string>> exchangeLines(const SocialJSON& record, bool own)
{
    const SocialJSON participants = record["review"]["participants"];
    if (participants.kind() != SocialJSON::Kind::array || participants.array().size() != 2)
        return std::nullopt;
    // Each participant is described by what it receives: this player gives what the other one receives.
    const std::size_t mine = record["side"].string() == "right" ? 1 : 0;
    // For side "right" mine is 1, so own reads participant 0, whose incoming goods this player
    // gives. Any other side, even a missing one, counts as left.
    const SocialJSON participant = participants.array()[own ? 1 - mine : mine];
    std::vector<std::string> lines;
    const SocialJSON pokemon = participant["incoming_pokemon"];
    if (pokemon.kind() != SocialJSON::Kind::null) {
        // An empty nickname counts as none, and a missing level shows as 0.
        std::string name = pokemon["nickname"].string().value_or("");
        if (name.empty())
            name = pokemon["species_name"].string().value_or("Pokémon");
        lines.push_back(name + " · Lv. " + std::to_string(pokemon["level"].integer().value_or(0)));
    }
    for (const SocialJSON& item : participant["incoming_items"].array()) {
        const auto name = item["name"].string();
        const auto quantity = item["quantity"].integer();
        // An item lacking a name or a whole quantity is left out without notice.
        if (name && quantity)
            lines.push_back(*name + " × " + std::to_string(*quantity));
    }
    return lines;
}

bool awaitsDelivery(const SocialJSON& record)
{
    return stageAmong(record, deliveryStages);
}

bool settledForThisPlayer(const SocialJSON& record)
{
    return stageAmong(record, settledStages);
}

bool needsThisPlayer(const SocialJSON& record)
{
    // Tests for the ends, so an unknown or missing stage still counts as needing this player.
    return !stageAmong(record, endedStages);
}

std::optional<SocialJSON> nextExchange(const SocialJSON::Array& listed)
{
    // Two full passes, so a "staged" exchange listed last comes before an unanswered one listed
    // first.
    for (const auto& wanted : { awaitsDelivery, needsThisPlayer }) {
        const auto found = std::ranges::find_if(listed, wanted);
        if (found != listed.end())
            return *found;
    }
    return std::nullopt;
}

} // namespace prylservices::social
