#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

// Any received text is a roster or refused with an exception, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        prylpresence::TLSPresenceCodec::roster(text, "me", "f3ae088181bf583e55daf962a92bb46f4f1d07b7");
    } catch (const std::exception&) {
    }
    return 0;
}
