/*
 * Loads the community feeds, the friends and the direct messages into the lobby model and
 * announces changes with communityChanged. A feed raises its own loading flag, awaits the request
 * and keeps the reply only if the account and scene still fit; a failed request leaves the old
 * values and sets a message. The social calls rely on two counters instead,
 * m_socialFriendsRevision for refreshes of the friends list and m_socialRevision for the open
 * conversation, to drop replies that a newer action has overtaken. After an await, the loading
 * methods test a QPointer before they touch members, since the model may have been destroyed.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/LobbyErrorText.hpp"

#include <QPointer>

namespace quorhost {

using prylnetwork::ServiceProfileError;

namespace {

ServiceProfileError wrongReply()
{
    return ServiceProfileError(ServiceProfileError::Case::invalidResponse);
}

} // namespace

// The loading and busy flags are left alone: they belong to requests still under way, which lower
// them on their return.
void QuorProfileLobbyModel::clearCommunityState()
{
    m_community.reset();
    m_communityMessage.clear();
    m_nuzlockeLeaderboard.reset();
    m_nuzlockeLeaderboardMessage.clear();
    m_battleRankings.reset();
    m_battleRankingsMessage.clear();
    m_battleRankingsProfile.reset();
    m_savedStatsUpdatedAt.reset();
    m_savedStatsMessage.clear();
    m_movedCharacter.reset();
    m_friends.reset();
    m_directThread.reset();
    m_socialMessage.clear();
    m_selectedDirectFriend.reset();
    // Raising both counters makes refreshes of friends and messages that are still waiting drop
    // their results, so they cannot refill the state just cleared.
    m_socialRevision += 1;
    m_socialFriendsRevision += 1;
    emit communityChanged();
}

// The loading argument is the flag of the feed that asks, so different feeds can load side by side
// but one feed does not load twice at once. Callers read m_login right after this test and rely on
// it having a value.
bool QuorProfileLobbyModel::feedMayLoad(bool loading, bool duringGameplay) const
{
    return !loading && !m_busy && m_online && m_sceneActive && (!m_showingPlayer || duringGameplay)
        && m_login.has_value();
}

// Asked after the wait. It does not look at m_busy or m_online, so a reply that has arrived is
// still kept when the connection state changed meanwhile; another account or an inactive scene
// discards it.
bool QuorProfileLobbyModel::feedStillCurrent(const std::string& account, bool duringGameplay) const
{
    return m_login && m_login->account == account && m_sceneActive && (!m_showingPlayer || duringGameplay);
}

// An exception and a reply of the wrong kind both become an empty result, and each caller words
// its own message. The value is copied out because the pointer leads into the local reply.
template <typename Value>
QCoro::Task<std::optional<Value>> QuorProfileLobbyModel::communityFeed(Action action, bool duringGameplay)
{
    try {
        auto reply = co_await communityRequest(std::move(action), duringGameplay);
        if (const auto* received = reply.template as<Value>())
            co_return *received;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> QuorProfileLobbyModel::loadNuzlockeLeaderboard(bool duringGameplay)
{
    if (!feedMayLoad(m_nuzlockeLeaderboardLoading, duringGameplay))
        co_return;
    // Copied now, to be compared with the login found after the wait.
    auto account = m_login->account;
    QPointer<QuorProfileLobbyModel> self(this);
    // Raised before the await, so that a second call in the meantime ends at feedMayLoad.
    m_nuzlockeLeaderboardLoading = true;
    emit communityChanged();
    const std::optional<prylservices::ServiceNuzlockeLeaderboard> board
        = co_await communityFeed<prylservices::ServiceNuzlockeLeaderboard>(
            Action::NuzlockeLeaderboard { 20, 0 }, duringGameplay);
    if (!self)
        co_return;
    if (feedStillCurrent(account, duringGameplay)) {
        // Only the message changes on failure; a board loaded earlier stays visible.
        if (board) {
            m_nuzlockeLeaderboard = board;
            m_nuzlockeLeaderboardMessage.clear();
        } else {
            m_nuzlockeLeaderboardMessage = "The Nuzlocke leaderboard is unavailable. Refresh to try again.";
        }
    }
    // Lowered even when the reply was discarded, as a flag left up would keep this feed from ever
    // loading again.
    m_nuzlockeLeaderboardLoading = false;
    emit communityChanged();
}

QCoro::Task<> QuorProfileLobbyModel::loadBattleRankings(std::optional<Region> region, bool duringGameplay)
{
    if (!feedMayLoad(m_battleRankingsLoading, duringGameplay))
        co_return;
    auto account = m_login->account;
    // The selected character, or else the first listed one, is fixed before the wait because the
    // selection may change during it. With no characters the request goes out without a profile.
    std::optional<Profile> asked = m_selected;
    if (!asked && !m_profiles.empty())
        asked = m_profiles.front();
    QPointer<QuorProfileLobbyModel> self(this);
    m_battleRankingsLoading = true;
    emit communityChanged();
    const std::optional<prylservices::ServiceBattleRankings> rankings
        = co_await communityFeed<prylservices::ServiceBattleRankings>(
            Action::BattleRankings { region, 50, 0, asked ? std::optional(asked->id) : std::nullopt },
            duringGameplay);
    if (!self)
        co_return;
    if (feedStillCurrent(account, duringGameplay)) {
        if (rankings) {
            m_battleRankings = rankings;
            // Kept with the rankings, so they stay tied to the character they were asked for and
            // not to the one selected now.
            m_battleRankingsProfile = asked;
            m_battleRankingsMessage.clear();
        } else {
            m_battleRankingsMessage = "Battle rankings are unavailable. Refresh to try again.";
        }
    }
    m_battleRankingsLoading = false;
    emit communityChanged();
}

QCoro::Task<> QuorProfileLobbyModel::refreshCommunity(bool duringGameplay)
{
    if (!feedMayLoad(m_communityLoading, duringGameplay))
        co_return;
    // A server without this capability gets a message and no request, and the loading flag is
    // never raised.
    if (!m_accountCapabilities || !m_accountCapabilities->community()) {
        m_communityMessage = "Community activity is not available on this server yet.";
        emit communityChanged();
        co_return;
    }
    auto account = m_login->account;
    QPointer<QuorProfileLobbyModel> self(this);
    m_communityLoading = true;
    emit communityChanged();
    const std::optional<prylservices::ServiceCommunitySnapshot> snapshot
        = co_await communityFeed<prylservices::ServiceCommunitySnapshot>(
            Action::Community {}, duringGameplay);
    if (!self)
        co_return;
    if (feedStillCurrent(account, duringGameplay)) {
        if (snapshot) {
            m_community = snapshot;
            m_communityMessage.clear();
        } else {
            m_communityMessage = "Could not refresh community activity. Try again when connected.";
        }
    }
    m_communityLoading = false;
    emit communityChanged();
}

QCoro::Task<> QuorProfileLobbyModel::refreshSavedStats(bool duringGameplay)
{
    if (!feedMayLoad(m_savedStatsLoading, duringGameplay))
        co_return;
    auto account = m_login->account;
    QPointer<QuorProfileLobbyModel> self(this);
    m_savedStatsLoading = true;
    emit communityChanged();
    std::optional<Reply> reply;
    // Only the request is inside the try block, so an empty reply below means that it failed.
    try {
        reply = co_await communityRequest(Action::Profiles {}, duringGameplay);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (feedStillCurrent(account, duringGameplay)) {
        if (!reply) {
            m_savedStatsMessage = "Saved character stats could not refresh. Showing the last loaded values.";
        } else if (const auto* list = reply->as<Reply::Profiles>()) {
            // The same reply carries the whole character list, so refreshing the stats also
            // updates the characters of the lobby.
            setProfiles(list->profiles, list->refused);
            // Set only on success, so after a failed refresh the time still tells how old the
            // shown values are.
            m_savedStatsUpdatedAt = m_environment.now();
            m_savedStatsMessage.clear();
        }
    }
    m_savedStatsLoading = false;
    emit communityChanged();
}

void QuorProfileLobbyModel::selectDirectFriend(std::optional<std::string> friendID)
{
    // Choosing the same friend again keeps the loaded thread and does not invalidate a refresh
    // under way.
    if (friendID == m_selectedDirectFriend)
        return;
    m_selectedDirectFriend = std::move(friendID);
    m_directThread.reset();
    m_socialMessage.clear();
    // The friend id alone cannot tell an old reply from a new one. If a refresh for A starts at
    // revision 4, a switch to B makes it 5 and back to A makes it 6; the friend matches again, but
    // 4 does not, and the old reply is dropped.
    m_socialRevision += 1;
    emit communityChanged();
}

void QuorProfileLobbyModel::keepFriends(prylservices::ServiceFriendsSnapshot snapshot)
{
    m_friends = std::move(snapshot);
    m_socialMessage.clear();
    emit communityChanged();
    // A conversation stays open only with someone in the new list. When that friend has been
    // removed, the selection and its thread are cleared after the list is stored.
    if (m_selectedDirectFriend) {
        auto stillFriend = std::any_of(m_friends->friends.begin(), m_friends->friends.end(),
            [&](const auto& person) { return person.player == *m_selectedDirectFriend; });
        if (!stillFriend)
            selectDirectFriend(std::nullopt);
    }
}

QCoro::Task<> QuorProfileLobbyModel::refreshFriends(std::string profile)
{
    // A refresh is skipped, not queued, while an action or another refresh runs. It has a flag of
    // its own, so it does not hold up updateFriend or sendDirectMessage, which test only
    // m_socialBusy.
    if (m_socialBusy || m_socialRefreshBusy)
        co_return;
    m_socialRefreshBusy = true;
    QPointer<QuorProfileLobbyModel> self(this);
    auto revision = m_socialFriendsRevision;
    std::exception_ptr failure;
    std::optional<prylservices::ServiceFriendsSnapshot> snapshot;
    try {
        auto reply = co_await communityRequest(Action::Friends { profile }, true);
        const auto* received = reply.as<prylservices::ServiceFriendsSnapshot>();
        if (!received || received->profile != profile)
            throw wrongReply();
        snapshot = *received;
    } catch (...) {
        // Kept for later because turning it into a message writes to the model, which may no
        // longer exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An updateFriend begun during the wait has raised the counter, say from 7 to 8. This reply
    // may then predate that action, so neither its list nor its error is used.
    if (revision == m_socialFriendsRevision) {
        if (snapshot) {
            keepFriends(*snapshot);
        } else {
            m_socialMessage = describeSocialError(failure);
            emit communityChanged();
        }
    }
    m_socialRefreshBusy = false;
}

QCoro::Task<bool> QuorProfileLobbyModel::updateFriend(
    prylservices::ServiceProfileAction action, std::string profile)
{
    if (m_socialBusy)
        co_return false;
    m_socialBusy = true;
    // Both counters go up, so friends and message refreshes already waiting cannot overwrite what
    // this action brings.
    m_socialRevision += 1;
    m_socialFriendsRevision += 1;
    emit communityChanged();
    QPointer<QuorProfileLobbyModel> self(this);
    std::exception_ptr failure;
    std::optional<prylservices::ServiceFriendsSnapshot> snapshot;
    try {
        auto reply = co_await communityRequest(std::move(action), true);
        const auto* received = reply.as<prylservices::ServiceFriendsSnapshot>();
        if (!received || received->profile != profile)
            throw wrongReply();
        snapshot = *received;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (snapshot)
        keepFriends(*snapshot);
    else
        m_socialMessage = describeSocialError(failure);
    m_socialBusy = false;
    emit communityChanged();
    // No failure means that a snapshot for this profile arrived and was stored; a reply of the
    // wrong kind or for another profile was turned into a failure above.
    co_return !failure;
}

QCoro::Task<> QuorProfileLobbyModel::refreshDirectMessages(std::string profile, std::string friendID)
{
    if (m_selectedDirectFriend != friendID || m_socialBusy)
        co_return;
    QPointer<QuorProfileLobbyModel> self(this);
    // Noted but not raised: a refresh makes nothing else stale. Should a send, a friend action or
    // a change of friend raise it meanwhile, both the thread and any error of this call are
    // dropped.
    auto revision = m_socialRevision;
    std::exception_ptr failure;
    std::optional<prylservices::ServiceDirectMessages> thread;
    try {
        auto reply = co_await communityRequest(Action::DirectMessages { profile, friendID }, true);
        const auto* received = reply.as<prylservices::ServiceDirectMessages>();
        if (!received || received->profile != profile || received->friendID != friendID)
            throw wrongReply();
        thread = *received;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (thread && m_selectedDirectFriend == friendID && revision == m_socialRevision) {
        m_directThread = thread;
        m_socialMessage.clear();
    } else if (failure && revision == m_socialRevision) {
        m_socialMessage = describeSocialError(failure);
    }
    emit communityChanged();
}

QCoro::Task<bool> QuorProfileLobbyModel::sendDirectMessage(
    std::string profile, std::string friendID, std::string text, std::string nonce)
{
    if (m_socialBusy || m_selectedDirectFriend != friendID)
        co_return false;
    m_socialBusy = true;
    // The send takes a revision of its own. That makes earlier message refreshes stale, and
    // finding the same number after the wait shows that nothing newer has happened. The friends
    // counter stays, since a message does not change the friends list.
    auto sent = m_socialRevision + 1;
    m_socialRevision = sent;
    QPointer<QuorProfileLobbyModel> self(this);
    std::exception_ptr failure;
    std::optional<prylservices::ServiceDirectMessages> thread;
    try {
        auto reply
            = co_await communityRequest(Action::DirectMessage { profile, friendID, text, nonce }, true);
        const auto* received = reply.as<prylservices::ServiceDirectMessages>();
        if (!received || received->profile != profile || received->friendID != friendID)
            throw wrongReply();
        thread = *received;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    bool current = m_selectedDirectFriend == friendID && m_socialRevision == sent;
    // The result says whether the reply became the visible thread, not whether the service took
    // the message. After a switch to another friend it is false even for a good reply.
    bool shown = thread && current;
    if (shown) {
        m_directThread = thread;
        m_socialMessage.clear();
    } else if (failure && current) {
        m_socialMessage = describeSocialError(failure);
    }
    // Lowered whether or not the reply was used, because the other social calls refuse to start
    // while it is up.
    m_socialBusy = false;
    emit communityChanged();
    co_return shown;
}

} // namespace quorhost
