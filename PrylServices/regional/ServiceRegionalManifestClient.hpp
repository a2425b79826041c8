#pragma once

#include "Platform/Digest.hpp"
#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylServices/regional/AuthenticatedRegionalManifest.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace prylservices::regional {

// The regional manifest's parameters of the request client. `Regional` names the regional policy's manifest
// types: its Request, with static profile(request) (the character asked for) and encoded(request) (the
// body); its Manifest, with static decode(body, request, credentialDigest), which throws for every reply
// that is not the manifest of exactly that request and credential, and credentialDigest(manifest); and
// maximumBytes, the largest reply.
template <typename Regional> struct RegionalManifestWire {
    using Interface = ServiceConnectionClient;
    // The request with the SHA-256 of the bearer token it is sent with, which the reply must name.
    struct Request {
        typename Regional::Request request;
        std::string credentialDigest;
    };
    using Reply = typename Regional::Manifest;
    using Error = pryltrade::ServiceSaveError;

    static constexpr std::string_view path = "/v2/regional-manifest";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumBytes = Regional::maximumBytes;

    static std::vector<std::uint8_t> encode(const Request& sent, const std::string&)
    {
        return Regional::encoded(sent.request);
    }
    static Reply decode(
        std::span<const std::uint8_t> body, const Request& sent, const std::string&, std::uint64_t)
    {
        return Regional::decode(body, sent.request, sent.credentialDigest);
    }
};

// The client of "/v2/regional-manifest": fetches the manifest of a character's save with the account's bearer
// token, one request at a time under a 15-second deadline, and hands it out as an authenticated manifest
// that stays current only while the account, its credential and profile and the client's connection stay
// the same. Each new request, reset, deactivation or shutdown, and the client's release, revoke the manifest
// issued last. Main thread only, except what the manifest itself allows.
template <typename Regional>
class ServiceRegionalManifestClient final
    : public requests::ServiceRequestClient<RegionalManifestWire<Regional>> {
    using Base = requests::ServiceRequestClient<RegionalManifestWire<Regional>>;

public:
    using Manifest = AuthenticatedRegionalManifest<typename Regional::Manifest>;
    using Outcome = std::variant<std::shared_ptr<Manifest>, pryltrade::ServiceSaveError>;

    // Created inactive.
    static std::shared_ptr<ServiceRegionalManifestClient> create(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    {
        return std::shared_ptr<ServiceRegionalManifestClient>(
            new ServiceRegionalManifestClient(std::move(account), std::move(http), std::move(clock)));
    }

    ~ServiceRegionalManifestClient() override { revokeIssued(); }

    void setActive(bool active) override
    {
        if (!active)
            revokeIssued();
        Base::setActive(active);
    }
    void resetConnection() override
    {
        revokeIssued();
        Base::resetConnection();
    }
    void shutdown()
    {
        revokeIssued();
        Base::shutdown();
    }

    // Asks for the manifest of `action`, which must name the signed-in player (else invalidRequest); once
    // the request passes its checks the manifest issued before is revoked. The completion runs exactly once,
    // on the main thread: before start() returns for a refusal before anything is sent.
    prylnetwork::SpeechCancellation start(
        typename Regional::Request action, std::function<void(Outcome)> completion)
    {
        const std::optional<std::string> token = account_->token(ServiceAccount::credentialID);
        const std::string profileID = Regional::profile(action);
        const std::uint64_t revision = account_->credentialRevision();
        const std::optional<ServiceProfile> profile = account_->profile();
        typename RegionalManifestWire<Regional>::Request request { std::move(action),
            token ? platform::sha256Hex(*token) : std::string() };
        return this->send(
            std::move(request), std::nullopt,
            [this, revision, profile, completion = std::move(completion)](typename Base::Outcome outcome) {
                if (auto* error = std::get_if<pryltrade::ServiceSaveError>(&outcome))
                    return completion(*error);
                // Delivered only while the request still owns the credential and connection it was made
                // under, so those are the ones it was made with.
                issued_
                    = std::make_shared<Manifest>(std::get<typename Regional::Manifest>(std::move(outcome)),
                        revision, *profile, this->connectionRevision());
                completion(issued_);
            },
            std::nullopt,
            [this, profileID](const std::string& player) {
                if (profileID != player)
                    return false;
                revokeIssued();
                return true;
            });
    }

    // Whether `manifest` is the one issued last and still stands for the account's credential, profile and
    // this connection; one that is not is revoked.
    bool isCurrent(const std::shared_ptr<Manifest>& manifest)
    {
        if (!manifest)
            return false;
        const std::optional<std::string> token = account_->token(ServiceAccount::credentialID);
        const bool current = manifest == issued_ && manifest->isActive()
            && this->connectionCurrent(manifest->connectionRevision())
            && account_->state() == ServiceAccountState::connected
            && account_->credentialRevision() == manifest->credentialRevision()
            && account_->profile() == manifest->profile() && token
            && platform::sha256Hex(*token) == Regional::credentialDigest(manifest->manifest());
        if (!current)
            manifest->revoke();
        return current;
    }

private:
    ServiceRegionalManifestClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : Base(account, std::move(http), std::move(clock))
        , account_(std::move(account))
    {
    }

    void revokeIssued()
    {
        if (const auto manifest = std::exchange(issued_, nullptr))
            manifest->revoke();
    }

    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<Manifest> issued_;
};

} // namespace prylservices::regional
