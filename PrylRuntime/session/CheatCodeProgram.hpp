#pragma once

#include "PrylRuntime/session/CheatCodeError.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

enum class CheatCodeFormat {
    gameSharkV12,
    actionReplayV3,
    codeBreaker,
    raw,
};

inline constexpr std::array allCheatCodeFormats { CheatCodeFormat::gameSharkV12,
    CheatCodeFormat::actionReplayV3, CheatCodeFormat::codeBreaker, CheatCodeFormat::raw };

std::string_view rawValue(CheatCodeFormat format);
// The case's position plus one.
std::uint32_t nativeCode(CheatCodeFormat format);

// A cheat program that passed the native validator, with the digest its authorisation names.
class CheatCodeProgram {
public:
    static constexpr std::size_t maximumBytes = 4096;

    // Throws CheatCodeError.
    CheatCodeProgram(CheatCodeFormat format, std::string_view text);

    CheatCodeFormat format() const { return m_format; }
    int lineCount() const { return m_lineCount; }
    int operationCount() const { return m_operationCount; }
    const std::string& authorizationDigest() const { return m_authorizationDigest; }
    // The program text's UTF-8 bytes exactly as given.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    bool operator==(const CheatCodeProgram&) const = default;

private:
    CheatCodeFormat m_format;
    int m_lineCount = 0;
    int m_operationCount = 0;
    std::string m_authorizationDigest;
    std::vector<std::uint8_t> m_bytes;
};

// What an installation put in force.
struct CheatInstallationReceipt {
    std::uint64_t generation = 0;
    std::string romID;
    int lineCount = 0;
    int operationCount = 0;
    bool operator==(const CheatInstallationReceipt&) const = default;
};

} // namespace prylruntime
