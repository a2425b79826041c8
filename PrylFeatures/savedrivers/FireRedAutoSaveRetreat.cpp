#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"

#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"

namespace prylfeatures {
namespace {

using Keys = prylcore::GBAKeys;

// How long closing the menu may take, a save still being written included, and the longest script.
constexpr std::uint64_t retreatFrames = 900;
constexpr std::uint32_t retreatScriptMaximum = 30;

} // namespace

bool FireRedAutoSaveDriver::saveBeingWritten(SaveGuardReads& reads) const
{
    const auto& dialog = profile.autoSave.saveDialog;
    if (reads.half(profile.idle.flashRemaining) != 0)
        return true;
    // The step of a start menu's dialogue counts only while its callback runs the dialogue.
    const bool gridMenu
        = std::holds_alternative<profile::AutoSaveLayout::HackMenu>(profile.autoSave.menuOpen.value);
    return (gridMenu || reads.word(dialog.startMenuCallback) == dialog.dialogRunning)
        && GameSaveSymbols(profile).writingOrResultStages.contains(reads.word(dialog.dialogStep));
}

std::optional<FireRedAutoSaveInput> FireRedAutoSaveDriver::retreat(
    const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    if (!menuOpened)
        return std::nullopt;
    SaveGuardReads reads(memory);
    const auto* grid = std::get_if<profile::AutoSaveLayout::HackMenu>(&profile.autoSave.menuOpen.value);
    if (grid ? hackMenuClosed(*grid, reads) : menuClosed(reads))
        return std::nullopt;
    if (!retreatSince)
        retreatSince = frameSequence;
    require(frameSequence >= *retreatSince && frameSequence - *retreatSince <= retreatFrames,
        DriverCase::deadline);
    // B leaves the menu and answers NO to the dialogue's questions; a save already being written ends first.
    std::vector<prylcore::KeyScriptStep> steps;
    if (saveBeingWritten(reads))
        steps = { { Keys {}, 1 } };
    else
        steps = { { Keys::b, 6 }, { Keys {}, 8 } };
    return FireRedAutoSaveInput { frameSequence, reads.expectations(),
        prylcore::KeyScript(std::move(steps), retreatScriptMaximum) };
}

} // namespace prylfeatures
