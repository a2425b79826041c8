#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

namespace prylreading::drawn {

// Where menuScreen() draws the cursor arrow's top-left.
constexpr Point menuCursor { 140, 111 };

// A handheld-sized screen as the game draws it: a question, and a menu of two options, BULBASAUR and
// SQUIRTLE, with the cursor arrow left of the second, all in a hard-edged monospaced font. Needs a
// QGuiApplication.
ReadingImage menuScreen();

} // namespace prylreading::drawn
