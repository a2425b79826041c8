/*
 * Builds a validated cheat program: the constructor checks the size, keeps the bytes, runs the
 * native validator and then derives the authorisation digest. A refusal at any step throws, so no
 * program object exists without having passed validation.
 */
#include "PrylRuntime/session/CheatCodeProgram.hpp"

#include "Platform/Digest.hpp"

namespace prylruntime {

namespace {

// Shared with the authorising service: the scheme and its version, 14 bytes with the line feed.
constexpr std::string_view cheatAuthorizationLabel = "tellurim-chv1\n";
static_assert(cheatAuthorizationLabel.size() == 14);

} // namespace

std::string_view rawValue(CheatCodeFormat format)
{
    switch (format) {
    case CheatCodeFormat::gameSharkV12:
        return "gameSharkV12";
    case CheatCodeFormat::actionReplayV3:
        return "actionReplayV3";
    case CheatCodeFormat::codeBreaker:
        return "codeBreaker";
    case CheatCodeFormat::raw:
        return "raw";
    }
    return {};
}

std::uint32_t nativeCode(CheatCodeFormat format)
{
    // Follows the enum's order, so gameSharkV12 gives 1 and raw gives 4; reordering the enum would
    // change the codes sent to the core.
    return static_cast<std::uint32_t>(format) + 1;
}

CheatCodeProgram::CheatCodeProgram(CheatCodeFormat format, std::string_view text)
    : m_format(format)
{
    if (text.size() > maximumBytes)
        throw CheatCodeError(CheatCodeError::Case::tooLarge);
    m_bytes.assign(text.begin(), text.end());
    VeskCheatReceipt receipt {};
    CheatCodeError::check(
        vesk_core_validate_cheats(nativeCode(format), text.data(), text.size(), &receipt), receipt);
    // The digest covers label, format name, line feed and text, so the same text under another
    // format gets another digest. Renaming a format in rawValue changes it too.
    std::string hashed(cheatAuthorizationLabel);
    hashed += rawValue(format);
    hashed += '\n';
    hashed += text;
    m_authorizationDigest = platform::sha256Hex(std::string_view(hashed));
    m_lineCount = static_cast<int>(receipt.lines);
    m_operationCount = static_cast<int>(receipt.writes);
}

} // namespace prylruntime
