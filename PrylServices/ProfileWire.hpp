#pragma once

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ServiceProfileAction.hpp"
#include "PrylServices/ServiceProfileReply.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace prylservices {

// The profile service's wire: the text checks, and the reader of successful replies.
struct ProfileWire : prylnetwork::ProfileWire {
    // Reads the body of a 200 reply for the action that was sent and checks it against that request and the
    // session it was sent with. Throws ServiceProfileError invalidResponse, or the error of a nested reader
    // or check; a refused reply leaves nothing behind.
    static ServiceProfileReply decode(std::span<const std::uint8_t> body, const ServiceProfileAction& action,
        const std::optional<ServiceLoginSession>& session,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // The byte limit of the two replies read as strict JSON objects.
    static constexpr std::size_t strictObjectLimit = 180224;
};

} // namespace prylservices
