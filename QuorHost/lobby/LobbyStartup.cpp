/*
 * Brings the lobby from launch to ready and keeps it in step with the network and the scene. start
 * picks a server, restores the saved login, creates the client, lists the games and then asks for
 * the account's availability. Later changes arrive through pathChanged and setActive, which keep
 * the client active while the scene is active and the network is up. refreshAccountAvailability is
 * the common way to reload capabilities, profiles and security status.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"

#include "PrylServices/ServiceAccountError.hpp"

namespace quorhost {

namespace {

constexpr const char* reconnectText = "Sign in to reconnect your account. Your game profiles remain saved.";

} // namespace

prylservices::ServiceProfile LobbyEnvironment::defaultServerProfile() const
{
    if (defaultServer)
        return *defaultServer;
    return prylservices::ServiceProfile::make("Quor", defaultServerOrigin, "account-login",
        prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
}

QCoro::Task<> QuorProfileLobbyModel::start(bool active)
{
    const bool changed = active != m_sceneActive;
    m_sceneActive = active;
    if (changed)
        emit sceneActiveChanged();
    // Later calls pass on the active state and stop; the startup below runs once.
    if (m_started) {
        if (m_client)
            m_client->setActive(active && m_online);
        co_return;
    }
    m_started = true;
    m_monitor = m_environment.pathMonitor();
    // The callback holds a weak flag, so a network report that arrives after the model is gone
    // finds it expired and does not touch this.
    std::weak_ptr<bool> alive = m_alive;
    m_monitor->start([this, alive](platform::NetworkPathStatus status) {
        if (auto living = alive.lock(); living && *living)
            pathChanged(status);
    });

    co_await m_legacy->restore();
    // Lowest to highest, the server comes from the default, the legacy profile, or the stored
    // login record further down, which replaces either.
    std::optional<prylservices::ServiceProfile> chosen = m_legacy->profile();
    if (!chosen) {
        try {
            chosen = m_environment.defaultServerProfile();
        } catch (...) {
            setMessage(describe(std::current_exception()));
            setReady(true);
            co_return;
        }
    }

    // Empty storage is not an error and shows no message. A failed load or a record that does not
    // decode sets unreadable, which asks the player to sign in again.
    std::optional<std::vector<std::uint8_t>> stored;
    bool unreadable = false;
    try {
        stored = co_await m_loginStorage->load();
    } catch (...) {
        unreadable = true;
    }
    if (stored) {
        if (auto record = StoredLogin::decode(*stored)) {
            chosen = record->server;
            try {
                // validate throws before setLogin is reached, so a rejected session is never set,
                // while the server chosen just above remains.
                record->login.validate(m_environment.now());
                setLogin(record->login);
            } catch (...) {
                // An expired or malformed session keeps its server; the sign-in form asks again.
            }
        } else {
            unreadable = true;
        }
    }
    if (unreadable)
        setMessage(reconnectText);

    m_server = chosen;
    try {
        // Called for its exception alone; the token is discarded. It compares against m_server,
        // which must be set first.
        legacyTokenForSelectedServer();
        m_legacyAvailable = true;
    } catch (...) {
        m_legacyAvailable = false;
    }
    emit legacyAvailableChanged();

    try {
        if (m_client)
            m_client->shutdown();
        m_client.reset();
        m_client = prylservices::ServiceProfileClient::create(
            *m_server, m_environment.http(), m_environment.clock(), m_environment.now);
        m_client->setSession(m_login);
        // Reads the members and not the active argument, since scene and network can both have
        // changed during the awaits above.
        m_client->setActive(m_sceneActive && m_online);
    } catch (...) {
        m_client.reset();
        // The failure exits set ready as well, so the lobby does not stay in its starting state.
        setReady(true);
        setMessage(describe(std::current_exception()));
        co_return;
    }

    try {
        setGames(co_await m_environment.library->games());
    } catch (...) {
        setReady(true);
        setMessage(describe(std::current_exception()));
        co_return;
    }
    setSoulSilverAvailable(co_await soulSilverReady());
    // Set before the refresh, because pathChanged and setActive start no refresh of their own
    // until m_ready is true.
    setReady(true);
    if (m_online)
        co_await refreshAccountAvailability();
}

void QuorProfileLobbyModel::pathChanged(platform::NetworkPathStatus status)
{
    bool satisfied = status == platform::NetworkPathStatus::satisfied;
    // Worked out before setOnline overwrites m_online. Two satisfied reports in a row therefore
    // cause at most one refresh, on the first.
    bool cameOnline = satisfied && !m_online;
    setOnline(satisfied);
    if (m_client)
        m_client->setActive(satisfied && m_sceneActive);
    if (cameOnline && m_ready && !m_busy)
        refreshAccountAvailability();
}

void QuorProfileLobbyModel::setActive(bool active)
{
    m_sceneActive = active;
    if (m_client)
        m_client->setActive(active && m_online);
    if (active) {
        if (m_ready && m_online && !m_busy && !m_showingPlayer)
            refreshAccountAvailability();
    } else {
        // Leaving the scene advances the request revision, as a completed sign-in does, and drops
        // an open ferry review unless a step is running.
        m_requestRevision += 1;
        if (m_ferryReview && !m_busy)
            cancelFerryReview(m_ferryReview->id);
    }
}

QCoro::Task<> QuorProfileLobbyModel::refreshAccountAvailability()
{
    co_await perform([this]() -> QCoro::Task<> {
        std::optional<Reply> reply;
        try {
            reply = co_await request(Action::Capabilities {});
        } catch (...) {
            // Without capabilities the characters still load.
        }
        if (reply) {
            if (const auto* capabilities = reply->as<prylservices::ServiceAccountCapabilities>()) {
                // Changed capabilities make the old security status stale, so it is cleared and
                // loaded again below if there is a login.
                if (m_accountCapabilities != *capabilities)
                    setAccountSecurity(std::nullopt);
                setAccountCapabilities(*capabilities);
            }
        }
        if (!m_login)
            co_return;
        co_await loadProfiles();
        co_await loadSecurityIfAvailable();
    });
}

std::string QuorProfileLobbyModel::legacyTokenForSelectedServer() const
{
    // Gives the legacy token if the legacy profile covers the selected server and its account is
    // connected. A different server and a missing token raise different errors, so the player can
    // be told which one applies.
    auto legacyProfile = m_legacy->profile();
    if (!m_server || !legacyProfile || !sameServerScope(*m_server, *legacyProfile))
        throw prylnetwork::ServiceProfileError::server("legacy_server_mismatch");
    if (m_legacy->state() == prylservices::ServiceAccountState::connected) {
        if (auto token = m_legacy->token(prylservices::ServiceAccount::credentialID))
            return *token;
    }
    throw prylnetwork::ServiceProfileError(prylnetwork::ServiceProfileError::Case::credentialRejected);
}

} // namespace quorhost
