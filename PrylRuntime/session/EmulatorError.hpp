#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace prylruntime {

// The session's errors. Only `native` carries a message (the bridge's text, or one of the session's
// fixed texts); callers choose their own words from the case.
class EmulatorError : public std::exception {
public:
    enum class Case {
        native,
        generationMismatch,
        stopped,
        queueFull,
        notLoaded,
        noFrame,
        pendingSave,
        saveInProgress,
        noPendingSave,
        saveAcknowledgementMismatch,
        scriptOutsideNativeBounds,
        invalidKeys,
        nuzlockeNotReady,
        nuzlockeEventPending,
    };

    // For the cases without payload.
    explicit EmulatorError(Case errorCase);
    static EmulatorError native(std::string message);
    static EmulatorError generationMismatch(std::uint64_t expected, std::uint64_t actual);

    Case errorCase() const { return m_case; }
    const std::string& message() const { return m_message; }
    std::uint64_t expected() const { return m_expected; }
    std::uint64_t actual() const { return m_actual; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const EmulatorError& other) const
    {
        return m_case == other.m_case && m_message == other.m_message && m_expected == other.m_expected
            && m_actual == other.m_actual;
    }

    static std::string_view text(Case errorCase);

private:
    EmulatorError(Case errorCase, std::string message, std::uint64_t expected, std::uint64_t actual);

    Case m_case;
    std::string m_message;
    std::uint64_t m_expected = 0;
    std::uint64_t m_actual = 0;
    std::string m_text;
};

} // namespace prylruntime
