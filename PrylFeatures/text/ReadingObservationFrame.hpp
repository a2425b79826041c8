#pragma once

#include "PrylFeatures/text/ReadingObservation.hpp"
#include "PrylReading/ReadingInterfaces.hpp"

namespace prylfeatures {

// The memory-reading sample of an observation, with the reading session's index ready. The run state,
// auto-saving, known menu screen and buffered text are the caller's, not the observation's; the speaker,
// the acknowledgement and the page index are not carried, nor a battler level without a page.
prylreading::MemoryReadingFrame memoryReadingFrame(const ReadingObservation& observation,
    prylreading::ReadingRunState runState, bool autoSaving, bool knownMenuScreen,
    std::optional<prylreading::ReadingTextBlock> bufferedText);

} // namespace prylfeatures
