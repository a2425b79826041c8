#pragma once

#include "PrylServices/PresenceSession.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylpresence {

using prylservices::PresenceFollower;
using prylservices::PresencePeer;
using prylservices::PresencePosition;
using prylservices::PresenceSnapshot;
using prylservices::PresenceStatus;

// The presence frames of the wire: "hi", "p" and "bye" written, "peers" read. Writers check every field
// and throw PresenceError(invalidMessage) rather than clamp; the roster reader refuses only a frame that
// is broken as a whole and drops single entries it cannot trust. Pure functions; any thread.
namespace TLSPresenceCodec {

inline constexpr std::string_view subprotocolName = "tellurim.presence.v2";
inline constexpr std::size_t maximumOutgoingBytes = 4096;
inline constexpr std::size_t maximumIncomingBytes = 524288;

std::string hello(std::string_view playerID, std::string_view name, std::string_view romID);
// An absent position, or one outside the overworld, is written as the fixed off-map frame.
std::string position(const std::optional<PresencePosition>& position, std::string_view playerID,
    std::string_view name, std::string_view romID);
std::string goodbye(std::string_view playerID);

// One "peers" frame, parsed once for every reading of it.
struct PresenceRoster {
    // The other players, in the frame's order, without the local player.
    std::vector<PresencePeer> peers;
    // The frame's money figure; nothing when it carries none in 0 to 999,999.
    std::optional<std::int64_t> money;

    bool operator==(const PresenceRoster&) const = default;
};
// Throws PresenceError(invalidMessage) when the text is no roster.
PresenceRoster roster(std::string_view text, std::string_view playerID, std::string_view romID);

} // namespace TLSPresenceCodec

// A peer's money is kept only from 0 to 999,999.
std::optional<std::int64_t> peerMoney(std::optional<std::int64_t> money);

} // namespace prylpresence
