/*
 * Feeds arbitrary bytes to the save reply decoder and aborts when a decoded reply breaks a
 * promise. The first input byte picks the request the reply is supposed to answer, and the rest is
 * the reply body. A ServiceSaveError is an accepted outcome, while a successful decode must name
 * the expected player, credential revision and cartridge.
 */
#include "PrylTrade/tests/SaveFixtures.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace pryltrade;
using namespace pryltrade::savefixtures;
using Action = ServiceSaveAction;

// The action a reply answers, chosen by the input's first byte.
Action action(std::uint8_t selector)
{
    const std::string rom(40, 'a');
    const std::string session(32, '5');
    const std::string operation(32, '6');
    // The remainder maps every byte value to an action, so no input is wasted: 13 selects case 3,
    // a download.
    switch (selector % 10) {
    case 0:
        return { Action::CampaignStatus { rom } };
    case 1:
        return { Action::Enroll { rom, std::string(32, '1'), image(1) } };
    case 2:
        return { Action::ReplaceCampaign { enrollment(), operation, image(4) } };
    case 3:
        return { Action::Download { rom } };
    case 4:
        return { Action::Begin { enrollment() } };
    case 5:
        return { Action::End { rom, session } };
    case 6:
        return { Action::Upload { enrollment(), session, operation, {}, image(3) } };
    case 7:
        return { Action::Receipt { scope(), operation } };
    case 8:
        return { Action::Operation { intent() } };
    default:
        return { Action::Abort { ServiceSaveAbortIntent(intent(), std::string(32, '7')) } };
    }
}

// The receipt a reply state carries, if any.
const ServiceSaveReceipt* carriedReceipt(const ServiceSaveReply::State& state)
{
    return std::visit(
        [](const auto& value) -> const ServiceSaveReceipt* {
            // Decided at compile time for each state type, so a state without a receipt member
            // still compiles and yields null. The returned pointer refers into `state` and is
            // valid only while that lives.
            if constexpr (requires { value.receipt; })
                return &value.receipt;
            else
                return nullptr;
        },
        state);
}

} // namespace

// Any reply is either refused with the save error or decoded for the player asked for, with a receipt of
// that player's cartridge.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte. With one byte the body is an empty span, which is still
    // decoded.
    if (size == 0)
        return 0;
    // Built outside the try block, so an error from making the request is not mistaken for a
    // refused reply.
    const Action sent = action(data[0]);
    try {
        const ServiceSaveReply reply
            = ServiceSaveCodec::decode(std::span(data + 1, size - 1), sent, "player-1", 7);
        const ServiceSaveReceipt* receipt = carriedReceipt(reply.state);
        if (reply.playerID != "player-1" || reply.credentialRevision != 7
            || (receipt
                && (receipt->scope.playerID != "player-1" || receipt->scope.romSHA1 != sent.romSHA1())))
            std::abort();
    } catch (const ServiceSaveError&) {
    }
    return 0;
}
