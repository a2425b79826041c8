#pragma once

#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylReading/ReadingInterfaces.hpp"

#include <memory>

namespace prylfeatures {

// Corrects recognised screen text against a loaded cartridge's own texts, through its reading session. Each
// call runs on the thread pool, where the session's lock keeps it from overlapping a frame being observed,
// so a match never holds the caller's thread.
class GameReadingSessionCorrector final : public prylreading::CartridgeTextCorrecting {
public:
    // `session` is never null.
    explicit GameReadingSessionCorrector(std::shared_ptr<GameReadingSession> session);

    QCoro::Task<std::optional<std::string>> bestMatch(std::string text) override;
    QCoro::Task<> addLiveNames(std::vector<std::string> names) override;

private:
    std::shared_ptr<GameReadingSession> m_session;
};

} // namespace prylfeatures
