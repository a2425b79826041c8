#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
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

// A value of another type in place of `value` of an accepted document, one a lax reader might take for it.
inline nlohmann::json mistyped(const nlohmann::json& value)
{
    if (value.is_string())
        return nlohmann::json::array({ value });
    if (value.is_array())
        return value.empty() ? nlohmann::json("") : value.front();
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return value.dump();
}

// The neighbours of an accepted `document` that each break one key: each key null or of another type, and
// each but the `optional` ones missing, appended to `broken`.
inline void breakEachKey(const nlohmann::json& document, const std::set<std::string>& optional,
    std::vector<std::vector<std::uint8_t>>& broken)
{
    for (const auto& item : document.items()) {
        const std::string& key = item.key();
        if (!optional.contains(key))
            broken.push_back(changed(document, [&](nlohmann::json& object) { object.erase(key); }));
        broken.push_back(changed(document, [&](nlohmann::json& object) { object[key] = nullptr; }));
        broken.push_back(
            changed(document, [&](nlohmann::json& object) { object[key] = mistyped(item.value()); }));
    }
}
