/*
 * Keeps the account's record in memory as a small state machine and mirrors it to the credential
 * storage. restore() must finish first, since apply() and disconnect() refuse until then; both go
 * through beginChange(), which advances the revision and blocks further changes while storage is
 * awaited. Dropping a rejected token takes effect at once and is written in the background,
 * chained through persistence_ so that those writes land in order. Readers such as token() and
 * presenceConfiguration() give nothing unless the state is connected.
 */
#include "PrylServices/ServiceAccount.hpp"

#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/WireJson.hpp"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPromise>

namespace prylservices {

std::vector<std::uint8_t> ServiceAccount::Stored::encoded() const
{
    nlohmann::json json { { "profile", profile.toJson() } };
    wirejson::put(json, "token", token);
    auto text = json.dump();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<ServiceAccount::Stored> ServiceAccount::Stored::decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > maximumStoredBytes)
        return std::nullopt;
    try {
        auto json = wirejson::parse(bytes);
        Stored record { ServiceProfile::fromJson(wirejson::required(json, "profile", wirejson::object)),
            wirejson::optional(json, "token", wirejson::asText) };
        // A record that parses but fails these checks counts as unreadable. A missing token is
        // allowed and leads restore() to needsCredential.
        record.profile.validate();
        if (record.token)
            ServiceProvisioning::validateToken(*record.token);
        return record;
    } catch (const WireDecodeError&) {
        return std::nullopt;
    } catch (const ServiceAccountError&) {
        return std::nullopt;
    }
}

std::shared_ptr<ServiceAccount> ServiceAccount::create(std::shared_ptr<ServiceCredentialStorage> storage)
{
    return std::shared_ptr<ServiceAccount>(new ServiceAccount(std::move(storage)));
}

ServiceAccount::ServiceAccount(std::shared_ptr<ServiceCredentialStorage> storage)
    : storage_(std::move(storage))
    , persistence_(QtFuture::makeReadyFuture())
{
}

QCoro::Task<> ServiceAccount::restore()
{
    if (restored_)
        co_return;
    // Set before the co_await, so a second call made while the load is pending returns instead of
    // loading again; that caller may still find the state loading.
    restored_ = true;
    auto self = shared_from_this();
    std::optional<std::vector<std::uint8_t>> loaded;
    bool readable = true;
    try {
        loaded = co_await storage_->load();
    } catch (const std::exception&) {
        readable = false;
    }
    // An empty load means nothing was stored and is no failure; bytes that do not decode are
    // treated like a failed load.
    if (readable && loaded) {
        stored_ = Stored::decode(*loaded);
        readable = stored_.has_value();
    }
    if (!readable) {
        stored_.reset();
        storageFailed_ = true;
    }
    state_ = !stored_ ? State::disconnected : stored_->token ? State::connected : State::needsCredential;
    disconnectedByPlayer_ = false;
    changed();
}

void ServiceAccount::requireIdle() const
{
    if (!restored_ || state_ == State::loading || state_ == State::updating)
        throw ServiceAccountError(ServiceAccountError::busy);
}

// Advancing the revision makes outcomes tied to the old credential stale: once it goes from 4 to
// 5, a presence rejection carrying 4 is ignored. The state turns to updating before either
// callback runs, so a callback that starts another change gets busy.
void ServiceAccount::beginChange()
{
    ++revision_;
    state_ = State::updating;
    relayAvailable_.reset();
    sessionWillChange();
    changed();
}

QCoro::Task<> ServiceAccount::apply(ServiceProvisioning provisioning)
{
    requireIdle();
    provisioning.profile.validate();
    ServiceProvisioning::validateToken(provisioning.token);
    auto self = shared_from_this();
    auto previousState = state_;
    beginChange();
    // Waits for a pending tokenless write, which could otherwise land after the new record and
    // replace it in storage. No further write is queued meanwhile, because clearToken() acts only
    // when connected.
    co_await QFuture<void>(persistence_);
    Stored record { std::move(provisioning.profile), std::move(provisioning.token) };
    bool written = true;
    try {
        co_await storage_->store(record.encoded());
    } catch (const std::exception&) {
        written = false;
    }
    // stored_ is still the earlier record here, so putting the state back is enough to keep it in
    // force; the revision stays advanced.
    if (!written) {
        state_ = previousState;
        storageFailed_ = true;
        changed();
        throw ServiceAccountError(ServiceAccountError::storageUnavailable);
    }
    stored_ = std::move(record);
    state_ = State::connected;
    disconnectedByPlayer_ = false;
    storageFailed_ = false;
    changed();
}

QCoro::Task<> ServiceAccount::disconnect()
{
    requireIdle();
    auto self = shared_from_this();
    beginChange();
    co_await QFuture<void>(persistence_);
    // Memory is cleared before the removal is tried, so a storage failure still leaves the account
    // disconnected.
    stored_.reset();
    bool removed = true;
    try {
        co_await storage_->remove();
    } catch (const std::exception&) {
        removed = false;
    }
    state_ = State::disconnected;
    disconnectedByPlayer_ = true;
    storageFailed_ = !removed;
    changed();
    if (!removed)
        throw ServiceAccountError(ServiceAccountError::storageUnavailable);
}

std::optional<std::string> ServiceAccount::token(const std::string& requestedCredentialID) const
{
    if (requestedCredentialID != credentialID || state_ != State::connected || !stored_)
        return std::nullopt;
    return stored_->token;
}

void ServiceAccount::clearToken(const std::string& requestedCredentialID, const std::string& rejectedToken)
{
    // Comparing the token protects a newer one: a late rejection of a token that apply() has since
    // replaced does nothing.
    if (requestedCredentialID != credentialID || state_ != State::connected || !stored_ || !stored_->token
        || *stored_->token != rejectedToken)
        return;
    ++revision_;
    stored_->token.reset();
    state_ = State::needsCredential;
    relayAvailable_.reset();
    sessionWillChange();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The new future replaces the old one before the write starts, so each background write waits
    // for its predecessor, and apply() or disconnect() waits for the latest.
    auto previous = std::exchange(persistence_, done->future());
    writeInBackground(previous, storage_, *stored_, weak_from_this(), revision_, done);
    changed();
}

// Parameters are taken by value so that they live in the coroutine frame. The shared storage lets
// the write go on without the account, while the weak pointer keeps a pending write from
// prolonging the account's life.
QCoro::Task<> ServiceAccount::writeInBackground(QFuture<void> previous,
    std::shared_ptr<ServiceCredentialStorage> storage, Stored record, std::weak_ptr<ServiceAccount> account,
    std::uint64_t revision, std::shared_ptr<QPromise<void>> done)
{
    // The write runs after the change that started it has been announced.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await previous;
    bool written = true;
    try {
        co_await storage->store(record.encoded());
    } catch (const std::exception&) {
        written = false;
    }
    auto self = account.lock();
    if (self && self->revision_ == revision) {
        self->storageFailed_ = !written;
        self->changed();
    }
    // Finished after a failed store as well, otherwise the next operation in the chain would keep
    // waiting.
    done->finish();
}

void ServiceAccount::rejectPresenceCredential(std::uint64_t revision, const std::string& playerID)
{
    if (state_ != State::connected || revision != revision_ || !stored_
        || playerID != stored_->profile.playerID || !stored_->token)
        return;
    // Copied because clearToken() takes a reference and resets the stored string it would
    // otherwise refer to.
    auto rejected = *stored_->token;
    clearToken(credentialID, rejected);
}

std::optional<ServiceProfile> ServiceAccount::profile() const
{
    if (!stored_)
        return std::nullopt;
    return stored_->profile;
}

std::optional<PresenceConfiguration> ServiceAccount::presenceConfiguration() const
{
    if (state_ != State::connected || !stored_ || !stored_->token)
        return std::nullopt;
    const auto& profile = stored_->profile;
    try {
        auto endpoint = profile.endpoint();
        // The revision is handed over with the token so that rejectPresenceCredential() can
        // compare it later.
        return PresenceConfiguration::make(QUrl(QString::fromStdString(profile.origin), QUrl::StrictMode),
            endpoint.tls(), profile.playerID, *stored_->token, revision_, profile.pathPrefix.value_or(""));
    } catch (const ServiceAccountError&) {
        return std::nullopt;
    } catch (const PresenceConfigurationError&) {
        return std::nullopt;
    }
}

std::optional<prylnetwork::SpeechServiceConfiguration> ServiceAccount::configuration(
    const std::string& requestedServiceID) const
{
    if (requestedServiceID != serviceID || state_ != State::connected || !stored_)
        return std::nullopt;
    try {
        return prylnetwork::SpeechServiceConfiguration(stored_->profile.endpoint(), std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ServiceAccount::relayAvailabilityChanged(const std::string& requestedServiceID, bool available)
{
    if (requestedServiceID != serviceID || state_ != State::connected)
        return;
    relayAvailable_ = available;
    changed();
}

std::optional<RemoteSpeechVoice> ServiceAccount::remoteVoice() const
{
    if (state_ != State::connected || !stored_)
        return std::nullopt;
    return RemoteSpeechVoice { serviceID, stored_->profile.voice, "kokoro", 2.0, true };
}

void ServiceAccount::sessionWillChange()
{
    if (onSessionWillChange)
        onSessionWillChange();
}

void ServiceAccount::changed()
{
    if (onChange)
        onChange();
}

} // namespace prylservices
