/*
 * Sorts an incoming text into acknowledgement, refusal, roster or other. The size limit comes
 * first, then the `recovery_ready` type, and what remains is tried as a roster, whose decoder
 * reports a mismatch by throwing.
 */
#include "QuorHost/nuzlocke/RecoveryPresenceFrame.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"

#include <nlohmann/json.hpp>

#include <exception>

namespace quorhost {

RecoveryPresenceFrame readRecoveryPresenceFrame(
    const std::string& text, const std::string& profile, const std::string& rom, const std::string& nonce)
{
    // Checked before parsing, so that an oversized text is never parsed.
    if (text.size() > prylpresence::TLSPresenceCodec::maximumIncomingBytes)
        return RecoveryPresenceFrame::refusal;
    const auto frame = platform::parseJson(text);
    const auto type = frame.is_object() ? frame.find("t") : frame.end();
    if (frame.is_object() && type != frame.end() && *type == "recovery_ready") {
        // The three names checked with this and `t` make up the four keys allowed, so a matching
        // frame with a fifth key is a refusal. The string test comes before `get`, which would
        // throw on a number.
        const auto named = [&](const char* key, const std::string& expected) {
            const auto value = frame.find(key);
            return value != frame.end() && value->is_string() && value->get<std::string>() == expected;
        };
        // Exactly this character, cartridge and nonce, and nothing else: any other answer is not ours.
        return frame.size() == 4 && named("id", profile) && named("rom", rom) && named("nonce", nonce)
            ? RecoveryPresenceFrame::acknowledgement
            : RecoveryPresenceFrame::refusal;
    }
    try {
        prylpresence::TLSPresenceCodec::roster(text, profile, rom);
        return RecoveryPresenceFrame::roster;
    } catch (const std::exception&) {
        return RecoveryPresenceFrame::other;
    }
}

} // namespace quorhost
