#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace prylruntime {

// The errors of the save code: profiles, validated images, the battery and game save stores.
class SaveError : public std::exception {
public:
    enum class Case {
        invalidImage, // the native check refused the flash image; carries its status
        io, // a file operation failed; carries the operation's label and the system's text
        unsupportedROM,
        invalidLayout,
        wrongGame,
        noRecoverableSave,
        staleDiskVersion,
        staleGeneration,
        unexpectedLineage,
        unsafePath,
    };

    explicit SaveError(Case errorCase);
    static SaveError invalidImage(std::uint32_t status);
    // `label` + ": " + the system's text for `errorNumber`.
    static SaveError io(std::string_view label, int errorNumber);

    Case errorCase() const { return m_case; }
    std::uint32_t status() const { return m_status; }
    const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const SaveError& other) const
    {
        return m_case == other.m_case && m_status == other.m_status && m_message == other.m_message;
    }

    static std::string_view text(Case errorCase);

private:
    SaveError(Case errorCase, std::uint32_t status, std::string message);

    Case m_case;
    std::uint32_t m_status;
    std::string m_message;
    std::string m_text;
};

// Throws the error for bytes that are not laid out as the game's save.
[[noreturn]] inline void invalidLayout()
{
    throw SaveError(SaveError::Case::invalidLayout);
}

} // namespace prylruntime
