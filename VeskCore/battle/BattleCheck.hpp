#pragma once

#include <cstdint>
#include <string>

namespace veskcore::battle {

// A failed check of the battle: its line is on standard error, and the guard of the public operation in
// progress decides what follows (opening releases everything, a step fails the battle).
struct BattleCheckFailure {
    int line;
    const char* text;
};

// Logs the check's own line, then what it found in words, with `found` (what was seen instead, when the
// caller knows it) after them.
[[noreturn]] void failBattleCheck(int line, const char* text, const std::string& found = {});

// The line of the last failed check since the last clear; 0 for none.
int lastFailedBattleCheck() noexcept;
// What the last failed check found wrong, in words; null for none, or a check without words.
const char* lastFailedBattleCheckWords() noexcept;
void clearFailedBattleCheck() noexcept;

// What the check on `line` with `text` finds wrong when it fails, in words; null for no such check.
const char* battleCheckWords(int line, const char* text) noexcept;

// An address of the game's memory as a failed check reports it: "0x" and eight hexadecimal digits.
std::string hexAddress(std::uint32_t address);

inline void battleCheck(bool condition, int line, const char* text)
{
    if (!condition)
        failBattleCheck(line, text);
}

} // namespace veskcore::battle
