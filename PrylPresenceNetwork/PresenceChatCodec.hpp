#pragma once

#include "PrylServices/PresenceChat.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace prylpresence {

using prylservices::PresenceChatCapabilities;
using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;
using prylservices::PresenceChatMessage;
using prylservices::PresenceChatSnapshot;

// The service refused one of our recent lines, named by its nonce.
struct PresenceChatError {
    std::string code;
    std::string nonce;
    bool operator==(const PresenceChatError&) const = default;
};

// The service announced maintenance; the retry time is carried, not used.
struct PresenceChatMaintenance {
    std::int64_t retryAfter = 0;
    bool operator==(const PresenceChatMaintenance&) const = default;
};

// What one incoming chat frame means.
using PresenceChatEvent
    = std::variant<PresenceChatCapabilities, PresenceChatMessage, PresenceChatError, PresenceChatMaintenance>;

// The chat frames of the presence wire. Pure functions; any thread.
namespace PresenceChatCodec {

inline constexpr std::int64_t maximumCharacters = 280;
inline constexpr std::size_t maximumBytes = 4096;

// The chat text rule: not blank, at most `maximum` characters, no control or format characters, no line or
// paragraph separators and no bidirectional controls.
bool validChatText(std::string_view text, std::int64_t maximum);

// Throws PresenceError(invalidMessage) for a bad nonce, a maximum outside 1 to 280, a text that breaks the
// chat text rule or a frame over 4096 bytes; the text is never shortened.
std::string send(
    PresenceChatChannel channel, std::string_view text, std::string_view nonce, std::int64_t maximum);

// Throws PresenceError(invalidMessage) when a rule refuses the frame and WireDecodeError when it is not the
// JSON the frame kind needs.
PresenceChatEvent decode(std::string_view text);

} // namespace PresenceChatCodec

} // namespace prylpresence
