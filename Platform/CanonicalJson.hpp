#pragma once

#include <nlohmann/json.hpp>

#include <optional>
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

// The value nlohmann's parser makes of canonical text of the plainest kind (objects with their keys in
// strictly ascending order, texts of plain bytes, integers in their shortest form, no whitespace),
// read by a shorter path; none for any other text, valid JSON or not. `parseJson` reads the rest.
std::optional<nlohmann::json> plainCanonicalJson(std::string_view text);

} // namespace platform
