#include "PrylServices/battle/ServiceBattleWire.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

// The first byte picks the step the reply answers; the rest is the reply body. Every reply must be
// accepted or refused with an exception, never crash.
namespace {

using prylservices::ServiceBattleAction;

ServiceBattleAction step(const char* name)
{
    ServiceBattleAction action(name, "red-1");
    action.nonce = "0123456789abcdef0123456789abcdef";
    action.match = "00112233445566778899aabbccddeeff";
    action.from = 0;
    action.want = 0;
    action.of = 1;
    return action;
}

const std::vector<ServiceBattleAction>& steps()
{
    static const std::vector<ServiceBattleAction> all { step("poll"), step("setup"), step("exchange"),
        step("history"), step("report") };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& action = steps()[data[0] % steps().size()];
    try {
        const auto reply = prylservices::ServiceBattleWire::decode(std::span(data + 1, size - 1), action);
        reply.packetBytes();
    } catch (const std::exception&) {
    }
    return 0;
}
