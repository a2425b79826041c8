#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace prylservices {

// Whether a text is a refusal code of the service: 1 to 64 characters, each "a" to "z" or "_".
bool isServiceRefusalCode(std::string_view code);

// The error of an answer other than 200 and 401 whose body is {"error": code}: server(code) for a well-formed
// code, httpStatus(status) for anything else.
prylnetwork::ServiceProfileError serviceRefusal(int status, std::span<const std::uint8_t> body);

} // namespace prylservices
