/*
 * Turns the lobby model's community data into values for QML and decides when that data is
 * reloaded. Setters and the lobby's signals lead to changed(), on which the bindings read the
 * getters again, and mostly to follow(), which restarts the timer if the poll key differs. The
 * timer, the refresh button and follow() all end in load(), which asks the lobby to fetch; the
 * results come back through the lobby's signals. The getters cope with a missing lobby model.
 */
#include "QuorHost/lobby/CommunityPanelModel.hpp"

#include <QDateTime>
#include <QLocale>

namespace quorhost {

namespace {

// A dash marks a number the service did not give, which is different from a real 0.
QString count(const std::optional<std::int64_t>& value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}

} // namespace

CommunityPanelModel::CommunityPanelModel(QObject* parent)
    : QObject(parent)
{
    connect(&m_poll, &QTimer::timeout, this, &CommunityPanelModel::load);
}

void CommunityPanelModel::setLobby(LobbyViewModel* lobby)
{
    m_lobby = lobby;
    setModel(lobby ? &lobby->model() : nullptr);
}

void CommunityPanelModel::setModel(QuorProfileLobbyModel* model)
{
    if (model == m_model)
        return;
    // Cuts all connections from the old model to this panel, so that its signals no longer trigger
    // reloads for the new one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The lobby's signals share one handler. That is cheap for polling, since follow() returns
    // early while the key stays the same.
    if (m_model)
        for (auto signal : { &QuorProfileLobbyModel::communityChanged, &QuorProfileLobbyModel::busyChanged,
                 &QuorProfileLobbyModel::onlineChanged, &QuorProfileLobbyModel::loginChanged,
                 &QuorProfileLobbyModel::showingPlayerChanged, &QuorProfileLobbyModel::sceneActiveChanged,
                 &QuorProfileLobbyModel::profilesChanged })
            connect(m_model, signal, this, [this] {
                emit changed();
                follow();
            });
    emit changed();
    follow();
}

void CommunityPanelModel::setTab(const QString& tab)
{
    m_tab = tab;
    emit changed();
    follow();
}

// Not part of the poll key, so nothing restarts here; the next load reads the new value.
void CommunityPanelModel::setDuringGameplay(bool duringGameplay)
{
    m_duringGameplay = duringGameplay;
    emit changed();
}

void CommunityPanelModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit changed();
    follow();
}

// Applies from the next timer start; a timer already running keeps its period.
void CommunityPanelModel::setPollPeriods(std::chrono::milliseconds online, std::chrono::milliseconds other)
{
    m_onlinePeriod = online;
    m_otherPeriod = other;
}

// Joins everything that should restart polling when it changes. The online tab with an active
// scene, account “ash”, a connection and both switches off gives
// “online-true-ash-true-false-false”. Empty means there is nothing to poll.
QString CommunityPanelModel::pollKey() const
{
    const auto* lobby = model();
    if (!lobby || !m_shown || m_tab.isEmpty())
        return {};
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList { m_tab, text(lobby->sceneActive()),
        lobby->login() ? QString::fromStdString(lobby->login()->account) : QString(), text(lobby->online()),
        text(m_nuzlocke), text(m_battles) }
        .join('-');
}

// Safe to call after any change: an equal key leaves the running timer alone, so frequent signals
// neither postpone the next poll nor cause extra loads.
void CommunityPanelModel::follow()
{
    const QString key = pollKey();
    if (key == m_pollKey)
        return;
    m_pollKey = key;
    m_poll.stop();
    const auto* lobby = model();
    // The empty key is tested first because it covers a null lobby, which the later tests would
    // dereference.
    if (key.isEmpty() || !lobby->sceneActive() || !lobby->login() || !lobby->online())
        return;
    m_poll.start(m_tab == "online" ? m_onlinePeriod : m_otherPeriod);
    // The timer first fires after a full period, so the first load is started by hand.
    load();
}

void CommunityPanelModel::refresh()
{
    load();
}

QCoro::Task<> CommunityPanelModel::load()
{
    // The model outlives the panel: the Refresh button's load finishes after the panel has gone.
    auto* lobby = model();
    // The timer may keep ticking while a player is showing; a panel not meant for gameplay then
    // skips the load here.
    if (!lobby || !lobby->sceneActive() || (lobby->showingPlayer() && !m_duringGameplay))
        co_return;
    const bool duringGameplay = lobby->showingPlayer() || m_duringGameplay;
    // The choices as they were when the refresh began: a later change starts a refresh of its own.
    const auto tab = m_tab;
    const bool battles = m_battles;
    const bool nuzlocke = m_nuzlocke;
    // From the first wait on only locals are used, as the panel may be gone by then.
    co_await lobby->refreshCommunity(duringGameplay);
    if (tab == "stats")
        co_await lobby->refreshSavedStats(duringGameplay);
    else if (tab == "rankings" && battles)
        co_await lobby->loadBattleRankings(std::nullopt, duringGameplay);
    else if (tab == "rankings" && nuzlocke)
        co_await lobby->loadNuzlockeLeaderboard(duringGameplay);
}

QString CommunityPanelModel::title() const
{
    // “online” becomes “Online”. The empty case is separate because front() needs at least one
    // character.
    return m_tab.isEmpty() ? QString() : m_tab.front().toUpper() + m_tab.mid(1);
}

QString CommunityPanelModel::subtitle() const
{
    if (m_tab == "rankings")
        return tr("Stories worth following. Progress earned in-game.");
    if (m_tab == "online")
        return tr("See who's exploring Kanto, Johto and Hoenn.");
    if (m_tab == "stats")
        return tr("A closer look at your adventures and the community.");
    return {};
}

bool CommunityPanelModel::offline() const
{
    return model() && !model()->online();
}

QString CommunityPanelModel::message() const
{
    return model() ? QString::fromStdString(model()->communityMessage()) : QString();
}

// False once a snapshot exists, so later polls do not replace visible data with a loading state.
bool CommunityPanelModel::loading() const
{
    return model() && model()->communityLoading() && !model()->community();
}

QString CommunityPanelModel::updated() const
{
    if (!model() || !model()->community())
        return {};
    // generatedAt is in seconds since the epoch and is shown in the device's local time.
    const auto time = QDateTime::fromSecsSinceEpoch(model()->community()->generatedAt).time();
    return tr("Updated ") + QLocale().toString(time, QLocale::ShortFormat);
}

bool CommunityPanelModel::refreshEnabled() const
{
    return model() && model()->online() && !model()->communityLoading() && !model()->busy();
}

// Needs a snapshot that also marks its online part as available. The online getters test this
// before they dereference the snapshot.
bool CommunityPanelModel::onlineAvailable() const
{
    return model() && model()->community() && model()->community()->online.available;
}

bool CommunityPanelModel::onlineUnavailable() const
{
    return model() && !onlineAvailable() && !model()->communityLoading();
}

QString CommunityPanelModel::onlineTotal() const
{
    return onlineAvailable() ? count(model()->community()->online.total) : QString();
}

QString CommunityPanelModel::onlineNuzlocke() const
{
    return onlineAvailable() ? count(model()->community()->online.nuzlocke) : QString();
}

QVariantList CommunityPanelModel::regions() const
{
    QVariantList entries { QVariantMap { { "region", QString() }, { "title", tr("All regions") } } };
    for (const auto& region : QuorProfileLobbyModel::boardRegions())
        entries.append(QVariantMap { { "region", QString::fromStdString(region.rawValue()) },
            { "title", QString::fromStdString(region.title()) } });
    return entries;
}

void CommunityPanelModel::setOnlineRegion(const QString& region)
{
    m_onlineRegion = region;
    emit changed();
}

// An empty m_onlineRegion, the value of the “All regions” entry, lets every listed player through;
// otherwise the raw region values must match exactly.
QVariantList CommunityPanelModel::players() const
{
    QVariantList shown;
    if (!onlineAvailable())
        return shown;
    for (const auto& player : model()->community()->online.players) {
        const auto region = QString::fromStdString(player.region.rawValue());
        if (!m_onlineRegion.isEmpty() && region != m_onlineRegion)
            continue;
        shown.append(QVariantMap { { "id", QString::fromStdString(player.id()) },
            { "username", QString::fromStdString(player.username) },
            { "caption",
                QString::fromStdString(player.region.title()) + " · "
                    + (player.nuzlocke ? tr("Nuzlocke") : tr("Normal")) },
            { "nuzlocke", player.nuzlocke } });
    }
    return shown;
}

// Speaks of the list as received, before the region filter: with 100 of 250 players sent it says
// “first 100 of 250” whichever region is picked.
QString CommunityPanelModel::partialNote() const
{
    if (!onlineAvailable() || model()->community()->online.complete)
        return {};
    const auto& online = model()->community()->online;
    return tr("Showing the first %1 of %2 online players. A region filter applies to this displayed list.")
        .arg(online.players.size())
        .arg(online.total.value_or(0));
}

} // namespace quorhost
