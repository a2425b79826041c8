/*
 * Turns profiles, ferry quotes and game titles into the finished strings the lobby shows. The
 * functions keep no state: they read their arguments, and money and prepareGamesTitle also read
 * the user's locale. Small helpers such as count, playtime and badgeCount feed the larger lists,
 * so a value reads the same on a tile and in the details. A missing statistic becomes an em dash,
 * which keeps it distinct from a real zero.
 */
#include "QuorHost/lobby/LobbyTexts.hpp"

#include <QLocale>

#include <cctype>

namespace quorhost::lobbytexts {

namespace {

const std::string emDash = "—";

std::string capitalised(std::string text)
{
    // Changes the first byte alone. The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string playtime(const std::optional<std::int64_t>& seconds)
{
    if (!seconds)
        return emDash;
    // Whole minutes, with the rest cut off: 7325 seconds gives 7325 / 3600 = 2 hours, and the
    // remaining 125 / 60 = 2 minutes, so "2h 2m".
    return std::to_string(*seconds / 3600) + "h " + std::to_string(*seconds % 3600 / 60) + "m";
}

std::string count(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : emDash;
}

std::string badgeWord(std::int64_t badges)
{
    return badges == 1 ? "badge" : "badges";
}

std::string badgeCount(std::int64_t badges)
{
    return std::to_string(badges) + " " + badgeWord(badges);
}

std::vector<Stat> tileStats(const prylservices::ServiceGameProfile& profile)
{
    std::vector<Stat> stats { { "Badges", count(profile.stats.badges) },
        { "Party", count(profile.stats.partyCount) }, { "Time", playtime(profile.stats.playtimeSeconds) } };
    // The rating cell is left out without a battle record, so a tile has three or four cells.
    if (profile.battle)
        stats.emplace_back("Rating", std::to_string(profile.battle->rating));
    return stats;
}

Stat tileStatus(const prylservices::ServiceGameProfile& profile)
{
    using State = prylservices::ServiceGameProfile::State;
    // Tested before the state, so a finished run reads as finished whatever state it was left in.
    // detailsStatus uses the same order.
    if (profile.runEnded())
        return { "flag.checkered", "Finished run" };
    switch (profile.state) {
    case State::travelPending:
        return { "checkmark.circle", "Journey needs recovery" };
    case State::initialized:
        return { "checkmark.circle", "Saved progress ready" };
    // Leaves the switch for the shared return below. With no default label, a compiler can warn
    // when a new state is added but not handled.
    case State::initializing:
        break;
    }
    return { "sparkle", "New adventure" };
}

std::string modeTag(const prylservices::ServiceGameProfile& profile)
{
    return profile.nuzlocke() ? "IRON MAN NUZLOCKE" : "NORMAL";
}

std::vector<std::string> runLines(const prylservices::ServiceGameProfile& profile)
{
    if (!profile.runCard)
        return {};
    const auto& run = *profile.runCard;
    // With 3 badges, 1 death and a run still going, this gives "3 badges · 1 death · Run in
    // progress".
    std::vector<std::string> lines { badgeCount(run.badges) + " · " + std::to_string(run.deaths)
        + (run.deaths == 1 ? " death" : " deaths") + " · "
        + (run.ended ? "Finished run" : "Run in progress") };
    if (run.ended) {
        std::string reason = "Recorded by server";
        if (run.endReason) {
            reason = *run.endReason;
            // The reason arrives as an identifier with underscores: "party_wiped" would show as
            // "party wiped". Without a reason the line names the server as its source.
            for (char& character : reason)
                if (character == '_')
                    character = ' ';
        }
        lines.push_back("Run ended: " + reason);
    }
    return lines;
}

std::string detailsStatus(const prylservices::ServiceGameProfile& profile)
{
    using State = prylservices::ServiceGameProfile::State;
    if (profile.runEnded())
        return "Your finished run and its results are preserved.";
    if (profile.state == State::travelPending) {
        // The travel record may be absent even while travel is pending, hence the general wording
        // as a fallback.
        const std::string destination
            = profile.travel ? profile.travel->destination.title() : "another region";
        return "Your journey to " + destination + " is saved and awaiting recovery.";
    }
    if (profile.state == State::initialized)
        return "Join to continue this character’s saved adventure.";
    return "Your adventure begins in " + profile.region.title() + ".";
}

std::string battleRecord(const prylservices::ServiceBattleRecord& battle)
{
    std::string record = std::to_string(battle.rating) + " · " + std::to_string(battle.wins) + "–"
        + std::to_string(battle.losses);
    // Draws appear from one upward: rating 1500 with 10 wins and 4 losses reads "1500 · 10–4", and
    // two draws make it "1500 · 10–4–2".
    if (battle.draws >= 1)
        record += "–" + std::to_string(battle.draws);
    return record;
}

std::string money(std::int64_t amount)
{
    // The locale sets the digit grouping, so the same amount can look different from one device to
    // another.
    return "₽" + QLocale().toString(static_cast<qlonglong>(amount)).toStdString();
}

std::vector<Stat> progressRows(const prylservices::ServiceGameProfile& profile)
{
    const auto& stats = profile.stats;
    // The order here is the order on screen. The badge row falls back to a capacity of 8, so 3
    // badges without a stated capacity read "3 / 8".
    std::vector<Stat> rows { { "Play time", playtime(stats.playtimeSeconds) },
        { "Pokémon in party", count(stats.partyCount) },
        { "Badges",
            stats.badges
                ? std::to_string(*stats.badges) + " / " + std::to_string(stats.badgeCapacity.value_or(8))
                : emDash },
        { "Pokédex caught", count(stats.pokedexCaught) }, { "Pokédex seen", count(stats.pokedexSeen) },
        { "Money", stats.money ? money(*stats.money) : emDash } };
    if (profile.battle)
        rows.emplace_back("Battle rating", battleRecord(*profile.battle));
    return rows;
}

std::string ferryHeadline(const ServiceFerryQuoteReview& quote)
{
    return "Travel to " + capitalised(quote.destination);
}

std::vector<std::string> ferryLines(const ServiceFerryQuoteReview& quote)
{
    // Four entries in every case: story, bag, key items, fare. Each choice swaps the sentence and
    // not the number of lines. A fare of zero gets its own sentence.
    return {
        quote.firstVisit
            ? "This is your first visit. A new regional adventure starts, and your current party moves into "
              "your shared PC. You can retrieve them when you reach a PC. You must reach this region’s ferry "
              "before travelling again."
            : "You will resume your saved story in this region. Your shared Pokémon storage follows your "
              "character.",
        quote.bagTravels
            ? "Ordinary items, Poké Balls and compatible TMs travel with you. Incompatible TMs and "
              "items that exceed the destination’s capacity stay in the region you are leaving."
            : "Your bag stays in its current region for this trip.",
        "Key Items and HMs stay with their region. Field moves and badge requirements follow the "
        "destination’s "
        "progress.",
        quote.fare != 0 ? "Travel fare: ₽" + std::to_string(quote.fare)
                        : "This trip is free during testing.",
    };
}

std::string regionChoice(prylservices::ServiceGameRegion region, bool hasFile)
{
    return region.title() + " · " + region.gameTitle() + (hasFile ? "" : " — Import required");
}

std::string nuzlockeNotOffered(const std::string& region, const std::vector<std::string>& offered)
{
    const std::string notOffered
        = "Iron Man Randomizer Nuzlocke is not offered for " + region + " on this server.";
    if (offered.empty())
        return notOffered + " It is offered for regions this server does not open for new characters now.";
    std::string choices;
    // The first name has no separator, the last gets " or ", those between get a comma: three
    // names read "A, B or C" and two "A or B". Index 0 is tested first so a single name gets no "
    // or ".
    for (std::size_t index = 0; index < offered.size(); ++index)
        choices += (index == 0 ? "" : index + 1 == offered.size() ? " or " : ", ") + offered[index];
    return notOffered + " Choose " + choices + " to play one.";
}

std::string prepareGamesTitle(const std::vector<std::string>& missingTitles)
{
    if (missingTitles.empty())
        return {};
    QStringList titles;
    for (const auto& title : missingTitles)
        titles.append(QString::fromStdString(title));
    // The locale supplies both the separators and the final joining word, so the names are not
    // joined by hand.
    return "Create " + QLocale().createSeparatedList(titles).toStdString() + " from Imported Games";
}

} // namespace quorhost::lobbytexts
