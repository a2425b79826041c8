/*
 * Converts between text and byte vectors for tests and reduces a call to the error case it throws;
 * an exception other than RegionalManifestError passes through failure() and fails the test
 * instead of counting as a refusal.
 */
#pragma once

#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylregionalpolicy::fixtures {

inline std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

inline std::string text(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// The case `body` failed with, or none when it returned.
template <typename Body> std::optional<RegionalManifestError::Case> failure(Body body)
{
    try {
        body();
    } catch (const RegionalManifestError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace prylregionalpolicy::fixtures
