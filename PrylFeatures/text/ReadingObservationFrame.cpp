/*
 * Translates one observation into the reading session's own frame type. Generation, sequence and
 * run state enter through the constructor, and the other fields are assigned afterwards. Page,
 * menu and area are set only when the observation has them, so an absent one stays as the
 * constructor left it.
 */
#include "PrylFeatures/text/ReadingObservationFrame.hpp"

namespace prylfeatures {

prylreading::MemoryReadingFrame memoryReadingFrame(const ReadingObservation& observation,
    prylreading::ReadingRunState runState, bool autoSaving, bool knownMenuScreen,
    std::optional<prylreading::ReadingTextBlock> bufferedText)
{
    prylreading::MemoryReadingFrame frame(observation.generation, observation.sequence, runState,
        prylreading::CartridgeIndexState::ready, knownMenuScreen);
    frame.autoSaving = autoSaving;
    if (const auto& page = observation.page)
        frame.page = prylreading::DialoguePage(
            page->text, page->lines, page->messageText, page->isBattle, observation.introducedBattlerLevel);
    if (const auto& menu = observation.menu)
        frame.menu = prylreading::MenuSelection { menu->screen, menu->key, menu->speech };
    // The section narrows from 64 bits to int, so a value beyond int's range would not survive.
    if (const auto& area = observation.area)
        frame.area = prylreading::MapArea { int(area->section), area->name };
    frame.bufferedText = std::move(bufferedText);
    frame.isMessageActive = observation.isMessageActive;
    frame.isBattle = observation.isBattle;
    frame.isBootScreen = observation.isBootScreen;
    frame.isQuestLogPlayback = observation.isQuestLogPlayback;
    frame.visibleWindowCount = observation.visibleWindowCount;
    frame.liveNames = observation.liveNames;
    return frame;
}

} // namespace prylfeatures
