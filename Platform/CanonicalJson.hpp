#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace platform {

// The one canonical text of a JSON value: object keys sorted, no insignificant whitespace, slashes not
// escaped, UTF-8 kept as is. Every digest over JSON is taken over these bytes. Throws
// nlohmann::json::type_error when a string is not valid UTF-8.
std::string canonicalJson(const nlohmann::json& value);

// Whether `text` is `canonicalJson(value)`; not when the value has no canonical text. Texts of the plainest
// kind (printable ASCII without escapes, integers, no floating-point numbers or binary values) are
// compared as they are written, without writing them.
bool isCanonicalJsonOf(std::string_view text, const nlohmann::json& value);

// `nlohmann::json::parse(text, nullptr, false)`: the value, or a discarded one when `text` is not JSON.
// Canonical text of the plainest kind, which journals hold, is read by a shorter path that gives the same
// value.
nlohmann::json parseJson(std::string_view text);

} // namespace platform
