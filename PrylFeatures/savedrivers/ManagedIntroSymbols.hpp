#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"

#include <cstdint>
#include <optional>
#include <set>

namespace prylfeatures {

// A square of the naming screen's keyboard.
struct KeyboardSquare {
    std::uint8_t page = 0;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    bool operator==(const KeyboardSquare&) const = default;
};

// The professor's speech tasks of FireRed (Emerald's profile carries its own), and the naming keyboard.
struct ManagedIntroSymbols {
    ManagedIntroSymbols() = delete;

    static const std::set<profile::Address>& fireRedMainTasks();
    // The speech tasks answered with A.
    static const std::set<profile::Address>& fireRedDialogueTasks();

    // The square of a game-encoded name character; none for a byte the keyboard does not offer.
    static std::optional<KeyboardSquare> keyboard(std::uint8_t character);
};

} // namespace prylfeatures
