#pragma once

#include "Platform/Keychain.hpp"
#include "Platform/NetworkPathMonitor.hpp"
#include "Platform/SettingsStore.hpp"
#include "PrylServices/GameConnectionDisplayState.hpp"
#include "PrylServices/QuorVoicePreferences.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServicePresenceController.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QTimer;

namespace prylservices {

// The service hub of one running game: builds the account and the clients, follows the network, the scene,
// the voice preferences and the account, and from them decides whether the remote voice, presence and the
// save services may be used. Publishes the voice settings' status line, the game badge and credential
// errors. Main thread only.
class QuorServices : public std::enable_shared_from_this<QuorServices> {
public:
    enum class Connectivity { unknown, available, connectionRequired, unavailable };
    enum class SavePolicy { suspended, checking, offline, online };

    // How the clients of later subsystems are made; each service client gets its own HTTPS client and
    // scheduler.
    struct ClientFactories {
        std::function<std::shared_ptr<ServiceSpeechTransport>(std::shared_ptr<ServiceAccount>)> transport;
        template <typename Client>
        using MakeServiceClient = std::function<std::shared_ptr<Client>(std::shared_ptr<ServiceAccount>,
            std::shared_ptr<prylnetwork::SpeechHTTPClient>, std::shared_ptr<prylnetwork::SpeechScheduler>)>;
        MakeServiceClient<ServiceSaveClient> saves;
        MakeServiceClient<ServiceLedgerTradeClient> trades;
        MakeServiceClient<ServiceSocialExchangeClient> socialExchanges;
        ServicePresenceController::MakeSession presenceSession;
    };

    struct Environment {
        std::shared_ptr<platform::SettingsStore> defaults;
        // The joined character's keychain item; none: the hub's own item "service-profile-v1".
        std::shared_ptr<ServiceCredentialStorage> storage;
        std::unique_ptr<platform::NetworkPathMonitor> monitor;
        // The ROMs whose world sessions allow presence.
        std::set<std::string> supportedROMs;
        ClientFactories clients;
        // The keychain of the hub's own item; none: the system's.
        std::shared_ptr<platform::Keychain> keychain = nullptr;
    };

    static constexpr const char* preferencesKey = QuorVoicePreferences::preferencesKey;
    static constexpr const char* defaultStorageAccount = "service-profile-v1";
    // What the user is told while the keychain keeps credentials only until the app quits.
    static constexpr const char* sessionOnlyNotice
        = "No keychain is available: the connection is kept only until Tellurim quits.";

    static std::shared_ptr<QuorServices> create(Environment environment);
    ~QuorServices();

    // The keychain service of every item of the app: the app's identifier followed by ".services".
    static std::string keychainService();

    void start();
    void setSceneActive(bool active);
    void setWorldPlaybackActive(bool active);
    void setSaveSessionActive(bool active);
    void setSaveSynchronization(GameConnectionDisplayState::SaveSynchronization synchronization);
    void presenceChanged(const ServicePresenceSnapshot& snapshot);
    void updatePreferences(const std::function<void(QuorVoicePreferences&)>& change);
    void speechUnavailable();
    QCoro::Task<> disconnect();
    void setNewCampaignActive(bool active);

    const std::shared_ptr<ServiceAccount>& account() const { return account_; }
    const std::shared_ptr<ServiceSpeechTransport>& transport() const { return transport_; }
    const std::shared_ptr<ServicePresenceController>& presence() const { return presence_; }
    const std::shared_ptr<ServiceSaveClient>& saves() const { return saves_; }
    const std::shared_ptr<ServiceLedgerTradeClient>& trades() const { return trades_; }
    const std::shared_ptr<ServiceSocialExchangeClient>& socialExchanges() const { return socialExchanges_; }

    SavePolicy savePolicy() const { return savePolicy_; }
    bool presenceEligible() const { return presenceEligible_; }
    // Published.
    const std::string& status() const { return status_; }
    const std::optional<std::string>& connectionName() const { return connectionName_; }
    bool isConnected() const { return isConnected_; }
    GameConnectionDisplayState gameConnectionState() const { return gameConnectionState_; }
    bool newCampaignActive() const { return newCampaignActive_; }
    bool isUpdating() const { return isUpdating_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const QuorVoicePreferences& preferences() const { return preferences_; }
    // Set while the keychain keeps the credential only until the app quits.
    const std::optional<std::string>& keychainNotice() const { return keychainNotice_; }

    std::function<void()> onPublishedChange;
    std::function<void(SavePolicy)> onSavePolicyChanged;
    std::function<void()> onSessionWillChange;
    std::function<void(const SpeechSettings&)> onSettingsChanged;
    std::function<void(bool)> onNetworkChanged;
    std::function<void(bool)> onPresenceEligibilityChanged;

private:
    explicit QuorServices(Environment& environment);
    void build(Environment& environment);

    bool networkUsable() const;
    bool offlineByNetwork() const;
    bool offline() const;
    void accountSessionWillChange();
    void accountChanged();
    void pathChanged(Connectivity value);
    void applyConnectivity();
    void evaluatePresenceEligibility();
    void evaluateSavePolicy();
    void publishBadge();
    void publish();
    std::string accountStatus() const;
    template <typename Value> void setPublished(Value& field, Value value);
    void startPresenceTick();

    std::shared_ptr<platform::SettingsStore> defaults_;
    std::unique_ptr<platform::NetworkPathMonitor> monitor_;
    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<ServiceSpeechTransport> transport_;
    std::shared_ptr<ServicePresenceController> presence_;
    std::shared_ptr<ServiceSaveClient> saves_;
    std::shared_ptr<ServiceLedgerTradeClient> trades_;
    std::shared_ptr<ServiceSocialExchangeClient> socialExchanges_;

    SavePolicy savePolicy_ = SavePolicy::suspended;
    std::string status_ = "Loading connection…";
    std::optional<std::string> connectionName_;
    bool isConnected_ = false;
    GameConnectionDisplayState gameConnectionState_ = GameConnectionDisplayState::checking;
    bool newCampaignActive_ = false;
    PresenceStatus gamePresenceStatus_ = PresenceStatus::stopped;
    bool isUpdating_ = true;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> keychainNotice_;
    QuorVoicePreferences preferences_;

    Connectivity connectivity_ = Connectivity::unknown;
    bool sceneActive_ = false;
    bool started_ = false;
    std::optional<SpeechSettings> lastSettings_;
    bool worldPlaybackActive_ = false;
    bool saveSessionActive_ = false;
    GameConnectionDisplayState::SaveSynchronization saveSynchronization_
        = GameConnectionDisplayState::SaveSynchronization::required;
    bool presenceEligible_ = false;
    std::unique_ptr<QTimer> presenceTick_;
    std::optional<std::uint64_t> publishedAccountRevision_;
    std::optional<ServiceAccount::State> publishedAccountState_;
    const bool automaticallyEnterOfflineMode_ = true;
};

} // namespace prylservices
