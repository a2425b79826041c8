/*
 * Turns outgoing chat messages into JSON frames and incoming frames into typed events, applying
 * rules in both directions. `send` checks its arguments, builds the frame and encodes it under a
 * byte limit. `decode` checks size and version, then picks a reader by the `t` field. A chat
 * message is handled in two steps: `readMessage` takes the fields and `messageFollowsTheRules`
 * tests how they fit together. A broken rule throws PresenceError, but an unknown enumeration name
 * throws WireDecodeError, so callers of `decode` can meet both.
 */
#include "PrylPresenceNetwork/PresenceChatCodec.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceJson.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"
#include "PrylServices/UnicodeText.hpp"
#include "PrylServices/WireJson.hpp"

#include <algorithm>
#include <array>

namespace prylpresence {

namespace {

// Line and paragraph separators and the bidirectional embedding, override and isolate controls.
constexpr std::array<char32_t, 11> forbiddenChatScalars { 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D,
    0x202E, 0x2066, 0x2067, 0x2068, 0x2069 };

} // namespace

bool PresenceChatCodec::validChatText(std::string_view text, std::int64_t maximum)
{
    auto scalars = prylservices::unicodetext::scalars(text);
    // The test for a missing result comes first because the others dereference it. Length is
    // counted in scalars, not bytes. `maximum` is cast to unsigned, so it must not be negative.
    if (!scalars || prylservices::unicodetext::isBlank(*scalars)
        || scalars->size() > static_cast<std::size_t>(maximum)
        || !validText(text, static_cast<std::size_t>(maximum)))
        return false;
    return std::none_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        return std::find(forbiddenChatScalars.begin(), forbiddenChatScalars.end(), scalar)
            != forbiddenChatScalars.end();
    });
}

namespace {

namespace wirejson = prylservices::wirejson;
using prylservices::WireDecodeError;
using wirejson::Json;

[[noreturn]] void refuseChat()
{
    throw PresenceError(PresenceError::invalidMessage);
}

// Wraps a parser that may return nothing into a field reader that throws, naming the key. The
// reader holds `key` as a view, so the characters must outlive it; the callers pass literals.
template <typename Parse> auto enumerationValue(std::string_view key, Parse parse)
{
    return [key, parse](const Json& value, std::string_view) {
        auto parsed = parse(wirejson::asText(value, key));
        if (!parsed)
            throw WireDecodeError(WireDecodeError::Case::unknownValue, std::string(key));
        return *parsed;
    };
}

PresenceChatMessage readMessage(const Json& frame)
{
    PresenceChatMessage message;
    message.id = wirejson::required(frame, "id", wirejson::asText);
    message.channel = wirejson::required(frame, "channel",
        enumerationValue(
            "channel", [](std::string_view raw) { return prylservices::presenceChatChannel(raw); }));
    message.player = wirejson::required(frame, "player", wirejson::asText);
    message.name = wirejson::required(frame, "name", wirejson::asText);
    message.text = wirejson::required(frame, "text", wirejson::asText);
    message.sentAt = wirejson::required(frame, "sent_at", wirejson::asInt64);
    message.mapGroup = wirejson::required(frame, "g", wirejson::asInt64);
    message.mapNum = wirejson::required(frame, "m", wirejson::asInt64);
    message.rom = wirejson::required(frame, "rom", wirejson::asText);
    message.nonce = wirejson::optional(frame, "nonce", wirejson::asText);
    message.region = wirejson::optional(frame, "region", enumerationValue("region", [](std::string_view raw) {
        return prylservices::presenceChatRegion(raw);
    }));
    message.kind = wirejson::optional(frame, "kind", enumerationValue("kind", [](std::string_view raw) {
        return prylservices::presenceChatMessageKind(raw);
    }));
    message.system = wirejson::optional(frame, "system", wirejson::asText);
    message.shutdownAt = wirejson::optional(frame, "shutdown_at", wirejson::asInt64);
    return message;
}

// Both ends are included: -1 and 65535 pass, -2 and 65536 don't.
bool withinMapRange(std::int64_t value)
{
    return value >= -1 && value <= 65535;
}

bool messageFollowsTheRules(const PresenceChatMessage& message)
{
    bool global = message.channel == PresenceChatChannel::global;
    // The `!field ||` form lets an absent optional field pass, while a present one must meet its
    // rule. The rules interlock: a message with `kind` or `system` has to be global and carry no
    // nonce, and the two exclude each other. A `region` must agree with the one derived from the
    // message's own `rom`.
    return validID(message.id) && validID(message.player) && !message.name.empty()
        && validText(message.name, 32)
        && PresenceChatCodec::validChatText(message.text, PresenceChatCodec::maximumCharacters)
        && message.sentAt >= 1 && withinMapRange(message.mapGroup) && withinMapRange(message.mapNum)
        && validROM(message.rom) && (!message.nonce || validID(*message.nonce))
        && (!message.region || message.region == prylservices::presenceChatRegionForROM(message.rom))
        && (!message.kind || (global && !message.nonce && message.displayRegion()))
        && (!message.system
            || (validID(*message.system) && global && !message.nonce && !message.kind
                && message.player == "quor"))
        && (!message.shutdownAt || *message.shutdownAt >= 1);
}

PresenceChatCapabilities readCapabilities(const Json& frame)
{
    // Filled by position: the first two values are both booleans, so swapping them would still
    // compile and exchange the local and global flags.
    PresenceChatCapabilities capabilities { wirejson::required(frame, "local", wirejson::asBool),
        wirejson::required(frame, "global", wirejson::asBool),
        wirejson::required(frame, "max_length", wirejson::asInt64),
        wirejson::required(frame, "local_hops", wirejson::asInt64) };
    // A length above the maximum is refused, not clamped, and a hop count of 1 is refused although
    // it lies between the two accepted values.
    if (capabilities.maximumLength < 1 || capabilities.maximumLength > PresenceChatCodec::maximumCharacters
        || (capabilities.localHops != 0 && capabilities.localHops != 2))
        refuseChat();
    return capabilities;
}

PresenceChatError readError(const Json& frame)
{
    PresenceChatError error { wirejson::required(frame, "code", wirejson::asText),
        wirejson::required(frame, "nonce", wirejson::asText) };
    static const std::array<std::string_view, 4> knownCodes { "rate_limited", "not_ready", "invalid_message",
        "channel_unavailable" };
    // A code outside the list refuses the whole frame, so a new code has to be added to
    // `knownCodes` before `decode` can return it.
    if (!validID(error.nonce)
        || std::find(knownCodes.begin(), knownCodes.end(), error.code) == knownCodes.end())
        refuseChat();
    return error;
}

} // namespace

namespace PresenceChatCodec {

std::string send(
    PresenceChatChannel channel, std::string_view text, std::string_view nonce, std::int64_t maximum)
{
    // The range of `maximum` is tested before the text because `validChatText` relies on it. A
    // caller may pass a limit below `maximumCharacters`, and the lower one then applies.
    if (!validID(nonce) || maximum < 1 || maximum > maximumCharacters || !validChatText(text, maximum))
        refuseChat();
    Json frame { { "t", "chat" }, { "v", 1 }, { "channel", prylservices::rawValue(channel) },
        { "text", text }, { "nonce", nonce } };
    auto encoded = presencejson::encode(frame, maximumBytes);
    if (!encoded)
        refuseChat();
    return *encoded;
}

PresenceChatEvent decode(std::string_view text)
{
    // Counted in bytes and tested before parsing, so an oversized frame costs no parse; exactly
    // `maximumBytes` passes.
    if (text.size() > maximumBytes)
        refuseChat();
    auto frame = wirejson::parse(text);
    auto type = wirejson::required(frame, "t", wirejson::asText);
    // Settled before the fields of a particular type are read, so a frame of another version is
    // refused whatever else it holds.
    if (wirejson::required(frame, "v", wirejson::asInt64) != 1)
        refuseChat();
    if (type == "chat_capabilities")
        return readCapabilities(frame);
    if (type == "chat") {
        auto message = readMessage(frame);
        if (!messageFollowsTheRules(message))
            refuseChat();
        return message;
    }
    if (type == "maintenance") {
        auto retryAfter = wirejson::required(frame, "retry_after", wirejson::asInt64);
        // Both 0 and 3600 pass.
        if (retryAfter < 0 || retryAfter > 3600)
            refuseChat();
        return PresenceChatMaintenance { retryAfter };
    }
    if (type == "chat_error")
        return readError(frame);
    // Reached with an unknown `t`; `refuseChat` doesn't return, so no event is needed here.
    refuseChat();
}

} // namespace PresenceChatCodec

} // namespace prylpresence
