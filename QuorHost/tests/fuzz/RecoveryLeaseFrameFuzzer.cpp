#include "QuorHost/nuzlocke/RecoveryPresenceFrame.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {

using quorhost::RecoveryPresenceFrame;

const std::string rom = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
const std::string player = "player-1";
const std::string nonce = "5d1c0e9a7b3f48e2a6c4d8b0f2e1a3c5";

bool names(const nlohmann::json& frame, const char* key, const std::string& expected)
{
    const auto value = frame.find(key);
    return value != frame.end() && *value == expected;
}

} // namespace

// A text frame of the presence service to the recovery lease of player-1 on FireRed, with every "@nonce@"
// the lease's nonce: an acknowledgement only when it names exactly that character, cartridge and nonce; a
// refusal when it is any other acknowledgement or too large to read; a roster only when the presence codec
// reads one; nothing otherwise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = text.find("@nonce@"); at != std::string::npos; at = text.find("@nonce@", at))
        text.replace(at, 7, nonce);
    const RecoveryPresenceFrame frame = quorhost::readRecoveryPresenceFrame(text, player, rom, nonce);

    const auto value = platform::parseJson(text);
    RecoveryPresenceFrame expected = RecoveryPresenceFrame::other;
    if (text.size() > prylpresence::TLSPresenceCodec::maximumIncomingBytes) {
        expected = RecoveryPresenceFrame::refusal;
    } else if (value.is_object() && names(value, "t", "recovery_ready")) {
        const bool ours = value.size() == 4 && names(value, "id", player) && names(value, "rom", rom)
            && names(value, "nonce", nonce);
        expected = ours ? RecoveryPresenceFrame::acknowledgement : RecoveryPresenceFrame::refusal;
    } else {
        try {
            prylpresence::TLSPresenceCodec::roster(text, player, rom);
            expected = RecoveryPresenceFrame::roster;
        } catch (const std::exception&) {
        }
    }
    if (frame != expected)
        std::abort();
    return 0;
}
