#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A fuzz target's entry point, as libFuzzer calls it.
struct FuzzTarget {
    std::string_view name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
};

// Every fuzz target of the build.
const std::vector<FuzzTarget>& fuzzTargets();
