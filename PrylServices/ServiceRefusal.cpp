/*
 * Checks the form of refusal codes and turns a refusal's body into an error, falling back on the
 * HTTP status.
 */
#include "PrylServices/ServiceRefusal.hpp"

#include "PrylServices/WireJson.hpp"

#include <algorithm>

namespace prylservices {

bool isServiceRefusalCode(std::string_view code)
{
    return !code.empty() && code.size() <= 64
        && std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

prylnetwork::ServiceProfileError serviceRefusal(int status, std::span<const std::uint8_t> body)
{
    try {
        using namespace wirejson;
        const std::string code = required(parse(body), "error", asText);
        if (isServiceRefusalCode(code))
            return prylnetwork::ServiceProfileError::server(code);
    } catch (const WireDecodeError&) {
    }
    // Reached by an unreadable body and by a code of the wrong form alike, such as "E42".
    return prylnetwork::ServiceProfileError::httpStatus(status);
}

} // namespace prylservices
