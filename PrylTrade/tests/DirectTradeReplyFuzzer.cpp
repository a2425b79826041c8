#include "PrylTrade/direct/ServiceTradeCodec.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using pryltrade::ServiceTradeAction;

// One action of each kind; the input's first byte picks it.
const ServiceTradeAction& action(std::uint8_t pick)
{
    static const std::vector<ServiceTradeAction> all = [] {
        pryltrade::fixtures::MonFields fields;
        fields.species = 25;
        const pryltrade::PartyMon mon = pryltrade::fixtures::encryptedMon(fields);
        const std::string id(32, '1');
        return std::vector<ServiceTradeAction> { { ServiceTradeAction::Request { "player-b", mon, 2 } },
            { ServiceTradeAction::Accept { id, mon } }, { ServiceTradeAction::Collected { id } },
            { ServiceTradeAction::Decline { id } }, { ServiceTradeAction::Cancel { id } },
            { ServiceTradeAction::Poll {} } };
    }();
    return all[pick % all.size()];
}

} // namespace

// A reply either fails or is read in the context, for the player and revision it was given, with a state that
// the action allows: an incoming request never comes from the player itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const auto context = pryltrade::ServiceTradeContext::make(std::string(40, 'a'), "0000abcd");
    const std::span body(data + 1, size - 1);
    try {
        const auto reply
            = pryltrade::ServiceTradeCodec::decode(body, context, action(data[0]), "player-a", 7);
        if (reply.context != context || reply.playerID != "player-a" || reply.credentialRevision != 7)
            std::abort();
        if (const auto* incoming = std::get_if<pryltrade::ServiceTradeReply::Incoming>(&reply.state);
            incoming && incoming->from == "player-a")
            std::abort();
    } catch (const pryltrade::ServiceTradeError&) {
    } catch (const pryltrade::PartyMonError&) {
    }
    return 0;
}
