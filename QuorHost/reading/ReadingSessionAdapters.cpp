/*
 * Connects a game reading session to the reading side in both directions: its observations become
 * memory frames, and recognised text and live names are handed to it. Calls into the session go
 * through the thread pool, with the caller suspended until they finish.
 */
#include "QuorHost/reading/ReadingSessionAdapters.hpp"

#include "PrylFeatures/text/GameReadingSession.hpp"

namespace quorhost {

prylreading::MemoryReadingFrame memoryReadingFrame(const prylfeatures::ReadingObservation& observation,
    prylreading::ReadingRunState runState, bool autoSaving, bool knownMenuScreen,
    std::optional<prylreading::ReadingTextBlock> bufferedText)
{
    // An observation can only come from a finished session, so the index state is fixed as ready.
    prylreading::MemoryReadingFrame frame(observation.generation, observation.sequence, runState,
        prylreading::CartridgeIndexState::ready, knownMenuScreen);
    frame.autoSaving = autoSaving;
    frame.bufferedText = std::move(bufferedText);
    // Page, menu and area are each optional; one that is absent leaves the frame's member as
    // constructed.
    if (const auto& page = observation.page)
        frame.page = prylreading::DialoguePage(
            page->text, page->lines, page->messageText, page->isBattle, observation.introducedBattlerLevel);
    if (const auto& menu = observation.menu)
        frame.menu = prylreading::MenuSelection { menu->screen, menu->key, menu->speech };
    if (const auto& area = observation.area)
        frame.area = prylreading::MapArea { int(area->section), area->name };
    frame.isMessageActive = observation.isMessageActive;
    frame.isBattle = observation.isBattle;
    frame.isBootScreen = observation.isBootScreen;
    frame.isQuestLogPlayback = observation.isQuestLogPlayback;
    frame.visibleWindowCount = observation.visibleWindowCount;
    frame.liveNames = observation.liveNames;
    return frame;
}

GameReadingSessionCorrector::GameReadingSessionCorrector(
    std::shared_ptr<prylfeatures::GameReadingSession> session)
    : m_session(std::move(session))
{
}

QCoro::Task<std::optional<std::string>> GameReadingSessionCorrector::bestMatch(std::string text)
{
    // The work holds its own share of the session, so the session lasts until the match is done
    // even if the corrector is released.
    co_return co_await onThreadPool(
        [session = m_session, text = std::move(text)] { return session->matchingCartridgeText(text); });
}

QCoro::Task<> GameReadingSessionCorrector::addLiveNames(std::vector<std::string> names)
{
    co_await onThreadPool([session = m_session, names = std::move(names)] {
        session->addLiveNames(names);
        // onThreadPool passes the work's result through a promise and so needs a value; this one
        // carries no meaning.
        return true;
    });
}

} // namespace quorhost
