/*
 * Turns the network path, scene activity, stored preferences and account state into gates for
 * remote speech, presence and the save services. Inputs arrive through setters and through
 * callbacks of the path monitor and the account; each stores its value and then reruns the
 * evaluations that depend on it. Results leave as setActive() calls on the clients, as owner
 * callbacks and as published fields, which announce themselves only when their value differs.
 * create() must finish before start(), which begins path monitoring and restores the account.
 * Callbacks held by other objects capture the hub weakly, so none of them keeps it alive.
 */
#include "PrylServices/QuorServices.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/ServiceSaveClient.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace prylservices {

namespace {

constexpr const char* offlineStatus = "Offline mode · on-device voice";
constexpr const char* connectStatus = "Connect to the AI voice server";
constexpr const char* storageFailedMessage = "The secure connection could not be saved. Please try again.";
constexpr const char* removeFailedMessage = "Disconnected for this session. The saved connection could not "
                                            "be removed; retry before closing the app.";
// The identifier of a build that names none of its own, as the desktop app does.
constexpr const char* fallbackAppIdentifier = "com.tellurim.quor";

// The unknown case leaves the switch, so it shares the final return with any value outside the
// enumerators.
QuorServices::Connectivity connectivityOf(platform::NetworkPathStatus status)
{
    switch (status) {
    case platform::NetworkPathStatus::satisfied:
        return QuorServices::Connectivity::available;
    case platform::NetworkPathStatus::unsatisfied:
        return QuorServices::Connectivity::unavailable;
    case platform::NetworkPathStatus::requiresConnection:
        return QuorServices::Connectivity::connectionRequired;
    case platform::NetworkPathStatus::unknown:
        break;
    }
    return QuorServices::Connectivity::unknown;
}

} // namespace

// Both parts must be set, otherwise the fallback identifier is used: "example.org" and "game" give
// "example.org.game.services". The values are read on each call, so the application must set them
// before create(). Changing either one later makes the hub look for its credential under a
// different service name.
std::string QuorServices::keychainService()
{
    auto domain = QCoreApplication::organizationDomain();
    auto name = QCoreApplication::applicationName();
    if (domain.isEmpty() || name.isEmpty())
        return std::string(fallbackAppIdentifier) + ".services";
    return domain.toStdString() + "." + name.toStdString() + ".services";
}

// Construction takes two steps because build() calls weak_from_this(), which yields an empty
// pointer until a shared_ptr owns the object.
std::shared_ptr<QuorServices> QuorServices::create(Environment environment)
{
    auto hub = std::shared_ptr<QuorServices>(new QuorServices(environment));
    hub->build(environment);
    return hub;
}

// Takes only the settings store and the monitor out of the environment; build() consumes the rest.
// preferences_ is loaded through defaults_, so defaults_ must be non-null and stay declared before
// preferences_ in the class.
QuorServices::QuorServices(Environment& environment)
    : defaults_(std::move(environment.defaults))
    , monitor_(std::move(environment.monitor))
    , preferences_(QuorVoicePreferences::load(*defaults_))
{
}

void QuorServices::build(Environment& environment)
{
    auto storage = environment.storage;
    // The environment's keychain matters only here, when no storage was passed in.
    if (!storage)
        storage = std::make_shared<KeychainServiceCredentialStorage>(keychainService(), defaultStorageAccount,
            environment.keychain ? environment.keychain : std::make_shared<platform::SystemKeychain>());
    // The account comes first because every client below is built around it.
    account_ = ServiceAccount::create(std::move(storage));
    transport_ = environment.clients.transport(account_);
    // Each call creates a new HTTP client and scheduler, so the three service clients have only
    // the account in common.
    auto serviceClient = [this](const auto& make) {
        return make(account_, std::make_shared<prylnetwork::URLSessionHTTPClient>(),
            std::make_shared<prylnetwork::SystemSpeechScheduler>());
    };
    saves_ = serviceClient(environment.clients.saves);
    trades_ = serviceClient(environment.clients.trades);
    socialExchanges_ = serviceClient(environment.clients.socialExchanges);
    presence_ = ServicePresenceController::create(
        account_, std::move(environment.supportedROMs), std::move(environment.clients.presenceSession));

    // The hub owns the account and the account stores these callbacks. A shared_ptr captured here
    // would close a cycle, and neither object would ever be destroyed.
    std::weak_ptr<QuorServices> weak = weak_from_this();
    account_->onSessionWillChange = [weak] {
        if (auto hub = weak.lock())
            hub->accountSessionWillChange();
    };
    account_->onChange = [weak] {
        if (auto hub = weak.lock())
            hub->accountChanged();
    };
}

QuorServices::~QuorServices()
{
    if (monitor_)
        monitor_->cancel();
    presenceTick_.reset();
}

// A path that still requires a connection counts as usable. Unknown does not, so nothing remote is
// switched on before the monitor has reported.
bool QuorServices::networkUsable() const
{
    return connectivity_ == Connectivity::available || connectivity_ == Connectivity::connectionRequired;
}

// Needs a definite "unavailable". While the path is unknown this is false and so is
// networkUsable(), which is why the status can say that the connection is being checked.
bool QuorServices::offlineByNetwork() const
{
    return automaticallyEnterOfflineMode_ && connectivity_ == Connectivity::unavailable;
}

bool QuorServices::offline() const
{
    return preferences_.offlineMode || offlineByNetwork();
}

void QuorServices::accountSessionWillChange()
{
    // The owner hears of the change before any connection is reset.
    if (onSessionWillChange)
        onSessionWillChange();
    transport_->resetConnection();
    presence_->resetConnection();
    saves_->resetConnection();
    trades_->resetConnection();
    socialExchanges_->resetConnection();
}

void QuorServices::accountChanged()
{
    auto revision = account_->credentialRevision();
    auto state = account_->state();
    // Both published values start empty, so the first notice always counts as a change. Later
    // notices that leave revision and state alone still republish, but do not trigger another
    // transport refresh.
    bool changed = publishedAccountRevision_ != revision || publishedAccountState_ != state;
    publishedAccountRevision_ = revision;
    publishedAccountState_ = state;
    publish();
    evaluatePresenceEligibility();
    evaluateSavePolicy();
    if (changed && state == ServiceAccount::State::connected)
        transport_->refresh();
}

void QuorServices::start()
{
    if (started_)
        return;
    // Set before the monitor starts, so a repeated call neither starts it again nor restores the
    // account twice.
    started_ = true;
    std::weak_ptr<QuorServices> weak = weak_from_this();
    monitor_->start([weak](platform::NetworkPathStatus status) {
        if (auto hub = weak.lock())
            hub->pathChanged(connectivityOf(status));
    });
    publish();
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would die with the lambda object when start() returns. The account is held
    // strongly across the await, the hub only weakly, so the hub may be destroyed while the
    // restoration is pending.
    auto restoration
        = [](std::weak_ptr<QuorServices> weak, std::shared_ptr<ServiceAccount> account) -> QCoro::Task<> {
        co_await account->restore();
        if (auto hub = weak.lock())
            hub->transport_->refresh();
    };
    // The returned task is dropped; a QCoro task starts at once and runs on without its handle.
    restoration(weak, account_);
}

void QuorServices::pathChanged(Connectivity value)
{
    if (value == connectivity_)
        return;
    connectivity_ = value;
    publish();
    applyConnectivity();
}

void QuorServices::setSceneActive(bool active)
{
    sceneActive_ = active;
    applyConnectivity();
}

// Reapplies everything on each call, even if nothing changed. The owner's network flag ignores the
// scene: with a usable network, offline mode off and an inactive scene, the transport is inactive
// and not refreshed, yet onNetworkChanged receives true.
void QuorServices::applyConnectivity()
{
    bool remoteSpeech = sceneActive_ && networkUsable() && !preferences_.offlineMode;
    transport_->setActive(remoteSpeech);
    evaluatePresenceEligibility();
    evaluateSavePolicy();
    if (onNetworkChanged)
        onNetworkChanged(networkUsable() && !preferences_.offlineMode);
    if (remoteSpeech)
        transport_->refresh();
}

void QuorServices::setWorldPlaybackActive(bool active)
{
    worldPlaybackActive_ = active;
    evaluatePresenceEligibility();
}

void QuorServices::setSaveSessionActive(bool active)
{
    saveSessionActive_ = active;
    evaluatePresenceEligibility();
}

// Either world playback or a save session is enough, provided that the scene, network, preferences
// and account all allow it. The controller and the badge are updated on every call; the timer and
// the owner's callback only follow a transition.
void QuorServices::evaluatePresenceEligibility()
{
    bool eligible = sceneActive_ && networkUsable() && !preferences_.offlineMode
        && (worldPlaybackActive_ || saveSessionActive_)
        && account_->state() == ServiceAccount::State::connected;
    presence_->setActive(eligible);
    publishBadge();
    if (eligible == presenceEligible_)
        return;
    presenceEligible_ = eligible;
    presenceTick_.reset();
    if (onPresenceEligibilityChanged)
        onPresenceEligibilityChanged(eligible);
    if (eligible)
        startPresenceTick();
}

void QuorServices::startPresenceTick()
{
    presenceTick_ = std::make_unique<QTimer>();
    presenceTick_->setInterval(1000);
    std::weak_ptr<QuorServices> weak = weak_from_this();
    // The timer is also the context object of the connection, so resetting presenceTick_ removes
    // the handler with it. The timer fires once a second.
    QObject::connect(presenceTick_.get(), &QTimer::timeout, presenceTick_.get(), [weak] {
        auto hub = weak.lock();
        if (!hub || !hub->presenceEligible_)
            return;
        try {
            hub->presence_->tick();
        } catch (const std::exception&) {
            // The next tick tries again.
        }
    });
    presenceTick_->start();
}

// The order of the cases decides. Offline mode with an account still loading gives offline, not
// checking, because no answer is awaited. A connected account on an unknown path gives checking,
// and on a path that requires a connection it gives online. An account that is disconnected or
// needs a credential ends in the last case.
void QuorServices::evaluateSavePolicy()
{
    auto state = account_->state();
    SavePolicy policy;
    if (!sceneActive_)
        policy = SavePolicy::suspended;
    else if (preferences_.offlineMode || connectivity_ == Connectivity::unavailable)
        policy = SavePolicy::offline;
    else if (state == ServiceAccount::State::loading || state == ServiceAccount::State::updating
        || connectivity_ == Connectivity::unknown)
        policy = SavePolicy::checking;
    else if (state == ServiceAccount::State::connected)
        policy = SavePolicy::online;
    else
        policy = SavePolicy::offline;
    if (policy == savePolicy_)
        return;
    // Stored before the callback, so savePolicy() already returns the new value there. The clients
    // are switched after the owner has been told.
    savePolicy_ = policy;
    if (onSavePolicyChanged)
        onSavePolicyChanged(policy);
    bool online = policy == SavePolicy::online;
    saves_->setActive(online);
    trades_->setActive(online);
    socialExchanges_->setActive(online);
}

void QuorServices::setSaveSynchronization(GameConnectionDisplayState::SaveSynchronization synchronization)
{
    saveSynchronization_ = synchronization;
    publishBadge();
}

void QuorServices::presenceChanged(const ServicePresenceSnapshot& snapshot)
{
    gamePresenceStatus_ = snapshot.status;
    publishBadge();
}

void QuorServices::publishBadge()
{
    using Path = GameConnectionDisplayState::NetworkPath;
    // Stays unknown until the first path report; a path that requires a connection is shown as
    // available.
    Path path = Path::unknown;
    if (networkUsable())
        path = Path::available;
    else if (connectivity_ == Connectivity::unavailable)
        path = Path::unavailable;
    setPublished(gameConnectionState_,
        GameConnectionDisplayState::resolve(preferences_.offlineMode, path,
            account_->state() == ServiceAccount::State::connected, gamePresenceStatus_,
            saveSynchronization_));
}

std::string QuorServices::accountStatus() const
{
    switch (account_->state()) {
    case ServiceAccount::State::loading:
        return "Loading connection…";
    case ServiceAccount::State::disconnected:
        return offline() ? offlineStatus : connectStatus;
    case ServiceAccount::State::connected:
        if (offline())
            return offlineStatus;
        if (connectivity_ == Connectivity::unknown)
            return "Checking connection…";
        // relayAvailable() is an optional: empty means that no answer is known yet, which differs
        // from a known false.
        if (!account_->relayAvailable())
            return "Connecting to AI voice server…";
        return *account_->relayAvailable() ? "AI voice server ready" : "AI voice server unavailable";
    case ServiceAccount::State::needsCredential:
        return "Reconnect to use server voices";
    case ServiceAccount::State::updating:
        return "Updating connection…";
    }
    return connectStatus;
}

void QuorServices::publish()
{
    publishBadge();
    auto profile = account_->profile();
    auto state = account_->state();
    setPublished(connectionName_, profile ? std::optional(profile->serverName) : std::nullopt);
    setPublished(isConnected_, state == ServiceAccount::State::connected);
    setPublished(
        isUpdating_, state == ServiceAccount::State::loading || state == ServiceAccount::State::updating);
    auto status = accountStatus();
    // Being offline overrides texts such as the request to reconnect, but not a running load or
    // update. The test reads isUpdating_, so that field must be published first.
    if (offline() && !isUpdating_)
        status = offlineStatus;
    setPublished(status_, status);
    // Only sets the message. A later publish() without a storage failure leaves it standing until
    // disconnect() clears it.
    if (account_->storageFailed())
        setPublished(errorMessage_, std::optional<std::string>(storageFailedMessage));
    setPublished(keychainNotice_,
        account_->storageSessionOnly() ? std::optional<std::string>(sessionOnlyNotice) : std::nullopt);
    auto settings = preferences_.speechSettings(account_->remoteVoice(), offlineByNetwork());
    // lastSettings_ starts empty, so the first publish() always reports the settings; afterwards
    // only a difference does.
    if (!lastSettings_ || *lastSettings_ != settings) {
        lastSettings_ = settings;
        if (onSettingsChanged)
            onSettingsChanged(settings);
    }
}

// The notice does not say which field changed, and it is sent at once. A listener called during
// publish() can therefore see a new connectionName_ beside an isConnected_ that is not yet
// updated.
template <typename Value> void QuorServices::setPublished(Value& field, Value value)
{
    if (field == value)
        return;
    field = std::move(value);
    if (onPublishedChange)
        onPublishedChange();
}

void QuorServices::updatePreferences(const std::function<void(QuorVoicePreferences&)>& change)
{
    // The change is made on a copy, so the old offlineMode remains available for comparison and
    // connections are reset before the new preferences are published.
    auto copy = preferences_;
    change(copy);
    bool offlineModeChanged = copy.offlineMode != preferences_.offlineMode;
    if (offlineModeChanged) {
        transport_->resetConnection();
        presence_->resetConnection();
        if (onSessionWillChange)
            onSessionWillChange();
    }
    // Out-of-range input is corrected here: a rate of 0.9 is kept and saved as 0.7.
    setPublished(preferences_, copy.validated());
    preferences_.save(*defaults_);
    publish();
    // offlineMode is the only preference the gates read, so other changes need no new evaluation.
    if (offlineModeChanged)
        applyConnectivity();
}

// Writes the status line directly, without storing the condition, so the next publish() replaces
// this text.
void QuorServices::speechUnavailable()
{
    setPublished(status_,
        std::string(account_->state() == ServiceAccount::State::connected
                ? "AI voice unavailable · try reading this page again, or turn on Offline Mode for on-device "
                  "speech"
                : connectStatus));
}

QCoro::Task<> QuorServices::disconnect()
{
    // Keeps the hub alive across the await, since its members are used afterwards.
    auto self = shared_from_this();
    setPublished(errorMessage_, std::optional<std::string>());
    try {
        co_await account_->disconnect();
    } catch (const ServiceAccountError&) {
        // Only account errors become a message; any other exception reaches whoever awaits the
        // task.
        setPublished(errorMessage_, std::optional<std::string>(removeFailedMessage));
    }
}

void QuorServices::setNewCampaignActive(bool active)
{
    setPublished(newCampaignActive_, active);
}

} // namespace prylservices
