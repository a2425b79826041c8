#pragma once

#include "PrylNetwork/SpeechServiceRouting.hpp"
#include "PrylServices/PresenceAccount.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/SpeechSettings.hpp"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylservices {

// The one holder of the service credential: the service profile and the bearer token of the device
// credential, kept in a credential storage. Every service client asks it for the token before a request
// and reports a rejected token back; the credential revision tells a caller whether the credential it used
// is still the account's. Main thread only; its coroutines resume there.
class ServiceAccount final : public PresenceAccount,
                             public prylnetwork::SpeechServiceRouting,
                             public prylnetwork::SpeechAuthenticationState,
                             public std::enable_shared_from_this<ServiceAccount> {
public:
    static constexpr const char* credentialID = "quor-device";
    static constexpr const char* serviceID = "quor-relay";
    // A stored record longer than this is not read.
    static constexpr std::size_t maximumStoredBytes = 16384;

    // The persisted record: a JSON object with "profile" and, when there is one, "token". Never printed.
    struct Stored {
        ServiceProfile profile;
        std::optional<std::string> token;

        std::vector<std::uint8_t> encoded() const;
        // The record when the bytes are at most 16,384, decode, and pass the profile and token checks.
        static std::optional<Stored> decode(std::span<const std::uint8_t> bytes);
        std::string description() const { return "ServiceAccount.Stored(<redacted>)"; }
        bool operator==(const Stored&) const = default;
    };

    static std::shared_ptr<ServiceAccount> create(std::shared_ptr<ServiceCredentialStorage> storage);

    // Loads the stored record once; later calls return at once.
    QCoro::Task<> restore();
    // Adopts a new profile and token. Throws ServiceAccountError: busy, invalidProfile, invalidCredential
    // (nothing changed), storageUnavailable (the earlier record stays in force).
    QCoro::Task<> apply(ServiceProvisioning provisioning);
    // Forgets the record. Throws ServiceAccountError: busy, or storageUnavailable (forgotten for this run,
    // still in the keychain).
    QCoro::Task<> disconnect();

    std::optional<std::string> token(const std::string& credentialID) const override;
    // Drops the token after the service rejected it, unless it has been replaced since.
    void clearToken(const std::string& credentialID, const std::string& rejectedToken) override;
    void rejectPresenceCredential(std::uint64_t revision, const std::string& playerID) override;

    State state() const override { return state_; }
    std::optional<ServiceProfile> profile() const override;
    std::uint64_t credentialRevision() const override { return revision_; }
    bool storageFailed() const { return storageFailed_; }
    // Disconnected by `disconnect()`, and not connected since.
    bool disconnectedByPlayer() const { return disconnectedByPlayer_; }
    std::optional<bool> relayAvailable() const { return relayAvailable_; }
    // The storage keeps the record only until the app quits; the user should be told.
    bool storageSessionOnly() const { return storage_->sessionOnly(); }

    std::optional<PresenceConfiguration> presenceConfiguration() const override;
    std::optional<prylnetwork::SpeechServiceConfiguration> configuration(
        const std::string& serviceID) const override;
    void relayAvailabilityChanged(const std::string& serviceID, bool available) override;
    std::optional<RemoteSpeechVoice> remoteVoice() const;

    // Called before the credential in use changes, and after every change of the account.
    std::function<void()> onSessionWillChange;
    std::function<void()> onChange;

private:
    explicit ServiceAccount(std::shared_ptr<ServiceCredentialStorage> storage);

    void requireIdle() const;
    void beginChange();
    void sessionWillChange();
    void changed();
    static QCoro::Task<> writeInBackground(QFuture<void> previous,
        std::shared_ptr<ServiceCredentialStorage> storage, Stored record,
        std::weak_ptr<ServiceAccount> account, std::uint64_t revision, std::shared_ptr<QPromise<void>> done);

    std::shared_ptr<ServiceCredentialStorage> storage_;
    std::optional<Stored> stored_;
    QFuture<void> persistence_; // the latest background write
    std::uint64_t revision_ = 0;
    bool restored_ = false;
    State state_ = State::loading;
    bool storageFailed_ = false;
    bool disconnectedByPlayer_ = false;
    std::optional<bool> relayAvailable_;
};

} // namespace prylservices
