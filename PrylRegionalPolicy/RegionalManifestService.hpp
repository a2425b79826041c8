/*
 * Adapts the request and manifest types to the static functions that the client template is
 * instantiated with. The functions keep no state and only forward, so a decoder's exception
 * reaches the client unchanged.
 */
#pragma once

#include "PrylRegionalPolicy/RegionalManifest.hpp"
#include "PrylServices/regional/ServiceRegionalManifestClient.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace prylregionalpolicy {

// The regional manifest types as the "/v2/regional-manifest" client takes them.
struct RegionalManifestService {
    using Request = RegionalManifestRequest;
    using Manifest = RegionalManifest;
    static constexpr std::size_t maximumBytes = RegionalManifest::maximumBytes;

    // The posted body leaves this id out, so it is handed over separately.
    static std::string profile(const Request& request) { return request.save().profile(); }
    static std::vector<std::uint8_t> encoded(const Request& request) { return request.encoded(); }
    static Manifest decode(
        std::span<const std::uint8_t> body, const Request& request, const std::string& credentialDigest)
    {
        return RegionalManifest::decode(body, request, credentialDigest);
    }
    // The reference points into the manifest and must not be used after that manifest is gone.
    static const std::string& credentialDigest(const Manifest& manifest)
    {
        return manifest.credentialDigest();
    }
};

using RegionalManifestClient = prylservices::regional::ServiceRegionalManifestClient<RegionalManifestService>;

} // namespace prylregionalpolicy
