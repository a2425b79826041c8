/*
 * Moves text matching and name adding off the caller's thread; each closure holds its own shared
 * pointer to the session and its own text or names, so running work needs neither the corrector
 * nor the caller's arguments.
 */
#include "PrylFeatures/text/GameReadingSessionCorrector.hpp"

#include "Platform/OffThread.hpp"

namespace prylfeatures {

GameReadingSessionCorrector::GameReadingSessionCorrector(std::shared_ptr<GameReadingSession> session)
    : m_session(std::move(session))
{
}

QCoro::Task<std::optional<std::string>> GameReadingSessionCorrector::bestMatch(std::string text)
{
    co_return co_await platform::offThread(
        [session = m_session, text = std::move(text)] { return session->matchingCartridgeText(text); });
}

QCoro::Task<> GameReadingSessionCorrector::addLiveNames(std::vector<std::string> names)
{
    co_await platform::offThread(
        [session = m_session, names = std::move(names)] { session->addLiveNames(names); });
}

} // namespace prylfeatures
