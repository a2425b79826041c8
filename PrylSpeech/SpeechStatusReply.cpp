/*
 * Parses a status body as JSON and accepts only a boolean true under "available".
 */
#include "PrylSpeech/SpeechStatusReply.hpp"

#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

namespace prylspeech {

bool speechStatusSaysAvailable(const std::vector<std::uint8_t>& body)
{
    const auto reply = platform::parseJson(body);
    if (!reply.is_object())
        return false;
    const auto available = reply.find("available");
    // The type test comes first because get<bool>() throws on other types; the string "true"
    // counts as false.
    return available != reply.end() && available->is_boolean() && available->get<bool>();
}

} // namespace prylspeech
