/*
 * Guards nuzlocke bodies in both directions: requests are measured and parsed but sent as written,
 * while replies only have to be non-empty.
 */
#include "PrylServices/ServiceNuzlockeClient.hpp"

#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

namespace prylservices {

std::vector<std::uint8_t> NuzlockeWire::encode(const Request& body, const std::string&)
{
    if (body.empty() || body.size() > maximumRequestBytes)
        throw Error(Error::Case::invalidRequest);
    // Only checked: the body travels as the owner wrote it.
    const auto object = platform::parseJsonOrThrow(body);
    // On a parsed value that is not an object, find() returns end(), so looking up before the
    // is_object() test does not throw.
    const auto action = object.find("action");
    if (!object.is_object() || action == object.end() || !action->is_string())
        throw Error(Error::Case::invalidRequest);
    return body;
}

NuzlockeWire::Reply NuzlockeWire::decode(
    std::span<const std::uint8_t> body, const Request&, const std::string&, std::uint64_t)
{
    if (body.empty())
        throw Error(Error::Case::invalidResponse);
    return Reply(body.begin(), body.end());
}

} // namespace prylservices
