/*
 * Closes, reconnects or signs out of the open game without losing its progress. Each way first
 * asks the player to park or pause, and a refusal stops the step before lobby state is dropped.
 * returnToProfiles guards itself with m_busy, logout runs inside perform, and reconnectProfile
 * leaves that to joinSelected.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

namespace quorhost {

using prylnetwork::ServiceProfileError;

QCoro::Task<> QuorProfileLobbyModel::returnToProfiles()
{
    if (m_busy)
        co_return;
    setBusy(true);
    setMessage("");
    // Copied now because the player is dropped below, while tellIfDeleted still needs the binding
    // to keep a save.
    const std::optional<QuorProfileBinding> left = m_player ? m_player->joinedProfile() : std::nullopt;
    if (auto player = m_player) {
        std::exception_ptr refusal;
        try {
            co_await player->parkForProfileSwitch();
        } catch (...) {
            refusal = std::current_exception();
        }
        // The player stays open after a refusal. Its own message, if it has one, is more exact and
        // is not overwritten.
        if (refusal) {
            if (player->message().isEmpty())
                player->setMessage(QStringLiteral(
                    "Finish the current save or trade recovery before returning to your characters."));
            setMessage(describe(refusal));
            setBusy(false);
            co_return;
        }
    }
    setPlayer(nullptr);
    setSelected(std::nullopt);
    setShowingPlayer(false);
    setBusy(false);
    if (!m_online)
        co_return;
    co_await refreshAccountAvailability();
    if (left)
        co_await tellIfDeleted(*left);
}

QCoro::Task<> QuorProfileLobbyModel::reconnectProfile()
{
    // A Nuzlocke game is not paused here; joinBody pauses it once the run has been fetched and
    // found joinable.
    if (m_player && m_player->loaded()
        && (!m_player->joinedProfile() || !m_player->joinedProfile()->profile.nuzlocke())) {
        std::exception_ptr refusal;
        try {
            co_await m_player->pauseForProfileRenewal();
        } catch (...) {
            refusal = std::current_exception();
        }
        if (refusal) {
            setMessage(describe(refusal));
            co_return;
        }
    }
    setShowingPlayer(false);
    // Selecting the open game's own character makes joinBody treat the join as a renewal and keep
    // the game.
    if (m_player && m_player->joinedProfile())
        setSelected(m_player->joinedProfile()->profile);
    if (m_login)
        co_await joinSelected();
    else
        setMessage("Sign in again to reconnect this profile. Your game is retained.");
}

QCoro::Task<> QuorProfileLobbyModel::logout()
{
    co_await perform([this]() -> QCoro::Task<> { co_await signOutBody(); });
}

QCoro::Task<> QuorProfileLobbyModel::signOutBody()
{
    bool expired = false;
    if (m_login) {
        try {
            m_login->validate(m_environment.now());
        } catch (...) {
            expired = true;
        }
    }
    auto forgetAccount = [this] {
        setLogin(std::nullopt);
        setProfiles({});
        setSelected(std::nullopt);
        setShowingPlayer(false);
        setAccountSecurity(std::nullopt);
        setSecurityMessage("");
    };
    if (expired) {
        // No request can be sent with an expired session: the game waits, paused, for the next sign-in.
        if (m_player && m_player->loaded())
            co_await m_player->pauseForProfileRenewal();
        try {
            co_await m_loginStorage->remove();
        } catch (...) {
            // The expired record is refused at the next start-up anyway.
        }
        if (m_client)
            m_client->setSession(std::nullopt);
        // Raising the revision makes request() discard replies to anything sent before the
        // sign-out.
        m_requestRevision += 1;
        forgetAccount();
        setMessage("Sign in again to reconnect the open game before switching accounts.");
        co_return;
    }
    // Parking comes before the Logout request: if the game cannot be parked, the exception leaves
    // the session intact.
    if (m_player)
        co_await m_player->parkForProfileSwitch();
    auto reply = co_await request(Action::Logout {});
    if (!reply.as<Reply::LoggedOut>())
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    // The stored login is removed only after the service has confirmed. The revision rises after
    // the reply too, since request() would otherwise reject that reply as belonging to another
    // session.
    co_await m_loginStorage->remove();
    m_requestRevision += 1;
    if (m_client)
        m_client->setSession(std::nullopt);
    forgetAccount();
}

} // namespace quorhost
