#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace prylruntime {

// The game library's errors; `what()` is the text the lobby and the player screen show.
class LibraryError : public std::exception {
public:
    enum class Case {
        io,
        invalidGameFile,
        gameTooLarge,
        invalidTitle,
        unsafePath,
        missingGame,
        damagedEntry
    };

    explicit LibraryError(Case errorCase);
    // `label` + ": " + the system's text for `errorNumber`.
    static LibraryError io(std::string_view label, int errorNumber);

    Case errorCase() const { return m_case; }
    const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const LibraryError& other) const
    {
        return m_case == other.m_case && m_message == other.m_message;
    }

    static std::string text(Case errorCase, std::string_view message = {});

private:
    LibraryError(Case errorCase, std::string message);
    Case m_case;
    std::string m_message;
    std::string m_text;
};

} // namespace prylruntime
