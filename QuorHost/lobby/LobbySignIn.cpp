/*
 * Signs a player in or up, and keeps the login, the stored record, the client session and the
 * profile list in step. authenticate does its work in one perform step: check the name, send the
 * request, refuse a switch that would strand an open game, store the login, then load profiles and
 * security status. setLogin is also used at startup to restore a saved login.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/AccountNameCheck.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"

namespace quorhost {

using prylnetwork::ServiceProfileError;

QCoro::Task<> QuorProfileLobbyModel::authenticate(
    std::string login, std::string password, bool create, bool useLegacyProof, std::string email)
{
    co_await perform([this, login, password, create, useLegacyProof, email]() -> QCoro::Task<> {
        // A name the service could not give back is not sent: the player learns the rules at once.
        if (auto problem = accountNameProblem(login)) {
            setMessage(*problem);
            co_return;
        }
        std::optional<Action> action;
        if (create) {
            std::optional<std::string> legacyToken;
            // legacyTokenForSelectedServer throws when there is no usable token, which ends the
            // sign-up before anything is sent.
            if (useLegacyProof)
                legacyToken = legacyTokenForSelectedServer();
            std::optional<std::string> sentEmail;
            if (m_accountCapabilities && m_accountCapabilities->signupEmailRequired)
                sentEmail = email;
            action = Action::Signup { login, password, legacyToken, sentEmail };
        } else {
            action = Action::Login { login, password };
        }
        auto reply = co_await request(*action);
        const auto* session = reply.as<prylservices::ServiceLoginSession>();
        if (!session || !m_server)
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);

        // A loaded game that belongs to another account blocks the switch. This comes before the
        // new login is stored or set, so returning here leaves the previous one in place.
        if (m_player && m_player->loaded() && m_player->joinedProfile()
            && m_player->joinedProfile()->loginAccount != session->account) {
            setMessage("Sign in " + m_player->joinedProfile()->loginName
                + " to reconnect the open game, then save before switching accounts.");
            co_return;
        }
        auto signedIn = *session;
        // Stored before it is set: if storing throws, m_login and the client's session are
        // unchanged.
        co_await m_loginStorage->store(StoredLogin { *m_server, signedIn }.encoded());
        m_requestRevision += 1;
        setLogin(signedIn);
        if (m_client)
            m_client->setSession(signedIn);
        // Dropped here because loadSecurityIfAvailable may return early, which would leave the
        // previous account's status showing.
        setAccountSecurity(std::nullopt);
        co_await loadProfiles();
        co_await loadSecurityIfAvailable();
    });
}

QCoro::Task<> QuorProfileLobbyModel::loadProfiles()
{
    auto reply = co_await request(Action::Profiles {});
    const auto* list = reply.as<Reply::Profiles>();
    if (!list)
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    setProfiles(list->profiles, list->refused);
    // The selection is looked up again by id, so it shows the freshly loaded data and not the old
    // copy.
    if (m_selected)
        setSelected(profileWithID(m_selected->id));
}

void QuorProfileLobbyModel::setLogin(std::optional<prylservices::ServiceLoginSession> login)
{
    auto oldAccount = m_login ? std::optional(m_login->account) : std::nullopt;
    m_login = std::move(login);
    auto newAccount = m_login ? std::optional(m_login->account) : std::nullopt;
    // A renewed session for the same account keeps the community state. Going from no login to an
    // account, or back, counts as a change.
    if (oldAccount != newAccount) {
        clearCommunityState();
    }
    emit loginChanged();
    emit accountChanged();
}

} // namespace quorhost
