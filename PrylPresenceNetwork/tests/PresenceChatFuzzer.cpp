#include "PrylPresenceNetwork/PresenceChatCodec.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

// Any received text is a chat event or refused with an exception, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        auto event = prylpresence::PresenceChatCodec::decode(
            std::string_view(reinterpret_cast<const char*>(data), size));
        if (auto* message = std::get_if<prylpresence::PresenceChatMessage>(&event))
            message->senderLabel();
    } catch (const std::exception&) {
    }
    return 0;
}
