#pragma once

#include "PrylCore/CaseError.hpp"

#include <optional>
#include <string_view>

namespace prylfeatures {

struct GameTradeErrorCases {
    enum class Case {
        notStable,
        reservationRequired,
        wrongIdentity,
        changedParty,
        unsafeIncoming,
        unavailableSpeciesName
    };
    static const char* text(Case errorCase) noexcept;
};
// Why the live game may not be changed for a trade delivery.
using GameTradeError = prylcore::CaseError<GameTradeErrorCases>;

struct GameTradePreparationBlockCases {
    enum class Case {
        identityChanged,
        notOverworld,
        battle,
        fieldControlsLocked,
        scriptActive,
        paletteFade,
        movement,
        flashBusy,
        questReplay,
        helpScreen,
        saveError,
        dialogue,
        menu,
        emptyParty,
        unsafeWorld,
        incompleteSnapshot
    };
    // The case's raw value: its name.
    static const char* text(Case block) noexcept;
    // The case whose raw value is exactly `rawValue`, or none.
    static std::optional<Case> fromRawValue(std::string_view rawValue) noexcept;
};
// Why a trade preparation may not start in the game's present state; thrown by the trade flow as is.
using GameTradePreparationBlock = prylcore::CaseError<GameTradePreparationBlockCases>;

} // namespace prylfeatures
