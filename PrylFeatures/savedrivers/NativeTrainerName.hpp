#pragma once

#include "PrylCore/CaseError.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

struct NativeTrainerNameErrorCases {
    enum class Case {
        unsupportedUsername,
    };
    static const char* text(Case errorCase) noexcept;
};
// Why a username or a save's name field cannot be the game's trainer name.
using NativeTrainerNameError = prylcore::CaseError<NativeTrainerNameErrorCases>;

// A trainer name as the games store it: up to 7 characters of their Western encoding and 0xFF.
class NativeTrainerName {
public:
    static constexpr std::size_t fieldBytes = 8;
    static constexpr std::uint8_t terminator = 0xFF;

    // The in-game name of a service username: its first 7 bytes, `_` written as `-`.
    // Throws NativeTrainerNameError.unsupportedUsername.
    explicit NativeTrainerName(std::string_view profileUsername);
    // The name held in the 8-byte name field of a save. Throws NativeTrainerNameError.unsupportedUsername.
    explicit NativeTrainerName(const std::vector<std::uint8_t>& encodedNativeName);

    // The game byte of a name character, or none for a character no name may hold.
    static std::optional<std::uint8_t> encodeCharacter(char character);
    // The name character of a game byte, or none for a byte outside the names' table.
    static std::optional<char> decodeCharacter(std::uint8_t byte);

    // Plain ASCII, 1 to 7 characters.
    const std::string& display() const { return m_display; }
    // One game byte per character of `display`, then 0xFF.
    const std::vector<std::uint8_t>& encoded() const { return m_encoded; }
    bool operator==(const NativeTrainerName&) const = default;

private:
    std::string m_display;
    std::vector<std::uint8_t> m_encoded;
};

} // namespace prylfeatures

template <> struct std::hash<prylfeatures::NativeTrainerName> {
    std::size_t operator()(const prylfeatures::NativeTrainerName& name) const noexcept
    {
        return std::hash<std::string> {}(name.display())
            ^ (std::hash<std::string_view> {}(std::string_view(
                   reinterpret_cast<const char*>(name.encoded().data()), name.encoded().size()))
                << 1);
    }
};
