/*
 * Reads a link battle reply and accepts it only as the answer to the step that was sent.
 * ServiceBattleWire::decode reads the whole record, compares its echoed fields, checks a match if
 * there is one, and then applies the rules of a setup, exchange or history step. Other actions get
 * only the common checks.
 */
#include "PrylServices/battle/ServiceBattleWire.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/UnicodeText.hpp"
#include "PrylServices/WireJson.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace prylservices {

namespace battlewire {

using namespace wirejson;

// Upper bound for frame counts, key word totals and the report interval alike.
constexpr std::int64_t lastFrame = 108000;
// Limits the key words in one reply, not in a whole battle.
constexpr std::size_t mostKeyWords = 600;
constexpr std::size_t packetBytes = 1336;
constexpr std::string_view packetMagic = "REZUVED2";
// A, B and the four directions: the only keys a battle key word may hold.
constexpr std::int64_t battleKeys = 0xF3;
constexpr std::array<std::string_view, 6> matchStates { "offered", "running", "finished", "aborted",
    "declined", "expired" };

ServiceBattleMatch readMatch(const Json& json, std::string_view)
{
    return ServiceBattleMatch { required(json, "id", asText), required(json, "state", asText),
        required(json, "sender", asText), required(json, "recipient", asText),
        required(json, "names", arrayOf(asText)), required(json, "slot", asInt64),
        optional(json, "result", asText), required(json, "expires", asInt64),
        optional(json, "frames", arrayOf(asInt64)) };
}

ServiceBattlePeer readPeer(const Json& json, std::string_view)
{
    return ServiceBattlePeer { required(json, "from", asInt64), required(json, "keys", arrayOf(asInt64)),
        required(json, "total", asInt64) };
}

ServiceBattleReply readReply(const Json& json)
{
    return ServiceBattleReply { required(json, "v", asInt64), required(json, "nonce", asText),
        required(json, "profile", asText), required(json, "action", asText),
        optional(json, "match", readMatch), optional(json, "packet", asText), optional(json, "rom", asText),
        optional(json, "input_delay", asInt64), optional(json, "report_every", asInt64),
        optional(json, "mine", asInt64), optional(json, "peer", readPeer), optional(json, "of", asInt64),
        optional(json, "from", asInt64), optional(json, "keys", arrayOf(asInt64)),
        optional(json, "total", asInt64) };
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

// Counts characters, not bytes, so a name of 24 accented letters passes although its UTF-8 form is
// longer.
bool isName(const std::string& name)
{
    const auto characters = unicodetext::characterCount(name);
    return characters && within(static_cast<std::int64_t>(*characters), 1, 24);
}

bool areKeyWords(const std::vector<std::int64_t>& words)
{
    return words.size() <= mostKeyWords && std::all_of(words.begin(), words.end(), [](std::int64_t word) {
        // 0xF3 leaves out bits 2 and 3. The word 0x11 passes, while 0x04 keeps a bit after the
        // mask and is refused.
        return within(word, 0, 255) && (word & ~battleKeys) == 0;
    });
}

// The caller must be one of the two players, and the slot must agree with which one. The match id
// is compared only if the step named a match.
void check(const ServiceBattleMatch& match, const ServiceBattleAction& action)
{
    const bool sender = action.profile == match.sender;
    requireValidResponse(platform::isLowercaseHex(match.id, 32)
        && (sender || action.profile == match.recipient) && match.names.size() == 2
        && std::all_of(match.names.begin(), match.names.end(), isName) && match.slot == (sender ? 0 : 1)
        && std::find(matchStates.begin(), matchStates.end(), match.state) != matchStates.end()
        && (!match.frames
            || (match.frames->size() == 2
                && std::all_of(match.frames->begin(), match.frames->end(),
                    [](auto frame) { return within(frame, 0, lastFrame); })))
        && (!action.match || match.id == *action.match));
}

// The fields tested here are optional in the record, so a setup reply lacking one of them reads
// well and fails only at this point.
bool isSetup(const ServiceBattleReply& reply)
{
    const auto bytes = reply.packetBytes();
    // The size is tested before the magic is compared, which ensures that the bytes std::equal
    // reads are there.
    return bytes && bytes->size() == packetBytes
        && std::equal(packetMagic.begin(), packetMagic.end(), bytes->begin()) && reply.rom
        && unicodetext::characterCount(*reply.rom) == 40 && reply.input_delay
        && within(*reply.input_delay, 1, 120) && reply.report_every
        && within(*reply.report_every, 1, lastFrame);
}

// The opponent's words must start where the step asked: a want of 120 needs a from of 120. A step
// without want is refused.
bool isExchange(const ServiceBattleReply& reply, const ServiceBattleAction& action)
{
    return reply.mine && within(*reply.mine, 0, lastFrame) && reply.peer && action.want
        && reply.peer->from == *action.want && areKeyWords(reply.peer->keys)
        && within(reply.peer->total, 0, lastFrame);
}

// The echoes are compared as optionals, so one left out of the step must be absent from the reply
// as well.
bool isHistory(const ServiceBattleReply& reply, const ServiceBattleAction& action)
{
    return reply.of == action.of && reply.from == action.from && reply.keys && areKeyWords(*reply.keys)
        && reply.total && within(*reply.total, 0, lastFrame);
}

} // namespace battlewire

// Decodes the text anew on each call, so a caller that needs the bytes more than once should keep
// them.
std::optional<std::vector<std::uint8_t>> ServiceBattleReply::packetBytes() const
{
    return packet ? prylcore::base64Decoded(*packet) : std::nullopt;
}

ServiceBattleReply ServiceBattleWire::decode(
    std::span<const std::uint8_t> body, const ServiceBattleAction& action)
{
    const ServiceBattleReply reply = battlewire::readReply(battlewire::parse(body));
    // The echoes come first, so a reply to an earlier step fails on its nonce before its contents
    // are judged.
    requireValidResponse(reply.v == action.v && reply.nonce == action.nonce && reply.profile == action.profile
        && reply.action == action.action);
    // A match is not demanded for any action; callers must test for it.
    if (reply.match)
        battlewire::check(*reply.match, action);
    if (action.action == "setup")
        requireValidResponse(battlewire::isSetup(reply));
    else if (action.action == "exchange")
        requireValidResponse(battlewire::isExchange(reply, action));
    else if (action.action == "history")
        requireValidResponse(battlewire::isHistory(reply, action));
    return reply;
}

} // namespace prylservices
