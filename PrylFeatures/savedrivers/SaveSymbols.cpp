/*
 * Supplies the start-menu and save-dialog addresses for one cartridge, grouped into sets by the
 * phase of saving. GameSaveSymbols fills all its fields either from the profile or from the fixed
 * FireRed values, never from a mixture of the two.
 */
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"

#include <algorithm>
#include <iterator>

namespace prylfeatures {

using profile::Address;

const std::set<Address>& FireRedSaveSymbols::dialogueStages()
{
    // Contains every address of the three narrower sets below. The result stages are also part of
    // writingOrResultStages, while the error stages are not.
    static const std::set<Address> stages { 0x0806F7A9, 0x0806F7DD, 0x0806F7F9, 0x0806F86D, 0x0806F8A5,
        0x0806F8C1, 0x0806F8DD, 0x0806F925, 0x0806F941, 0x0806F97D, 0x0806F9B9, 0x0806F9E1, 0x0806FA05,
        0x0806FA2D };
    return stages;
}

const std::set<Address>& FireRedSaveSymbols::writingOrResultStages()
{
    static const std::set<Address> stages { 0x0806F925, 0x0806F941, 0x0806F97D, 0x0806F9B9, 0x0806F9E1 };
    return stages;
}

const std::set<Address>& FireRedSaveSymbols::resultStages()
{
    static const std::set<Address> stages { 0x0806F97D, 0x0806F9B9, 0x0806F9E1 };
    return stages;
}

const std::set<Address>& FireRedSaveSymbols::errorStages()
{
    static const std::set<Address> stages { 0x0806FA05, 0x0806FA2D };
    return stages;
}

GameSaveSymbols::GameSaveSymbols(const GameProfile& profile)
{
    const auto& guards = profile.autoSave.menuGuards;
    // Menu guards without prompt steps are treated like absent ones and lead to the FireRed
    // values.
    if (guards && !guards->promptSteps.empty()) {
        const auto& dialog = profile.autoSave.saveDialog;
        buildTask = guards->buildingTask;
        inputTask = guards->inputTask;
        menuInput = guards->menuInput;
        saveChosen = guards->saveChosen;
        saveStarting = guards->saveStarting;
        dialogueStages = guards->promptSteps;
        // The dialog's own three steps and the saving steps join the prompt steps; duplicates
        // collapse in the set.
        dialogueStages.insert(
            { dialog.askSaveAnswer, dialog.replaceWarningPrinting, dialog.overwriteAnswer });
        dialogueStages.insert(guards->savingSteps.begin(), guards->savingSteps.end());
        errorStages = guards->errorSteps;
        resultStages = guards->resultSteps;
        // Saving steps minus error steps: {1, 2, 3} without {3} leaves {1, 2}. std::set_difference
        // needs both inputs in ascending order.
        std::set_difference(guards->savingSteps.begin(), guards->savingSteps.end(),
            guards->errorSteps.begin(), guards->errorSteps.end(),
            std::inserter(writingOrResultStages, writingOrResultStages.end()));
        // Leaving here keeps the FireRed constants below from overwriting the profile's values.
        return;
    }
    buildTask = 0x0806F169;
    inputTask = 0x0806F1F1;
    menuInput = 0x0806F281;
    saveChosen = 0x0806F4E9;
    saveStarting = 0x0806F5A5;
    dialogueStages = FireRedSaveSymbols::dialogueStages();
    errorStages = FireRedSaveSymbols::errorStages();
    resultStages = FireRedSaveSymbols::resultStages();
    writingOrResultStages = FireRedSaveSymbols::writingOrResultStages();
}

} // namespace prylfeatures
