#pragma once

#include "PrylServices/ServiceProfile.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace prylservices::regional {

template <typename Regional> class ServiceRegionalManifestClient;

// A regional manifest checked against the request and the credential that asked for it, good only while
// the same account, credential, profile and connection last. Its client revokes it; once revoked it is never
// valid again. Validity and the bound revocation may be read, bound and revoked from any thread; the
// revocation action runs outside the lock, at most once.
template <typename Manifest> class AuthenticatedRegionalManifest {
public:
    AuthenticatedRegionalManifest(Manifest manifest, std::uint64_t credentialRevision, ServiceProfile profile,
        std::uint64_t connectionRevision)
        : manifest_(std::move(manifest))
        , credentialRevision_(credentialRevision)
        , profile_(std::move(profile))
        , connectionRevision_(connectionRevision)
    {
    }
    AuthenticatedRegionalManifest(const AuthenticatedRegionalManifest&) = delete;
    AuthenticatedRegionalManifest& operator=(const AuthenticatedRegionalManifest&) = delete;

    const Manifest& manifest() const { return manifest_; }
    std::uint64_t credentialRevision() const { return credentialRevision_; }
    const ServiceProfile& profile() const { return profile_; }
    std::uint64_t connectionRevision() const { return connectionRevision_; }

    bool isActive() const
    {
        const std::lock_guard lock(mutex_);
        return valid_;
    }

    // Runs `action` when the manifest is revoked. A second binding fails with invalidRequest; binding to a
    // manifest already revoked runs the action at once and fails with cancelled.
    void bindRevocation(std::function<void()> action)
    {
        std::unique_lock lock(mutex_);
        if (bound_)
            throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::invalidRequest);
        bound_ = true;
        if (valid_) {
            revocation_ = std::move(action);
            return;
        }
        lock.unlock();
        if (action)
            action();
        throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::cancelled);
    }

private:
    template <typename> friend class ServiceRegionalManifestClient;

    void revoke()
    {
        std::function<void()> action;
        {
            const std::lock_guard lock(mutex_);
            valid_ = false;
            action = std::exchange(revocation_, {});
        }
        if (action)
            action();
    }

    const Manifest manifest_;
    const std::uint64_t credentialRevision_;
    const ServiceProfile profile_;
    const std::uint64_t connectionRevision_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    std::function<void()> revocation_;
    bool bound_ = false;
};

} // namespace prylservices::regional
