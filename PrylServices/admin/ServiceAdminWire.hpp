#pragma once

#include "PrylServices/admin/ServiceAdminAction.hpp"
#include "PrylServices/admin/ServiceAdminReply.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace prylservices {

// The reply side of "/v3/admin". Stateless; any thread.
struct ServiceAdminWire {
    // The reply to `action`, accepted only when it echoes the action and keeps every bound at `now`. A body
    // that does not read as the action's record throws WireDecodeError; a record that fails a check throws
    // ServiceProfileError invalidResponse.
    static ServiceAdminReply decode(std::span<const std::uint8_t> body, const ServiceAdminAction& action,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // The text rule of operator texts: 1 to `maximum` user-perceived characters, not blank, and no control
    // scalar (below U+0020, or U+007F).
    static bool text(std::string_view text, std::size_t maximum);
};

} // namespace prylservices
