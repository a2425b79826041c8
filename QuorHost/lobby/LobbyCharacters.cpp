/*
 * Opens, lists, creates, claims and deletes the characters of the account that is logged in. Most
 * actions run as a coroutine inside perform, send one action through request and check the kind of
 * the reply before they change the lobby's state. Creating and claiming load the list again before
 * they select the new character, while a deletion takes the entry out locally. The character list
 * for a running game takes another path, communityRequest, and is tied to the account it was asked
 * for. Values used after an await are captured or passed by value, because the caller's own may be
 * gone by then.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

namespace quorhost {

using prylnetwork::ServiceProfileError;

QCoro::Task<> QuorProfileLobbyModel::select(Profile profile)
{
    // Selecting the moved character by any route settles the pending offer to open it, even if the
    // load below fails.
    if (m_movedCharacter && m_movedCharacter->profile == profile.id)
        m_movedCharacter.reset();
    co_await perform([this, profile]() -> QCoro::Task<> {
        // The profile passed in may be out of date, so only its id is used and the service's
        // current copy becomes the selection.
        auto reply = co_await request(Action::Profile { profile.id });
        const auto* fresh = reply.as<Reply::Profile>();
        if (!fresh)
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        setSelected(fresh->profile);
    });
}

QCoro::Task<> QuorProfileLobbyModel::openMovedCharacter()
{
    if (!m_movedCharacter)
        co_return;
    // Copied before the reset, since the name and region are still needed below. Because the
    // member is empty from here on, a second call during the wait does nothing.
    auto move = *m_movedCharacter;
    m_movedCharacter.reset();
    setMessage("");
    auto found = profileWithID(move.profile);
    // The list at hand may predate the move, so it gets one refresh and a second look before the
    // user is asked to do it.
    if (!found) {
        co_await refreshAccountAvailability();
        found = profileWithID(move.profile);
    }
    if (found) {
        co_await select(*found);
        co_return;
    }
    setMessage(
        "Refresh your characters to find " + move.username + " in " + prylservices::regionTitle(move) + ".");
}

LobbyGame::AccountCharacterSource QuorProfileLobbyModel::accountCharacterSource()
{
    QPointer<QuorProfileLobbyModel> self(this);
    // The account is fixed when the source is made, not when it is called. A source made for one
    // account therefore fails with sessionChanged after a switch to another, instead of listing
    // the wrong characters.
    const std::string account = m_login ? m_login->account : std::string();
    return [self, account] {
        if (!self)
            throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
        return self->listAccountCharacters(account);
    };
}

QCoro::Task<std::vector<std::string>> QuorProfileLobbyModel::listAccountCharacters(std::string account)
{
    QPointer<QuorProfileLobbyModel> self(this);
    if (!m_login || m_login->account != account)
        throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
    const auto reply = co_await communityRequest(Action::Profiles {}, true);
    const auto* list = reply.as<Reply::Profiles>();
    // Login and account are tested again because both can change during the wait, and another
    // account's characters must not enter this list. The pointer comes first: m_login is a member
    // and cannot be read once the lobby is gone.
    if (!self || !m_login || m_login->account != account)
        throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
    if (!list)
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    // The reply also refreshes the lobby's own list. The ids returned are those of the accepted
    // profiles; refused ones are left out.
    setProfiles(list->profiles, list->refused);
    std::vector<std::string> ids;
    for (const auto& profile : list->profiles)
        ids.push_back(profile.id);
    co_return ids;
}

// The conditions shared by both kinds of deletion: the server offers it, the user is logged in and
// online, and no game is shown. A player that still has a game loaded blocks deletion even while
// it is not shown.
bool QuorProfileLobbyModel::deletionOpen() const
{
    if (!m_accountCapabilities || !m_accountCapabilities->characterDeletion())
        return false;
    if (!m_login || !m_online || m_showingPlayer)
        return false;
    return !m_player || !m_player->loaded();
}

bool QuorProfileLobbyModel::canDeleteCharacter(const Profile& profile) const
{
    if (!deletionOpen())
        return false;
    if (!m_selected || m_selected->id != profile.id)
        return false;
    // Id and username must both match a listed entry, so a copy of the profile from before a
    // change of name is turned down.
    auto listed = std::any_of(m_profiles.begin(), m_profiles.end(),
        [&](const Profile& entry) { return entry.id == profile.id && entry.username == profile.username; });
    if (!listed || profile.state == Profile::State::travelPending || profile.runRecoveryPending())
        return false;
    return !hasLocalNuzlockeRecovery(profile.id);
}

QCoro::Task<> QuorProfileLobbyModel::deleteCharacter(Profile profile)
{
    co_await perform([this, profile]() -> QCoro::Task<> {
        // Checked when the work runs and not only when the button was drawn, as the selection or
        // the list may have changed in between. The username of the selected profile is compared
        // here because canDeleteCharacter compares only its id.
        if (!canDeleteCharacter(profile) || !m_selected || m_selected->username != profile.username)
            throw ServiceProfileError::server("character_deletion_unavailable");
        co_await deleteListed(profile.id, profile.username);
    });
}

// A refused profile may lack an id or a name, and the deletion has to send both. The test of the
// id comes before the last operand, which reads it.
bool QuorProfileLobbyModel::canDeleteRefusedCharacter(
    const prylservices::ServiceRefusedProfile& refused) const
{
    return deletionOpen() && refused.id && refused.username && !refused.unsettled
        && !hasLocalNuzlockeRecovery(*refused.id);
}

QCoro::Task<> QuorProfileLobbyModel::deleteRefusedCharacter(std::string id)
{
    co_await perform([this, id]() -> QCoro::Task<> {
        // Entries without an id never match, because the value searched for always holds one.
        const auto found = std::ranges::find(
            m_refusedProfiles, std::optional(id), &prylservices::ServiceRefusedProfile::id);
        if (found == m_refusedProfiles.end() || !canDeleteRefusedCharacter(*found))
            throw ServiceProfileError::server("character_deletion_unavailable");
        co_await deleteListed(id, *found->username);
    });
}

QCoro::Task<> QuorProfileLobbyModel::deleteListed(std::string id, std::string username)
{
    auto reply = co_await request(Action::DeleteProfile { id, username });
    const auto* deleted = reply.as<Reply::ProfileDeleted>();
    // The reply must name the same character by id and username before anything is removed
    // locally.
    if (!deleted || deleted->profile != id || deleted->username != username)
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    removeListed(id);
    if (m_selected && m_selected->id == id)
        setSelected(std::nullopt);
    // Both rankings may still contain the deleted character, so they are dropped; this method does
    // not load them again.
    m_nuzlockeLeaderboard.reset();
    m_battleRankings.reset();
    m_battleRankingsProfile.reset();
    emit communityChanged();
    setMessage(username + " was deleted. Your account and other characters are unchanged.");
}

QCoro::Task<> QuorProfileLobbyModel::create(std::string username, Region region, bool nuzlocke)
{
    co_await perform([this, username, region, nuzlocke]() -> QCoro::Task<> {
        // Both checks come before the request, so a missing update or missing game files stop the
        // creation before the service makes a character.
        if (nuzlocke && !nuzlockeCreationAvailable())
            throw ServiceProfileError::server("update_required");
        co_await requireGameFiles(region);
        auto reply = co_await request(Action::CreateProfile { username, region, nuzlocke });
        const auto* created = reply.as<Reply::Profile>();
        if (!created)
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        auto character = created->profile;
        // The list is loaded first, so that the character is selected after the lobby's list has
        // been brought up to date.
        co_await loadProfiles();
        setSelected(character);
    });
}

QCoro::Task<> QuorProfileLobbyModel::claimLegacy(Region region)
{
    co_await perform([this, region]() -> QCoro::Task<> {
        auto token = legacyTokenForSelectedServer();
        auto reply = co_await request(Action::ClaimLegacy { token, region });
        const auto* claimed = reply.as<Reply::Profile>();
        if (!claimed)
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        auto character = claimed->profile;
        co_await loadProfiles();
        setSelected(character);
    });
}

std::optional<std::string> QuorProfileLobbyModel::nuzlockeJoinIssue(const Profile& profile) const
{
    // The ended run is tested first, because such a character could otherwise pass the support
    // check below. A character without Nuzlocke rules passes that check at once; a Nuzlocke one
    // needs both this program and its own profile to support the rules.
    if (profile.runEnded())
        return "This run has ended. Its final results are preserved; it cannot be resumed.";
    if (!profile.nuzlocke() || (nuzlockeRuntimeReady() && profile.supportsNuzlockeRules()))
        return std::nullopt;
    return "This character needs an update with full Nuzlocke support before it can join.";
}

} // namespace quorhost
