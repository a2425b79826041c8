#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>

namespace fakeservice {

// `levels` arrays, each inside the one before: a value that nests `levels` deep.
inline nlohmann::json nestedArrays(std::size_t levels)
{
    nlohmann::json value = nlohmann::json::array();
    for (std::size_t level = 1; level < levels; ++level)
        value = nlohmann::json::array({ value });
    return value;
}

} // namespace fakeservice
