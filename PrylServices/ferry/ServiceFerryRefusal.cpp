/*
 * Turns the reply to a refused ferry request into one error, falling back to the status when the
 * body is no JSON object or its "error" entry is missing or malformed.
 */
#include "PrylServices/ferry/ServiceFerryRefusal.hpp"

#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace prylservices::ferry {

namespace {

bool isFailureCode(const std::string& code)
{
    return !code.empty() && code.size() <= 80 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

prylnetwork::ServiceProfileError ferryRefusal(int status, const std::vector<std::uint8_t>& body)
{
    const auto document = platform::parseJson(body);
    if (document.is_object()) {
        const auto code = document.find("error");
        // The string test comes before get, which throws on another type. With status 409,
        // "ship_full" gives a server error, but "ship full" fails on its space and gives
        // httpStatus(409).
        if (code != document.end() && code->is_string() && isFailureCode(code->get<std::string>()))
            return prylnetwork::ServiceProfileError::server(code->get<std::string>());
    }
    return prylnetwork::ServiceProfileError::httpStatus(status);
}

} // namespace prylservices::ferry
