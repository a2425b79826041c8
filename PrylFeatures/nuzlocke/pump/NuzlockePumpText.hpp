#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The wire texts of the pump's enumerations, one table of (case, text) pairs each.
namespace prylfeatures::nuzlockepump {

template <typename Case, typename Table> std::string_view textOf(const Table& table, Case value)
{
    for (const auto& [known, text] : table)
        if (known == value)
            return text;
    return {};
}

template <typename Table> auto caseOf(const Table& table, std::string_view text)
{
    using Case = typename Table::value_type::first_type;
    for (const auto& [known, form] : table)
        if (form == text)
            return std::optional<Case>(known);
    return std::optional<Case>();
}

// Reads a JSON string as one of an enumeration's texts; any other text is nlohmann's type_error.
template <typename Case>
Case textCase(const nlohmann::json& value, std::optional<Case> (*lookup)(std::string_view), const char* what)
{
    const std::optional<Case> found = lookup(value.get<std::string>());
    if (!found)
        throw nlohmann::json::type_error::create(302, std::string("unknown nuzlocke pump ") + what, &value);
    return *found;
}

} // namespace prylfeatures::nuzlockepump
