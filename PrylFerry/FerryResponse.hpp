#pragma once

#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace prylferry {

// One reply of the durable ferry, accepted only when every rule for the request it answers holds: an
// exact envelope echoing the request, and a result with an exact key set cross-checked against the
// request. The body is kept exactly as received, so the journal can store and rebuild it.
class FerryResponse {
public:
    // Throws invalidResponse for the first broken rule (the shared intent and initialization checks
    // throw invalidRequest); a body that is not JSON throws FerryJsonError.
    FerryResponse(std::span<const std::uint8_t> data, FerryRequest request);

    const FerryRequest& request() const { return m_request; }
    // Always an object.
    const FerryValue& result() const { return m_result; }
    const std::vector<std::uint8_t>& encoded() const { return m_encoded; }

    // The result's "state" and "transfer" when they are strings.
    std::optional<std::string> state() const;
    std::optional<std::string> transfer() const;
    // The journey is over: "arrived" or "cancelled".
    bool terminal() const;

    bool operator==(const FerryResponse&) const = default;

private:
    FerryRequest m_request;
    FerryValue m_result;
    std::vector<std::uint8_t> m_encoded;
};

std::ostream& operator<<(std::ostream& stream, const FerryResponse& response);

} // namespace prylferry
