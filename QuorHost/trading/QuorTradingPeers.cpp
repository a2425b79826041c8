/*
 * Turns the presence roster into the players offered on the trade screen, each with a preview of
 * the party. peers() picks the entries that fit the admitted session, and peerRow() builds each
 * row. Building a row also replaces that player's entries in m_peerRecords and m_peerSummaries,
 * keyed by the ids of the new Pokémon rows, so rows and records must come from the same call.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/QuorTradingCards.hpp"

#include <algorithm>
#include <set>

namespace quorhost {

bool QuorTradingController::tradeable(const std::string& peerROM, const std::string& own)
{
    return trading::tradeable(peerROM, own);
}

std::string QuorTradingController::regionTitle(const std::string& romSHA1)
{
    return trading::regionTitle(romSHA1);
}

std::vector<QuorTradePeer> QuorTradingController::peers(const Context& context)
{
    // Read once, so that status, context and roster belong to the same moment. A roster from
    // another connection than the admission's yields an empty list.
    const auto snapshot = m_services->presence();
    const auto& admission = context.admission;
    if (!admission || snapshot.status != prylservices::PresenceStatus::connected || !snapshot.context
        || *snapshot.context != admission->presence)
        return {};
    std::vector<QuorTradePeer> listed;
    std::set<std::string> seen;
    for (const auto& entry : snapshot.peers) {
        // The insert comes last, so an entry rejected by an earlier test does not block a later
        // one with the same id. Of two acceptable entries with one id the first wins; a second
        // peerRow() call would overwrite the records behind the first row.
        if (!trading::tradeable(entry.romID, context.selection.romSHA1)
            || entry.id == context.account.playerID || (m_targetPeerID && *m_targetPeerID != entry.id)
            || !seen.insert(entry.id).second)
            continue;
        listed.push_back(peerRow(entry, context));
    }
    return listed;
}

QuorTradePeer QuorTradingController::peerRow(const prylservices::PresencePeer& entry, const Context& context)
{
    const bool ownGame = entry.romID == context.selection.romSHA1;
    const auto names = loadedNames();
    // The loaded names belong to this player's game, so their count can bound species only for a
    // player of the same game.
    const auto limit = ownGame ? trading::speciesCount(names) : trading::otherGameSpeciesLimit;
    const auto& position = entry.position;
    std::vector<QuorTradePokemon> party;
    std::map<std::string, trading::Advisory> advisories;
    std::map<std::string, trading::CardSummary> summaries;
    // A roster entry with 8 party members is cut to 6; a shorter party is shown as it is.
    const auto shown = std::min<std::size_t>(position.party.size(), 6);
    for (std::size_t slot = 0; slot < shown; ++slot) {
        const auto advisory = trading::advisory(position.party[slot], limit);
        // A member without an advisory is left out, but the others keep their party position: if
        // the second of three drops out, the rows carry slots 0 and 2.
        if (!advisory)
            continue;
        auto id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        advisories.emplace(id, *advisory);
        std::optional<std::string> detail;
        std::optional<std::string> distinction;
        // partyDetails may be shorter than the party, hence its own bound.
        if (ownGame && slot < position.partyDetails.size()) {
            const auto summary = trading::cardSummary(position.partyDetails[slot], limit);
            // Details count only when they agree with the party entry on species and level.
            // Otherwise the row stays, without them.
            if (summary && summary->species == advisory->species && summary->level == advisory->level) {
                summaries.emplace(id, *summary);
                detail = trading::cardDetails(names, *summary);
                distinction = trading::natureText(summary->nature);
            }
        }
        if (!ownGame)
            detail = "From " + trading::regionTitle(entry.romID)
                + ". Its details arrive translated for your game before you send.";
        party.push_back({ .id = std::move(id),
            .slot = static_cast<int>(slot),
            .speciesName = ownGame ? trading::speciesName(names, advisory->species)
                                   : "Party Pokémon " + std::to_string(slot + 1),
            .levelText = "Level " + std::to_string(advisory->level),
            .speciesID = ownGame ? std::optional<int>(static_cast<int>(advisory->species)) : std::nullopt,
            .detail = std::move(detail),
            .canTrade = true,
            .distinction = std::move(distinction) });
    }
    trading::keepDistinctionsOfAlike(party);
    m_peerRecords[entry.id] = std::move(advisories);
    m_peerSummaries[entry.id] = std::move(summaries);
    // `party` is copied, not moved: the initializers run in order, and canSelect below still asks
    // whether it is empty.
    return { .id = entry.id,
        .displayName = entry.name.empty() ? entry.id : entry.name,
        .party = party,
        .detail = "Party preview",
        .canSelect = position.inOverworld && !party.empty(),
        .unavailableReason = position.inOverworld ? "Party details unavailable" : "This player is busy" };
}

} // namespace quorhost
