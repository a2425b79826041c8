/*
 * Builds the lobby model's credential stores, ends them in a fixed order, and holds the setters
 * and reads that the lobby's longer actions and the QML properties go through. Data runs one way:
 * a setter stores the new value and then emits its signal, so a listener that reads back sees the
 * new state. Some setters emit only on a real change, others on each call. The account
 * capabilities also feed one process-wide flag, from which the static region lists are computed
 * without a model at hand.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/LobbyErrorText.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "PrylServices/QuorServices.hpp"

#include <QVariantMap>

#include <atomic>

namespace quorhost {

namespace {

// Set from the capabilities of the server the lobby speaks to; read by every region list.
std::atomic<bool> replacementRegionsLaunchedFlag { false };

// Keeps the keychain namespace from shrinking to a bare ".services" when the environment names no
// bundle.
const std::string& bundleOrDefault(const std::string& identifier)
{
    static const std::string fallback = "com.tellurim.quor";
    return identifier.empty() ? fallback : identifier;
}

} // namespace

// The namespace is read from m_environment, not from the parameter, which has been moved from by
// then. This relies on m_environment being declared before m_serviceNamespace in the class.
QuorProfileLobbyModel::QuorProfileLobbyModel(LobbyEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_serviceNamespace(bundleOrDefault(m_environment.bundleIdentifier) + ".services")
{
    // Both credential items share the namespace and differ only by account name. The environment's
    // credentialStorage must be set, since calling an empty std::function throws.
    m_loginStorage = m_environment.credentialStorage(m_serviceNamespace, StoredLogin::keychainAccount);
    m_legacy = prylservices::ServiceAccount::create(
        m_environment.credentialStorage(m_serviceNamespace, legacyKeychainAccount));
    // The handler is a public std::function that can be copied out of the model, so it holds the
    // flag weakly and does not trust `this` alone.
    std::weak_ptr<bool> alive = m_alive;
    nuzlockeRecoveryHandler = [this, alive](QuorNuzlockeRecoveryContext context) -> QCoro::Task<> {
        auto living = alive.lock();
        // Two ways of being gone: the flag was freed with the model, or another holder still keeps
        // it and the destructor has set it to false.
        if (!living || !*living)
            throw prylnetwork::ServiceProfileError(
                prylnetwork::ServiceProfileError::Case::credentialRejected);
        co_await finishNuzlockeRecovery(std::move(context));
    };
}

QuorProfileLobbyModel::~QuorProfileLobbyModel()
{
    *m_alive = false;
    // The flag is already false here, so a callback that checks it during the cancel or the
    // shutdown leaves the model alone.
    if (m_monitor)
        m_monitor->cancel();
    if (m_client)
        m_client->shutdown();
}

std::string QuorProfileLobbyModel::describe(std::exception_ptr error)
{
    // The words may be the general ones alone: the log keeps what went wrong.
    std::string text = describeLobbyError(error);
    logShownFailure(lobbyLog(), text, error, isGeneralLobbyText(text));
    return text;
}

void QuorProfileLobbyModel::setMessage(std::string message)
{
    // Cleared before the equality check, so that setting the same text again still stops the next
    // service answer from wiping it. A caller that wants the flag has to raise it after this call.
    m_messageAwaitsService = false;
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

std::optional<std::string> QuorProfileLobbyModel::keychainNotice() const
{
    if (!m_loginStorage->sessionOnly())
        return std::nullopt;
    return prylservices::QuorServices::sessionOnlyNotice;
}

void QuorProfileLobbyModel::setSelected(std::optional<Profile> profile)
{
    m_selected = std::move(profile);
    emit selectedChanged();
}

// Both lists change under one signal. A call that passes no refused characters empties that list.
void QuorProfileLobbyModel::setProfiles(
    std::vector<Profile> profiles, std::vector<prylservices::ServiceRefusedProfile> refused)
{
    m_profiles = std::move(profiles);
    m_refusedProfiles = std::move(refused);
    emit profilesChanged();
}

// The selection is left as it is, even when it is the removed character, and the signal goes out
// even if neither list held the id.
void QuorProfileLobbyModel::removeListed(const std::string& id)
{
    std::erase_if(m_profiles, [&](const Profile& profile) { return profile.id == id; });
    std::erase_if(m_refusedProfiles, [&](const auto& refused) { return refused.id == id; });
    emit profilesChanged();
}

void QuorProfileLobbyModel::setBusy(bool value)
{
    if (m_busy != value) {
        m_busy = value;
        emit busyChanged();
    }
}

void QuorProfileLobbyModel::setReady(bool value)
{
    if (m_ready != value) {
        m_ready = value;
        emit readyChanged();
    }
}

void QuorProfileLobbyModel::setOnline(bool value)
{
    if (m_online != value) {
        m_online = value;
        emit onlineChanged();
    }
}

void QuorProfileLobbyModel::setShowingPlayer(bool value)
{
    if (m_showingPlayer != value) {
        m_showingPlayer = value;
        emit showingPlayerChanged();
    }
}

void QuorProfileLobbyModel::setPlayer(std::shared_ptr<LobbyGame> player)
{
    m_player = std::move(player);
    emit playerChanged();
}

void QuorProfileLobbyModel::setGames(std::vector<prylruntime::LibraryGame> games)
{
    m_games = std::move(games);
    emit gamesChanged();
}

void QuorProfileLobbyModel::setSoulSilverAvailable(bool value)
{
    m_soulSilverAvailable = value;
    emit gamesChanged();
}

void QuorProfileLobbyModel::setAccountCapabilities(
    std::optional<prylservices::ServiceAccountCapabilities> capabilities)
{
    m_accountCapabilities = std::move(capabilities);
    // Absent capabilities reset the flag to false. It is stored before the signal, so listeners
    // that rebuild their region lists read the new value.
    replacementRegionsLaunchedFlag
        = m_accountCapabilities && m_accountCapabilities->replacementRegionsLaunched();
    emit accountChanged();
}

void QuorProfileLobbyModel::setAccountSecurity(std::optional<prylservices::ServiceAccountSecurity> security)
{
    m_accountSecurity = std::move(security);
    emit accountChanged();
}

void QuorProfileLobbyModel::setSecurityMessage(std::string text)
{
    m_securityMessage = std::move(text);
    emit accountChanged();
}

// Returns a copy, which stays valid when the list is replaced later.
std::optional<QuorProfileLobbyModel::Profile> QuorProfileLobbyModel::profileWithID(
    const std::string& id) const
{
    for (const auto& profile : m_profiles) {
        if (profile.id == id)
            return profile;
    }
    return std::nullopt;
}

std::optional<std::string> QuorProfileLobbyModel::retainedOwnerLogin() const
{
    if (m_player && m_player->loaded() && m_player->joinedProfile())
        return m_player->joinedProfile()->loginName;
    return std::nullopt;
}

// False also while the account security is not loaded, so it does not prove that nothing is
// required.
bool QuorProfileLobbyModel::accountRequirementsPending() const
{
    return m_accountSecurity && m_accountSecurity->requiresEmailBeforeJoining();
}

bool QuorProfileLobbyModel::currentPoliciesAccepted() const
{
    return m_accountSecurity && m_accountSecurity->hasAcceptedPolicies(m_accountCapabilities);
}

// Unknown security counts as not accepted: with policiesRequired true and no security loaded, this
// returns true.
bool QuorProfileLobbyModel::policyAcceptancePending() const
{
    return m_accountCapabilities && m_accountCapabilities->policiesRequired && !currentPoliciesAccepted();
}

std::optional<prylservices::ServicePolicyReview> QuorProfileLobbyModel::policyReview() const
{
    if (!m_login || !m_accountCapabilities || !m_server)
        return std::nullopt;
    return prylservices::ServicePolicyReview::make(
        m_login->account, *m_accountCapabilities, m_server->origin);
}

bool QuorProfileLobbyModel::replacementRegionsLaunched()
{
    return replacementRegionsLaunchedFlag;
}

bool QuorProfileLobbyModel::testGamesVisible()
{
    // The desktop build carries no validation bundle identifier, so only the server's catalogue opens them.
    return replacementRegionsLaunched();
}

std::vector<QuorProfileLobbyModel::Region> QuorProfileLobbyModel::visibleRegions()
{
    return Region::visible(testGamesVisible());
}

// Both arguments come from the same flag, so boards and creatable regions open together with the
// test games.
std::vector<QuorProfileLobbyModel::Region> QuorProfileLobbyModel::boardRegions()
{
    return Region::boards(testGamesVisible(), replacementRegionsLaunched());
}

std::vector<QuorProfileLobbyModel::Region> QuorProfileLobbyModel::creatableRegions()
{
    return Region::creatable(testGamesVisible(), replacementRegionsLaunched());
}

QString QuorProfileLobbyModel::loginName() const
{
    return m_login ? QString::fromStdString(m_login->login) : QString();
}

// Builds a new list on each read, without the refused characters.
QVariantList QuorProfileLobbyModel::profileList() const
{
    QVariantList list;
    for (const auto& profile : m_profiles) {
        list.append(QVariantMap { { "id", QString::fromStdString(profile.id) },
            { "username", QString::fromStdString(profile.username) },
            { "region", QString::fromStdString(profile.region.rawValue()) },
            { "regionTitle", QString::fromStdString(profile.region.title()) },
            { "nuzlocke", profile.nuzlocke() },
            { "travelPending", profile.state == Profile::State::travelPending } });
    }
    return list;
}

QString QuorProfileLobbyModel::selectedID() const
{
    return m_selected ? QString::fromStdString(m_selected->id) : QString();
}

PlayerModel* QuorProfileLobbyModel::playerModel() const
{
    return m_player ? m_player->playerModel() : nullptr;
}

void QuorProfileLobbyModel::signIn(
    const QString& login, const QString& password, bool create, bool useLegacyProof, const QString& email)
{
    // The returned task is dropped, but a QCoro task starts at once and runs on without its
    // handle. QML learns the outcome from the property signals.
    authenticate(login.toStdString(), password.toStdString(), create, useLegacyProof, email.toStdString());
}

void QuorProfileLobbyModel::selectProfile(const QString& id)
{
    // An id that is no longer listed does nothing. `select` takes its profile by value, so the
    // coroutine does not depend on this local one.
    if (auto profile = profileWithID(id.toStdString()))
        select(*profile);
}

} // namespace quorhost
