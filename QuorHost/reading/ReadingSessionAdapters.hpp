#pragma once

#include "PrylFeatures/text/ReadingObservation.hpp"
#include "PrylReading/ReadingInterfaces.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace prylfeatures {
class GameReadingSession;
}

namespace quorhost {

// The memory sample of what the game reading session observed; the session's speaker and acknowledgement
// are not carried, and a battler level without a page is dropped.
prylreading::MemoryReadingFrame memoryReadingFrame(const prylfeatures::ReadingObservation& observation,
    prylreading::ReadingRunState runState, bool autoSaving, bool knownMenuScreen,
    std::optional<prylreading::ReadingTextBlock> bufferedText);

// Recognised text corrected against the session's cartridge text index.
class GameReadingSessionCorrector final : public prylreading::CartridgeTextCorrecting {
public:
    explicit GameReadingSessionCorrector(std::shared_ptr<prylfeatures::GameReadingSession> session);

    QCoro::Task<std::optional<std::string>> bestMatch(std::string text) override;
    QCoro::Task<> addLiveNames(std::vector<std::string> names) override;

private:
    std::shared_ptr<prylfeatures::GameReadingSession> m_session;
};

// Runs `work` on the thread pool while the caller is suspended: a session's operations hold its lock for a
// whole frame's reading, and must not hold the main thread.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> onThreadPool(Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    auto future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await future;
}

} // namespace quorhost
