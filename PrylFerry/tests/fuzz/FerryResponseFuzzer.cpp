/*
 * Feeds arbitrary bytes to FerryResponse as the reply to one of a fixed list of requests. The
 * first input byte selects the request and the rest is the body. Refusal by either ferry error
 * type is a normal outcome; an accepted reply that breaks its promises aborts, which the fuzzer
 * records as a crash.
 */
#include "PrylFerry/tests/FerryFixtures.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryResponse.hpp"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace prylferry;
using namespace prylferry::fixtures;

// The request again with the nonce the seeds echo, so that inputs get past the envelope.
FerryRequest fixedNonce(const FerryRequest& request)
{
    // The nonce is changed in the decoded body, which is then encoded canonically again, because
    // recovered() takes a request only in its canonical encoding.
    FerryValue::Object body = *FerryValue::decode(request.encoded()).object();
    body["nonce"] = hex('0', 32);
    return FerryRequest::recovered(FerryCodec::encode(FerryValue(std::move(body))));
}

// Built on the first call and kept for the life of the process. The order matters: saved inputs
// choose a request by position, so inserting or removing an entry makes them test another one.
const std::vector<FerryRequest>& requests()
{
    static const std::vector<FerryRequest> all = [] {
        const std::string op = hex('a', 32);
        const std::string transfer = hex('f', 32);
        std::vector<FerryRequest> made { quote(), begin(op), cancel(hex('b', 32), op, intent()),
            stage(transfer, op), status("transfer", transfer), status("operation", op), context(transfer),
            FerryRequest::make(account, profile, FerryAction::registerIdentity,
                { { "expected", head(FerryRegion::kanto) }, { "region_revision", 1 } }),
            FerryRequest::make(account, profile, FerryAction::registerPC,
                { { "expected", head(FerryRegion::kanto) }, { "region_revision", 1 } }),
            FerryRequest::make(account, profile, FerryAction::download,
                { { "transfer", transfer }, { "kind", "arrival" }, { "digest", imageDigest(7) } }),
            FerryRequest::make(account, profile, FerryAction::arrive,
                { { "transfer", transfer }, { "operation", op }, { "image", image(7) },
                    { "initialization", nullptr } }),
            FerryRequest::make(account, profile, FerryAction::arrive,
                { { "transfer", transfer }, { "operation", op }, { "image", image(7) },
                    { "initialization",
                        FerryValue::Object { { "operation", op }, { "digest", hex('3', 64) } } } }) };
        // Runs over the finished list, so a request added above gets the fixed nonce too.
        std::ranges::transform(made, made.begin(), fixedNonce);
        return made;
    }();
    return all;
}

} // namespace

// The first byte picks the request; any reply to it is refused, or accepted with a result object and its
// bytes kept exactly, so that it rebuilds to an equal response.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The remainder keeps the index within the list: with its 12 requests, a first byte of 14
    // selects index 2, the cancel. An input of one byte goes on with an empty body.
    const FerryRequest& request = requests()[data[0] % requests().size()];
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    try {
        const FerryResponse response(body, request);
        if (!response.result().object() || !std::ranges::equal(response.encoded(), body)
            || !(FerryResponse(response.encoded(), request) == response))
            std::abort();
    } catch (const FerryError&) {
    } catch (const FerryJsonError&) {
    }
    return 0;
}
