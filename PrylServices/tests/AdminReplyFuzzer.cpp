#include "PrylServices/admin/ServiceAdminWire.hpp"

#include "AdminSamples.hpp"
#include "PrylServices/ServiceRefusal.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

// The first byte picks the request the reply answers; the rest is the reply body, read both as a reply and
// as a refusal. Every reply must be accepted or refused with an exception, never crash.
namespace {

using namespace prylservices::adminsamples;
using A = prylservices::ServiceAdminAction;

const std::vector<A>& actions()
{
    static const std::vector<A> all {
        action(A::Status {}),
        action(A::Roster { std::nullopt, 3 }),
        action(A::Audit { std::nullopt, 3 }),
        action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", "spam" }),
        action(A::Announce { operation, "Going down", 600 }),
        action(A::AnnounceCancel { operation }),
        action(A::GiftPoll {}),
        action(A::GiftCreate { operation, "pal-2" }),
        action(A::GiftNative { giftID, naturalShiny(), false }),
        action(A::Native { cheatCodes(), true }),
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& request = actions()[data[0] % actions().size()];
    const std::chrono::system_clock::time_point now { std::chrono::seconds(1800000000) };
    try {
        prylservices::ServiceAdminWire::decode(std::span(data + 1, size - 1), request, now);
    } catch (const std::exception&) {
    }
    prylservices::serviceRefusal(403, std::span(data + 1, size - 1));
    return 0;
}
