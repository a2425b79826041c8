#pragma once

#include "PrylCore/CaseError.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prylfeatures {

struct GameAdminErrorCases {
    enum class Case {
        unsupportedROM,
        invalidCatalog,
        notIdle,
        invalidRequest,
        invalidPointers,
        fullParty,
        fullPocket,
        invalidInventory,
        personalityCollision,
        unsafeParty
    };
    static const char* text(Case errorCase) noexcept;
    // The case's raw value: its name.
    static const char* rawValue(Case errorCase) noexcept;
    // The case whose raw value is exactly `rawValue`, or none.
    static std::optional<Case> fromRawValue(std::string_view rawValue) noexcept;
};
// Why the operator's edit of their own running game cannot be built.
using GameAdminError = prylcore::CaseError<GameAdminErrorCases>;

// A bag pocket; the raw values are the admin tools' numbers for them.
enum class GameAdminPocket {
    items = 1,
    keys = 2,
    balls = 3,
    machines = 4,
    berries = 5,
    medicine = 6,
    battle = 7
};

struct GameAdminPockets {
    static constexpr std::array<GameAdminPocket, 7> allCases { GameAdminPocket::items, GameAdminPocket::keys,
        GameAdminPocket::balls, GameAdminPocket::machines, GameAdminPocket::berries,
        GameAdminPocket::medicine, GameAdminPocket::battle };
    // The pocket numbered `rawValue`, or none.
    static std::optional<GameAdminPocket> fromRawValue(std::int64_t rawValue) noexcept;
};

} // namespace prylfeatures
