/*
 * Turns a failure case of the save driver into a fixed English sentence. The texts are string
 * literals, so the returned pointer stays valid for the whole run and must not be freed, and the
 * lookup neither allocates nor throws.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"

namespace prylfeatures {

const char* FireRedAutoSaveErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::requiresReservedObservation:
        return "The save needs a ready, reserved idle observation of a supported cartridge.";
    case Case::wrongIdentity:
        return "The capture belongs to another cartridge, generation, trainer or trade.";
    case Case::invalidDeliveryPlan:
        return "The trade delivery plan does not belong to the observed game and party.";
    case Case::retired:
        return "The save drive already failed or was cancelled; start a new one.";
    case Case::staleBoundary:
        return "The capture is not the frame the save driver expected.";
    case Case::deadline:
        return "The save drive ran out of frames.";
    case Case::unsafeWorld:
        return "The game is not in a state where keys may be pressed, or moved away from the planned state.";
    case Case::changedParty:
        return "The party changed during the save.";
    case Case::differentSave:
        return "The game's save status does not match the expected save.";
    case Case::unknownMenu:
        return "The start menu is not in a recognised state.";
    case Case::unavailableSave:
        return "The game does not offer saving here.";
    case Case::unknownDialogue:
        return "The save dialog is not in a recognised state.";
    case Case::promptDidNotAdvance:
        return "A yes/no question of the save dialog was answered too often without effect.";
    case Case::saveReportedError:
        return "The game reported that saving failed.";
    }
    // Reached only by a value that no case above handles, such as an integer cast to the
    // enumeration. Because the switch has no default label, compilers can warn when a new
    // enumerator lacks a text; until it gets one, it would end up with this general sentence.
    return "The in-game save failed.";
}

} // namespace prylfeatures
