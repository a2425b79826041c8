#pragma once

#include "QuorHost/lobby/LobbyFerry.hpp"

#include "PrylServices/ServiceGameProfile.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The texts the lobby screens build from a character, a ferry quote or the game files: one place for
// every number format and every choice between sentences, so the views only place them.
namespace quorhost::lobbytexts {

// "12h 5m" from whole seconds, or the em dash when the game has not supplied it.
std::string playtime(const std::optional<std::int64_t>& seconds);
// A number in plain decimal digits, or the em dash.
std::string count(const std::optional<std::int64_t>& value);
// "badge" for one, else "badges"; and the count before it: "1 badge", "3 badges".
std::string badgeWord(std::int64_t badges);
std::string badgeCount(std::int64_t badges);

// One statistic: its title and its value.
using Stat = std::pair<std::string, std::string>;

// The statistics cells of a character tile: badges, party, time and, with a battle record, the rating.
std::vector<Stat> tileStats(const prylservices::ServiceGameProfile& profile);
// The status line of a tile: its symbol name and its text.
Stat tileStatus(const prylservices::ServiceGameProfile& profile);
// "IRON MAN NUZLOCKE" or "NORMAL".
std::string modeTag(const prylservices::ServiceGameProfile& profile);

// The details card: the run summary lines (none without a run card), the status sentence and the saved
// progress rows in their order.
std::vector<std::string> runLines(const prylservices::ServiceGameProfile& profile);
std::string detailsStatus(const prylservices::ServiceGameProfile& profile);
std::vector<Stat> progressRows(const prylservices::ServiceGameProfile& profile);
// The battle record as rating · wins–losses[–draws].
std::string battleRecord(const prylservices::ServiceBattleRecord& battle);
// Money with the user's locale's grouping, after the currency sign.
std::string money(std::int64_t amount);

// The ferry sheet: its headline and the lines of its details, in order (without the model's message).
std::string ferryHeadline(const ServiceFerryQuoteReview& quote);
std::vector<std::string> ferryLines(const ServiceFerryQuoteReview& quote);

// A row of the creation sheet's region picker.
std::string regionChoice(prylservices::ServiceGameRegion region, bool hasFile);
// The creation sheet's words for a server that offers nuzlocke runs, but not for `region`: where it does
// among `offered` (the regions a character may start in that allow them), or that none of those does.
std::string nuzlockeNotOffered(const std::string& region, const std::vector<std::string>& offered);
// "Create A, B and C from Imported Games"; empty when nothing is missing.
std::string prepareGamesTitle(const std::vector<std::string>& missingTitles);

} // namespace quorhost::lobbytexts
