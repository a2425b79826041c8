/*
 * Feeds arbitrary bytes to the profile reply decoder, and the same body to the provisioning
 * decoder. A refusal by exception is a normal outcome; an accepted value that changes when written
 * and read back aborts the process, which the fuzzer reports as a crash.
 */
#include "PrylServices/ProfileWire.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

// The first byte picks the action the reply answers; the rest is the reply body. Every reply must be
// accepted or refused with an exception, never crash; a character or world activity that is accepted
// writes as JSON that reads back as the same value.
namespace {

using A = prylservices::ServiceProfileAction;
using prylservices::ServiceGameRegion;

// The position in this list is what the first byte selects, so reordering or adding entries
// changes what a saved input means. With these 19 actions, byte 20 gives 20 % 19 = 1, the friends
// request.
const std::vector<A>& actions()
{
    static const std::vector<A> all {
        A::Login { "ash", "twelve chars" },
        A::Friends { "me-1" },
        A::DirectMessages { "me-1", "pal-2" },
        A::RequestEmailVerification { "twelve chars", "a@b.c" },
        A::DeleteProfile { "0123456789abcdef0123456789abcdef", "red" },
        A::Profile { "0123456789abcdef0123456789abcdef" },
        A::CreateProfile { "red", ServiceGameRegion::kanto, true },
        A::ClaimLegacy { "legacy-token-0123456789", ServiceGameRegion::johto },
        A::Join { "0123456789abcdef0123456789abcdef", "nuzlocke-area-pools-v1" },
        A::NuzlockeLeaderboard { 10, 20 },
        A::BattleRankings { ServiceGameRegion::kanto, 50, 0, "p1" },
        A::RecoverNuzlocke { "0123456789abcdef0123456789abcdef" },
        A::Community {},
        A::Capabilities {},
        A::FerryCapabilities {},
        A::TradeCapabilities {},
        A::SecurityStatus {},
        A::Profiles {},
        A::Logout {},
    };
    return all;
}

template <typename Value> void readsBackAsWritten(const Value& value)
{
    if (!(Value::fromJson(value.toJson()) == value))
        std::abort();
}

// Picked over the template for a whole reply because a plain function wins when both match
// equally. Replies of other kinds pass through unchecked.
void readsBackAsWritten(const prylservices::ServiceProfileReply& reply)
{
    using Reply = prylservices::ServiceProfileReply;
    if (const auto* profile = reply.as<Reply::Profile>())
        readsBackAsWritten(profile->profile);
    if (const auto* profiles = reply.as<Reply::Profiles>()) {
        for (const auto& profile : profiles->profiles)
            readsBackAsWritten(profile);
    }
    if (const auto* community = reply.as<prylservices::ServiceCommunitySnapshot>())
        readsBackAsWritten(community->worldActivity);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no action to pick, and data[0] must not be read.
    if (size == 0)
        return 0;
    const auto& action = actions()[data[0] % actions().size()];
    std::span<const std::uint8_t> body(data + 1, size - 1);
    // The session ends long after the fixed time below, so a body does not fail merely because the
    // login has run out.
    prylservices::ServiceLoginSession session { "account-1", "ash_k", "bearer-token-0123456789", 4000000000 };
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
    std::optional<prylservices::ServiceProfileReply> reply;
    try {
        reply = prylservices::ProfileWire::decode(body, action, session, now);
    } catch (const std::exception&) {
    }
    // Outside the try block, so an exception while writing or reading back is not mistaken for a
    // refusal and ends the run.
    if (reply)
        readsBackAsWritten(*reply);
    // Runs whatever the action was and whether or not the reply was accepted.
    try {
        prylservices::ServiceProvisioning::decode(body);
    } catch (const std::exception&) {
    }
    return 0;
}
