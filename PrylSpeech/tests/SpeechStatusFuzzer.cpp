#include "PrylSpeech/SpeechStatusReply.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// A status reply says the service is available exactly when it is a JSON object whose "available" is
// true; nothing else, however malformed, makes it so or breaks the reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> body(data, data + size);
    const bool available = prylspeech::speechStatusSaysAvailable(body);
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    const bool expected = reply.is_object() && reply.value("available", nlohmann::json()) == true;
    // The reader refuses JSON nested deeper than 128 levels, which the plain parser still reads: no shorter
    // body nests that deep.
    if (available != expected && (available || size < 258))
        std::abort();
    return 0;
}
