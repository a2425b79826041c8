/*
 * Turns the lobby model's profiles and community snapshot into strings, lists and maps for QML:
 * the saved stats of one character and a card for each region that has a board. The stats getters
 * go through statsCharacter, which works out the shown character again on each call from the
 * chosen id, so a new profile list needs no bookkeeping here. The region getters fetch what they
 * need and hand it to static overloads, which read none of the panel's state. Getters that depend
 * on the model test it first and fall back to false, an empty value or "hidden".
 */
#include "QuorHost/lobby/CommunityPanelModel.hpp"
#include "QuorHost/lobby/LobbyTexts.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace quorhost {

namespace {

// The dash stands for a count that is absent, so a saved zero still shows as "0".
QString countText(const std::optional<std::int64_t>& value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}

QString playTime(const std::optional<std::int64_t>& seconds)
{
    if (!seconds)
        return QStringLiteral("—");
    // Whole hours, then the whole minutes left over; the seconds are dropped. 7384 seconds hold 2
    // hours with 184 seconds left, which gives "2h 3m". Hours do not roll over into days, so
    // 100000 seconds read "27h 46m".
    return QStringLiteral("%1h %2m").arg(*seconds / 3600).arg(*seconds % 3600 / 60);
}

QVariantMap tile(const QString& title, const QString& value, const char* icon)
{
    return QVariantMap { { "title", title }, { "value", value }, { "icon", QString::fromLatin1(icon) } };
}

} // namespace

bool CommunityPanelModel::hasCharacters() const
{
    return model() && !model()->profiles().empty();
}

bool CommunityPanelModel::savedStatsLoading() const
{
    return model() && model()->savedStatsLoading();
}

QString CommunityPanelModel::savedStatsMessage() const
{
    return model() ? QString::fromStdString(model()->savedStatsMessage()) : QString();
}

QVariantList CommunityPanelModel::statsChoices() const
{
    if (!model())
        return {};
    const auto& profiles = model()->profiles();
    // The first entry stands for "no choice" and reads as the character shown then: the first one.
    QVariantList choices { QVariantMap { { "id", QString() },
        { "title",
            profiles.empty() ? tr("Choose a character")
                             : QString::fromStdString(profiles.front().username) } } };
    // The first character is listed again under its own id. With characters A and B the titles
    // read A, A, B: the empty id follows whoever comes first, while the second A stays on that
    // character when the order of the list changes.
    for (const auto& profile : profiles)
        choices.append(QVariantMap { { "id", QString::fromStdString(profile.id) },
            { "title", QString::fromStdString(profile.username) } });
    return choices;
}

void CommunityPanelModel::setStatsProfile(const QString& id)
{
    // The id is stored unchecked. statsCharacter shows the first character while no profile has
    // this id, and the choice takes effect once one does.
    m_statsProfile = id;
    emit changed();
}

// Null without a model or without characters, so callers test it before use. Otherwise it points
// at an element of the profile list and not at a copy: use it at once and do not store it.
const QuorProfileLobbyModel::Profile* CommunityPanelModel::statsCharacter() const
{
    if (!model() || model()->profiles().empty())
        return nullptr;
    const auto& profiles = model()->profiles();
    const auto id = m_statsProfile.toStdString();
    const auto picked = std::ranges::find_if(profiles, [&](const auto& profile) { return profile.id == id; });
    // An id that is not listed and the empty "no choice" id both end at the first profile, which
    // exists because the empty list returned above.
    return picked != profiles.end() && !m_statsProfile.isEmpty() ? &*picked : &profiles.front();
}

QString CommunityPanelModel::statsName() const
{
    const auto* character = statsCharacter();
    return character ? QString::fromStdString(character->username) : QString();
}

QString CommunityPanelModel::statsCaption() const
{
    const auto* character = statsCharacter();
    if (!character)
        return {};
    return QString::fromStdString(character->region.title()) + " · "
        + (character->nuzlocke() ? tr("Nuzlocke") : tr("Normal"));
}

QVariantList CommunityPanelModel::statsTiles() const
{
    const auto* character = statsCharacter();
    if (!character)
        return {};
    const auto& stats = character->stats;
    // These four tiles are present for each character, with a dash for a missing value. The battle
    // tiles below are left out altogether without battle data, so the list has four or six
    // entries.
    QVariantList tiles { tile(tr("Badges"), countText(stats.badges), "seal"),
        tile(tr("Party Pokémon"), countText(stats.partyCount), "person.3"),
        tile(tr("Unique species caught"), countText(stats.pokedexCaught), "circle.dotted"),
        tile(tr("Saved play time"), playTime(stats.playtimeSeconds), "clock") };
    if (character->battle) {
        tiles.append(tile(tr("Battle rating"), QString::number(character->battle->rating), "bolt.shield"));
        tiles.append(tile(tr("Battle record (W–L)"), QString::fromStdString(character->battle->record()),
            "flag.checkered"));
    }
    return tiles;
}

QString CommunityPanelModel::statsUpdated() const
{
    if (!model() || !model()->savedStatsUpdatedAt())
        return {};
    // Relies on the time point counting from the Unix epoch. The result is in local time, and the
    // caption shows its time of day without the date.
    const auto moment = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(model()->savedStatsUpdatedAt()->time_since_epoch())
            .count());
    return tr("Character stats refreshed ") + QLocale().toString(moment.time(), QLocale::ShortFormat);
}

QString CommunityPanelModel::regionsState() const
{
    if (!model())
        return "hidden";
    const auto& community = model()->community();
    return regionsState(community ? &*community : nullptr, model()->communityLoading());
}

QString CommunityPanelModel::regionsState(
    const prylservices::ServiceCommunitySnapshot* snapshot, bool loading)
{
    // The loading flag matters only while no snapshot is held. During a later refresh the held
    // snapshot still decides, so the cards do not vanish and come back.
    if (!snapshot)
        return loading ? "hidden" : "unavailable";
    // "none" means a snapshot is there but lists no region that has a board; regionsMissing words
    // the reason.
    return regionCards(*snapshot).isEmpty() ? "none" : "cards";
}

QString CommunityPanelModel::regionsMissing() const
{
    return regionsMissing(QuorProfileLobbyModel::boardRegions());
}

QString CommunityPanelModel::regionsMissing(const std::vector<QuorProfileLobbyModel::Region>& boards)
{
    // A snapshot with any other region is refused, so boards of other regions never get a card.
    const auto& snapshotted = prylservices::ServiceGameRegion::standard();
    // One shared region is enough for the first text, because the snapshot could then have held a
    // card. The second text is for boards that have no region in common with the snapshots.
    const bool snapshottable = std::ranges::any_of(boards,
        [&](const auto& region) { return std::ranges::find(snapshotted, region) != snapshotted.end(); });
    return snapshottable
        ? tr("The service's latest snapshot holds none of these regions.")
        : tr("The service keeps regional snapshots of the classic regions only. The Rankings "
             "tab ranks the saved games of every region.");
}

QVariantList CommunityPanelModel::regionCards() const
{
    if (!model() || !model()->community())
        return {};
    return regionCards(*model()->community());
}

QVariantList CommunityPanelModel::regionCards(const prylservices::ServiceCommunitySnapshot& snapshot)
{
    QVariantList cards;
    const auto boards = QuorProfileLobbyModel::boardRegions();
    // Cards keep the order of the snapshot's activity list, not that of the boards.
    for (const auto& region : snapshot.worldActivity.regions) {
        if (std::ranges::find(boards, region.region) == boards.end())
            continue;
        // Online counts come in a separate list and are matched by region. A region missing there
        // and one without a total both read "Online unavailable", while a total of zero reads "0
        // online".
        const auto counted = std::ranges::find_if(
            snapshot.online.regions, [&](const auto& entry) { return entry.region == region.region; });
        const auto online = counted != snapshot.online.regions.end() && counted->total
            ? tr("%1 online").arg(*counted->total)
            : tr("Online unavailable");
        // Each spotlight takes the first entry of its list without sorting, and stays an empty
        // string when the list is empty, so the card has the same keys either way.
        QString collector, story;
        if (!region.collectors.empty())
            collector = tr("Collector spotlight · ")
                + QString::fromStdString(region.collectors.front().username) + ", "
                + tr("%1 unique species").arg(region.collectors.front().value);
        if (!region.badgeLeaders.empty())
            story = tr("Story spotlight · ") + QString::fromStdString(region.badgeLeaders.front().username)
                + ", " + QString::fromStdString(lobbytexts::badgeCount(region.badgeLeaders.front().value));
        // An absent count of saved characters becomes a dash inside the sentence: 12 characters
        // without that count read "12 Normal characters · — with saved progress".
        cards.append(QVariantMap { { "region", QString::fromStdString(region.region.rawValue()) },
            { "title", QString::fromStdString(region.region.title()) }, { "online", online },
            { "characters",
                tr("%1 Normal characters · ").arg(region.characters) + countText(region.savedCharacters)
                    + tr(" with saved progress") },
            { "collector", collector }, { "story", story } });
    }
    return cards;
}

} // namespace quorhost
