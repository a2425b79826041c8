/*
 * Turns a ferry review into the nested map of finished texts and flags that the review screen
 * shows. regionFerryReviewScreen builds the page-wide texts and calls destinationSection for each
 * shown destination, which in turn adds the rows of the travel plan when there is one. The
 * functions keep no state and change nothing, so a new quote needs a new map.
 */
#include "QuorHost/lobby/RegionFerryReviewScreen.hpp"
#include "QuorHost/screens/ShownText.hpp"

#include "PrylServices/ferry/RegionFerryError.hpp"

#include <QStringList>

namespace quorhost {

namespace {

using prylservices::ferry::RegionFerryDestination;
using prylservices::ferry::RegionFerryItem;
using prylservices::ferry::RegionFerryPlan;
using prylservices::ferry::RegionFerryPokemon;

// Species and level, then either the egg marker or, for a Pokémon that changes on arrival, what it becomes.
QString pokemonLine(const RegionFerryPokemon& pokemon)
{
    // A level 12 Pokémon that keeps its species reads "Pikachu Lv12"; with a different arrival
    // species, an arrow and that name follow.
    QString line = qtext(pokemon.species) + " Lv" + QString::number(pokemon.level);
    if (pokemon.species != pokemon.arrivesAs)
        return line + " → " + qtext(pokemon.arrivesAs);
    return pokemon.egg ? line + " (egg)" : line;
}

// "item ×quantity, …"; empty when there is no item.
QString itemList(const std::vector<RegionFerryItem>& items)
{
    QStringList written;
    for (const auto& item : items)
        written.append(qtext(item.item) + " ×" + QString::number(item.quantity));
    return written.join(", ");
}

// The two item lists treat emptiness differently: with nothing carried the bag row still says so,
// while an empty staying list gives an empty text without its "Stays here" label.
QVariantMap planRows(const RegionFerryPlan& plan)
{
    QVariantList pokemon;
    for (const auto& member : plan.pokemon) {
        QStringList notes;
        for (const auto& note : member.notes)
            notes.append("• " + qtext(note));
        pokemon.append(QVariantMap { { "line", pokemonLine(member) }, { "notes", notes } });
    }
    const QString carried = itemList(plan.items.carried);
    const QString staying = itemList(plan.items.stay);
    return { { "pokemon", pokemon }, { "bag", "Bag: " + (carried.isEmpty() ? "nothing travels" : carried) },
        { "stays", staying.isEmpty() ? QString() : "Stays here: " + staying },
        { "money", "Money: ₽" + QString::number(plan.money) }, { "pc", "PC: " + qtext(plan.pc) } };
}

QVariantMap destinationSection(const QuorRegionFerryReview& review, const RegionFerryDestination& destination)
{
    // Boarding needs all three conditions: the player is at the port, this destination accepts the
    // trip, and the quote as a whole is not blocked. A block therefore disables every destination,
    // even one whose own canTravel is true. The refusal is an empty text when the destination
    // gives none.
    QVariantMap section { { "region", qtext(destination.region) },
        { "header", qtext(destination.display + " · " + destination.port) },
        { "footer",
            destination.firstVisit ? "First visit: a new adventure starts at its harbor, with your party."
                                   : "Returning: your story there continues, with this party." },
        { "refusal", qtext(destination.refusal.value_or("")) },
        { "board", qtext("Board for " + destination.display) },
        { "canBoard", review.quote.atPort && destination.canTravel && !review.quote.blocked } };
    // The "plan" key is left out entirely without a plan, so a reader of the map has to test for
    // it before using its rows.
    if (destination.plan)
        section.insert("plan", planRows(*destination.plan));
    return section;
}

} // namespace

QVariantMap regionFerryReviewScreen(const QuorRegionFerryReview& review)
{
    const auto& quote = review.quote;
    QVariantList destinations;
    // Sections keep the order in which shownDestinations returns them.
    for (const auto& destination : review.shownDestinations())
        destinations.append(destinationSection(review, destination));
    // The block reason goes through the ferry's server error with status 409, so the screen shows
    // the wording that error gives for it. An empty text means the quote is not blocked.
    const QString blocked = quote.blocked
        ? qtext(prylservices::ferry::RegionFerryError::server(409, *quote.blocked).message())
        : QString();
    // The directions are filled in whether or not the player is at the port; "atPort" is passed
    // beside them so that the two cases can be told apart.
    return { { "atPort", quote.atPort }, { "here", qtext(quote.port + ", " + quote.display) },
        { "directions",
            qtext("The ferry leaves from " + quote.port
                + ". Stand next to the ferry attendant there, then talk to the Ferry Transport clerk.") },
        { "blocked", blocked },
        { "footer",
            "Your party, money and supported bag items travel. Your PC Pokémon and Pokédex are shared across "
            "regions. Key items, TMs/HMs and unsupported bag items stay in their region." },
        { "destinations", destinations }, { "stay", qtext("Stay in " + quote.display) } };
}

} // namespace quorhost
