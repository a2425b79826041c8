/*
 * Holds two fixed sets of FireRed task addresses and maps a game-encoded name character to the
 * keyboard square that types it. The character is first decoded to ASCII by NativeTrainerName, so
 * only digits, '-', '.' and letters reach the layout arithmetic. Both sets are built once, on
 * first use, and handed out by reference.
 */
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"

#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"

#include <array>

namespace prylfeatures {

const std::set<profile::Address>& ManagedIntroSymbols::fireRedMainTasks()
{
    static const std::set<profile::Address> tasks { 0x0812EB59, 0x0812EF51, 0x0812F0B1, 0x0812F181,
        0x0812F275, 0x0812F33D, 0x0812F4A9, 0x0812F72D, 0x0812F7C1, 0x0812F881, 0x0812F945, 0x0812F9ED,
        0x0812FA79, 0x0812FB4D, 0x0812FBF1, 0x0812FC69, 0x0812FD79, 0x0812FDC1, 0x0812FE89, 0x0812FFA5,
        0x0812FFF1, 0x08130051, 0x081300A1, 0x08130161, 0x081301B1, 0x08130229, 0x08130325, 0x081303B5,
        0x08130465, 0x08130555, 0x08130651, 0x08130695, 0x081306D5, 0x0813071D, 0x081307D1, 0x08130859,
        0x081308D1, 0x08130915, 0x08130941, 0x08130981, 0x08130A39, 0x08130ADD, 0x08130BA9, 0x08130BF1,
        0x08130C21 };
    return tasks;
}

const std::set<profile::Address>& ManagedIntroSymbols::fireRedDialogueTasks()
{
    // Each address here must also be in fireRedMainTasks, as it is now; a change to one set needs
    // a look at the other.
    static const std::set<profile::Address> tasks { 0x0812F0B1, 0x0812F4A9, 0x0812F945, 0x0812F9ED,
        0x0812FB4D, 0x0812FBF1, 0x0812FD79, 0x0812FE89, 0x08130161, 0x081301B1, 0x08130465, 0x08130695,
        0x081308D1 };
    return tasks;
}

std::optional<KeyboardSquare> ManagedIntroSymbols::keyboard(std::uint8_t character)
{
    const auto text = NativeTrainerName::decodeCharacter(character);
    if (!text)
        return std::nullopt;
    const char c = *text;
    if (c >= '0' && c <= '9') {
        const int digit = c - '0';
        // Digits fill page 0 in rows of five: '7' gives column 2, row 1.
        return KeyboardSquare { 0, static_cast<std::uint16_t>(digit % 5),
            static_cast<std::uint16_t>(digit / 5) };
    }
    if (c == '-')
        return KeyboardSquare { 0, 5, 2 };
    if (c == '.')
        return KeyboardSquare { 1, 7, 0 };
    const bool upper = c >= 'A' && c <= 'Z';
    const int index = upper ? c - 'A' : c - 'a';
    // Index of the first letter in each row, so rows hold A-F, G-L, M-S and T-Z. 'P' has index 15,
    // which is at least 12 but below 19: row 2, column 3.
    static constexpr std::array<int, 4> rowStarts { 0, 6, 12, 19 };
    std::uint16_t row = 0;
    while (row + 1 < rowStarts.size() && rowStarts[row + 1] <= index)
        ++row;
    return KeyboardSquare { static_cast<std::uint8_t>(upper ? 1 : 2),
        static_cast<std::uint16_t>(index - rowStarts[row]), row };
}

} // namespace prylfeatures
