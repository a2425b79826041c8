/*
 * Builds the rows, states and notes of the three kinds of ranking board from what the lobby model
 * has already fetched. The battle and nuzlocke boards have their own data, while the normal boards
 * are read from the community snapshot. A state getter tells QML whether to show rows, a message
 * or nothing, and the row getters return an empty list when their data is missing. Choosing
 * another board goes through follow(), but changing the metric only re-reads the snapshot.
 */
#include "QuorHost/lobby/CommunityPanelModel.hpp"
#include "QuorHost/lobby/LobbyTexts.hpp"

#include <QStringList>

namespace quorhost {

namespace {

QString regionTitles(const std::vector<prylservices::ServiceGameRegion>& regions)
{
    QStringList titles;
    for (const auto& region : regions)
        titles.append(QString::fromStdString(region.title()));
    return titles.join(" · ");
}

// `pinned` means that the row is the player's own. It sets the “You” caption and `mine` as well as
// the pinned mark, so the own row in the list carries them too.
QVariantMap battleRow(const prylservices::ServiceBattleRankings::Player& player, bool pinned)
{
    auto caption = QString::fromStdString(player.region.title()) + " · "
        + QString::fromStdString(player.record.record());
    if (pinned)
        caption += CommunityPanelModel::tr(" · You");
    return QVariantMap { { "pinned", pinned ? "row" : "" }, { "rank", QVariant::fromValue(player.rank) },
        { "id", QString::fromStdString(player.id) }, { "username", QString::fromStdString(player.username) },
        { "caption", caption }, { "rating", QString::number(player.record.rating) },
        { "delta", QVariant::fromValue(player.record.delta) }, { "mine", pinned } };
}

} // namespace

// The switch is part of the poll key, so follow() loads the other board at once if polling is
// allowed, instead of waiting for the next tick.
void CommunityPanelModel::setBattles(bool battles)
{
    m_battles = battles;
    emit changed();
    follow();
}

void CommunityPanelModel::setNuzlocke(bool nuzlocke)
{
    m_nuzlocke = nuzlocke;
    emit changed();
    follow();
}

void CommunityPanelModel::setMetric(int metric)
{
    // The three lists arrive together in the community snapshot: nothing to load.
    m_metric = metric;
    emit changed();
}

bool CommunityPanelModel::nuzlockeLoading() const
{
    return model() && model()->nuzlockeLeaderboardLoading();
}

QString CommunityPanelModel::nuzlockeMessage() const
{
    return model() ? QString::fromStdString(model()->nuzlockeLeaderboardMessage()) : QString();
}

bool CommunityPanelModel::nuzlockeLoaded() const
{
    return model() && model()->nuzlockeLeaderboard();
}

QVariantList CommunityPanelModel::nuzlockeRows() const
{
    QVariantList rows;
    if (!nuzlockeLoaded())
        return rows;
    for (const auto& player : model()->nuzlockeLeaderboard()->players) {
        const auto& run = player.result;
        // The arg() call binds to the bracketed deaths text alone, so the badge text is not
        // searched for placeholders. One death gives “1 death”; 0 and 2 give “deaths”.
        rows.append(QVariantMap { { "rank", QVariant::fromValue(player.rank) },
            { "id", QString::fromStdString(player.id) },
            { "username", QString::fromStdString(player.username) },
            { "progress",
                QString::fromStdString(lobbytexts::badgeCount(run.badges))
                    + (run.deaths == 1 ? tr(" · %1 death") : tr(" · %1 deaths")).arg(run.deaths) },
            { "caption",
                regionTitles(run.regions) + (run.ended ? tr(" · Finished") : tr(" · In progress")) } });
    }
    return rows;
}

// `next` is set when the service has more runs than this page, so a complete board shows no note.
// With 50 runs and a `next` it says “top 50”.
QString CommunityPanelModel::nuzlockeMoreNote() const
{
    if (!nuzlockeLoaded() || !model()->nuzlockeLeaderboard()->next)
        return {};
    return tr("Showing the top %1 recorded runs.").arg(model()->nuzlockeLeaderboard()->players.size());
}

// The tests go from missing data to usable data: no normal mode in the snapshot, then a ranking
// not ready, then an empty list. The order matters, since an unready ranking would otherwise be
// reported as empty.
QString CommunityPanelModel::normalState() const
{
    const auto* lobby = model();
    if (!lobby)
        return "hidden";
    const prylservices::ServiceWorldActivity::Mode* normal = nullptr;
    if (lobby->community())
        for (const auto& mode : lobby->community()->worldActivity.modes)
            if (mode.mode == "normal") {
                normal = &mode;
                break;
            }
    // Hidden only while a load may still bring the mode; once loading has ended its absence counts
    // as unavailable.
    if (!normal)
        return lobby->communityLoading() ? "hidden" : "unavailable";
    // Collectors have a readiness flag of their own, so metric 0 can be not ready while 1 and 2
    // already show rows.
    if (!normal->rankingAvailable || (m_metric == 0 && !normal->collectorsAvailable))
        return "notReady";
    return leaderRows().isEmpty() ? "empty" : "rows";
}

QVariantList CommunityPanelModel::leaderRows() const
{
    QVariantList rows;
    if (!model() || !model()->community())
        return rows;
    for (const auto& mode : model()->community()->worldActivity.modes) {
        if (mode.mode != "normal")
            continue;
        // Metric 0 picks collectors and 1 explorers, both counted in species; 2 picks badge
        // leaders, whose unit word depends on the value.
        const auto& leaders = m_metric == 0 ? mode.collectors
            : m_metric == 1                 ? mode.explorers
                                            : mode.badgeLeaders;
        for (const auto& leader : leaders)
            rows.append(QVariantMap { { "rank", QVariant::fromValue(leader.rank) },
                { "username", QString::fromStdString(leader.username) },
                { "value", QString::number(leader.value) },
                { "unit",
                    m_metric == 2 ? QString::fromStdString(lobbytexts::badgeWord(leader.value))
                                  : tr("species") } });
        // Stops at the first normal mode, the same one normalState() judges, so state and rows
        // agree.
        break;
    }
    return rows;
}

// Shown for a first load only; with rankings already there a reload leaves them on screen.
bool CommunityPanelModel::battleLoadingShown() const
{
    return model() && model()->battleRankingsLoading() && !model()->battleRankings();
}

QString CommunityPanelModel::battleMessage() const
{
    return model() ? QString::fromStdString(model()->battleRankingsMessage()) : QString();
}

QString CommunityPanelModel::battleState() const
{
    if (!model() || !model()->battleRankings())
        return model() && model()->battleRankingsLoading() ? "hidden" : "unavailable";
    return model()->battleRankings()->players.empty() ? "empty" : "rows";
}

// A ranked player gets a full row. One with a record but no rank gets an “unrated” row, which has
// no rank or id. Without a record or a known profile nothing is pinned.
QVariantMap CommunityPanelModel::battlePinned() const
{
    if (!model() || !model()->battleRankings())
        return {};
    const auto& page = *model()->battleRankings();
    if (page.me)
        return battleRow(*page.me, true);
    const auto& profile = model()->battleRankingsProfile();
    if (!page.meRecord || !profile)
        return {};
    const auto& record = *page.meRecord;
    return QVariantMap { { "pinned", "unrated" }, { "username", QString::fromStdString(profile->username) },
        { "caption",
            record.rated >= 1 ? tr("Not on this board · ") + QString::fromStdString(record.record())
                              : tr("Not rated yet · win a player battle to enter the board") },
        { "rating", QString::number(record.rating) }, { "delta", 0 } };
}

QVariantList CommunityPanelModel::battleRows() const
{
    QVariantList rows;
    if (!model() || !model()->battleRankings())
        return rows;
    const auto& page = *model()->battleRankings();
    for (const auto& player : page.players)
        rows.append(battleRow(player, page.me && page.me->id == player.id));
    return rows;
}

// Gives the page size against the service's total: 100 rows of 340 read “top 100 of 340”. Without
// a `next` page the note is empty.
QString CommunityPanelModel::battleMoreNote() const
{
    if (!model() || !model()->battleRankings() || !model()->battleRankings()->next)
        return {};
    const auto& page = *model()->battleRankings();
    return tr("Showing the top %1 of %2 rated characters.").arg(page.players.size()).arg(page.total);
}

} // namespace quorhost
