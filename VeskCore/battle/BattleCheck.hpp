#pragma once

namespace veskcore::battle {

// A failed check of the battle: its line is on standard error, and the guard of the public operation in
// progress decides what follows (opening releases everything, a step fails the battle).
struct BattleCheckFailure {
    int line;
    const char* text;
};

[[noreturn]] void failBattleCheck(int line, const char* text);

// The line of the last failed check since the last clear; 0 for none.
int lastFailedBattleCheck() noexcept;
void clearFailedBattleCheck() noexcept;

inline void battleCheck(bool condition, int line, const char* text)
{
    if (!condition)
        failBattleCheck(line, text);
}

} // namespace veskcore::battle
