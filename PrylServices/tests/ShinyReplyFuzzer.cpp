#include "PrylServices/ServiceShinyRecords.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <set>
#include <span>

// The first byte picks a report or a page request; the rest is the reply body. A reply is refused with an
// exception or decoded into an answer that keeps every promise of the decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace prylservices;
    if (size == 0)
        return 0;
    const ServiceShinyReport report { std::string(32, 'a'),
        ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), "0123abcd", 1, 1, 1, 1, false, std::nullopt };
    const ServiceShinyAction action = data[0] % 2
        ? ServiceShinyAction { ServiceShinyAction::Leaderboard { 3, 6 } }
        : ServiceShinyAction { ServiceShinyAction::Report { report } };
    try {
        const ServiceShinyReply reply
            = ServiceShinyCodec::decode(std::span(data + 1, size - 1), action, "p", 1);
        if (const auto* receipt = std::get_if<ServiceShinyReceipt>(&reply)) {
            if (data[0] % 2 || receipt->operation != report.operation || receipt->count < 0)
                std::abort();
        } else {
            const auto& page = std::get<ServiceShinyLeaderboard>(reply);
            std::set<std::string> profiles;
            for (const ServiceShinyRank& rank : page.players)
                profiles.insert(rank.profile);
            if (!(data[0] % 2) || page.players.size() > 3 || profiles.size() != page.players.size())
                std::abort();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
