#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace prylfeatures {

// The text the service and the journal file expect of nuzlocke JSON: object keys sorted at every level, no
// whitespace, integers as plain numbers, and every "/" inside a string written as "\/" (base64 text holds
// them). Throws nlohmann's type_error for a string that is not UTF-8.
std::string nuzlockeJsonText(const nlohmann::json& value);

} // namespace prylfeatures
