#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace platform {

// The one canonical text of a JSON value: object keys sorted, no insignificant whitespace, slashes not
// escaped, UTF-8 kept as is. Every digest over JSON is taken over these bytes. Throws
// nlohmann::json::type_error when a string is not valid UTF-8.
std::string canonicalJson(const nlohmann::json& value);

} // namespace platform
