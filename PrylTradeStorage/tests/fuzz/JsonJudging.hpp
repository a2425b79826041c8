#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Whether `object` holds `key` as a string, or lacks it where it is optional.
inline bool holdsText(const nlohmann::json& object, const char* key, bool optional)
{
    const auto found = object.find(key);
    return found == object.end() ? optional : found->is_string();
}

// `document` changed by `change`, as text.
template <typename Change> std::vector<std::uint8_t> changed(nlohmann::json document, Change change)
{
    change(document);
    const std::string text = document.dump();
    return { text.begin(), text.end() };
}
