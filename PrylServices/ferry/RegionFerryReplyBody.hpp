#pragma once

#include "PrylServices/ferry/RegionFerryError.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include <cstdint>
#include <span>

// The region ferry's reply bodies as the service sends them: the envelope around each action's record on
// success, and the error body of a refusal.
namespace prylservices::ferry::regionferrybody {

// The "result" of an envelope holding "schema", "action" and the action's record; any other body fails
// with invalidResponse.
RegionFerryQuote quote(std::span<const std::uint8_t> body);
RegionFerryArrival arrival(std::span<const std::uint8_t> body);

// The failure a request answered with `status` finishes with: refused with the service's own words, or
// server with its error code (from the body's "error", else "http_" and the status).
RegionFerryError refusal(int status, std::span<const std::uint8_t> body);

} // namespace prylservices::ferry::regionferrybody
