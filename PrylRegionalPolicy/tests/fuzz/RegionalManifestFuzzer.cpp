#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <cstdlib>

namespace {

using namespace prylregionalpolicy;

// The body with its digests recomputed by the app's own canonical writer when it reads as a document at
// all, so that inputs reach the checks behind the digests; any other body goes to the decoder as it came.
std::vector<std::uint8_t> sealed(std::span<const std::uint8_t> body)
{
    nlohmann::json top;
    try {
        top = RegionalJSON(body).decode();
    } catch (const RegionalManifestError&) {
        return { body.begin(), body.end() };
    }
    if (top.contains("holdings"))
        fixtures::seal(top);
    else
        fixtures::sealManifestDigest(top);
    return fixtures::body(top);
}

} // namespace

// The first byte picks the request: a plain one, or Liquid Crystal's with the geography policy. A reply is
// refused with a RegionalManifestError, or accepted as a manifest of that request which its canonical
// bytes decode to again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const RegionalManifestRequest request = data[0] % 2 ? fixtures::geographyRequest() : fixtures::request();
    const std::vector<std::uint8_t> body = sealed({ data + 1, size - 1 });
    try {
        const RegionalManifest manifest
            = RegionalManifest::decode(body, request, fixtures::credentialDigest());
        if (!(manifest.request() == request)
            || !(RegionalManifest::decode(
                     fixtures::body(RegionalJSON(body).decode()), request, fixtures::credentialDigest())
                == manifest))
            std::abort();
    } catch (const RegionalManifestError&) {
    }
    return 0;
}
