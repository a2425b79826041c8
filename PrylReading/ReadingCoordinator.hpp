#pragma once

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylReading/ReadingInterfaces.hpp"
#include "PrylReading/ReadingMemoryDecisions.hpp"
#include "PrylReading/ScreenTextConfirmation.hpp"

#include <QPromise>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace prylreading {

// Decides what read-aloud says: exact text from the game's memory, and, for screens memory does not read,
// text recognised on the picture once two recognitions agree. Runs at most one recognition job at a time;
// a job's results count only while nothing has invalidated it since it started. Main thread only.
class ReadingCoordinator final : private ScreenTextHost {
public:
    // The least spacing of automatic ticks and of timer-driven memory reads, in seconds.
    static constexpr double automaticTickInterval = 0.15;

    ReadingCoordinator(std::shared_ptr<ReadingSpeechOutput> speech, std::shared_ptr<ReadingOCREngine> engine,
        std::shared_ptr<CartridgeTextCorrecting> corrector,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);
    ~ReadingCoordinator() override;
    ReadingCoordinator(const ReadingCoordinator&) = delete;
    ReadingCoordinator& operator=(const ReadingCoordinator&) = delete;

    bool automaticReadingEnabled() const { return m_automaticReadingEnabled; }
    // Switching off stops speech at once; switching on starts recognition from no candidate.
    void setAutomaticReadingEnabled(bool enabled);
    // For a new or re-prepared cartridge; the corrector may come later, once its text index is ready.
    void resetForCartridge(std::shared_ptr<CartridgeTextCorrecting> corrector);
    // The run state and auto-saving flag every later frame carries.
    void updateRuntime(ReadingRunState runState, bool autoSaving);
    // Halts reading; the game counts as paused, so the player can still ask for the screen.
    void stop();

    // False, changing nothing, for a frame of another generation or not newer than the last accepted one.
    bool receiveMemory(const MemoryReadingFrame& frame, MemoryReadingCadence cadence);
    // The periodic step: held memory speech, then recognition of `image` where memory does not read.
    void automaticTick(std::optional<ReadingImage> image);
    // The player asked for the screen: it is read whole, after the running job if there is one.
    void readScreenNow(ReadingImage image);
    // Told when a reading the player asked for has ended: whether anything was spoken. A request that could
    // not start reports false; one that a newer request replaced reports nothing, the newer one tells.
    std::function<void(bool spoke)> onManualReadingEnded;

    bool isRecognizing() const { return m_job.has_value(); }
    // Returns when the running job, if any, has ended.
    QCoro::Task<> waitForRecognition();

private:
    struct Job {
        std::uint64_t id;
        std::stop_source cancel;
        std::shared_ptr<QPromise<void>> ended;
    };
    struct RuntimeOverride {
        ReadingRunState state;
        bool autoSaving;
    };

    const std::optional<MemoryReadingFrame>& storedFrame() const override { return m_memory; }
    const ReadingMemoryDecisions& memoryDecisions() const override { return m_memoryDecisions; }
    std::shared_ptr<CartridgeTextCorrecting> corrector() const override { return m_corrector; }
    ReadingSpeechOutput& speech() const override { return *m_speech; }
    double now() const override { return m_clock->now(); }
    bool isCurrent(std::uint64_t id, bool manual) const override;

    void invalidate();
    void clearScreenState();
    bool canReadManually() const;
    void startOCR(ReadingImage image, bool manual);
    static QCoro::Task<> runJob(std::weak_ptr<ReadingCoordinator*> self,
        std::shared_ptr<ReadingOCREngine> engine, ReadingImage image,
        std::optional<std::vector<std::uint8_t>> previousSample, std::uint64_t id, bool manual,
        std::stop_token cancelled);
    // What a finished analysis leads to, ending with whether it spoke; none when it speaks nothing.
    std::optional<QCoro::Task<bool>> takeResult(OCRImageResult result, std::uint64_t id, bool manual);
    void finishedOCRJob(std::uint64_t id, bool manual, bool spoke);
    void reportManualReading(bool spoke);
    ReadingMemoryDecisions::IsSpeaking isSpeakingNow() const;
    ReadingMemoryDecisions::Speak speakLines() const;

    std::shared_ptr<ReadingSpeechOutput> m_speech;
    std::shared_ptr<ReadingOCREngine> m_engine;
    std::shared_ptr<prylnetwork::SpeechScheduler> m_clock;
    std::shared_ptr<CartridgeTextCorrecting> m_corrector;
    bool m_automaticReadingEnabled = false;
    // With the run-time override applied.
    std::optional<MemoryReadingFrame> m_memory;
    std::optional<std::uint64_t> m_generation;
    std::optional<std::uint64_t> m_lastSequence;
    ReadingMemoryDecisions m_memoryDecisions;
    // Handed back to the engine, so that it can report an unchanged picture.
    std::optional<std::vector<std::uint8_t>> m_previousSample;
    // The last automatic recognition not yet seen twice.
    std::optional<ScreenReading> m_candidateReading;
    // Holds the last confirmed reading.
    ScreenTextConfirmation m_confirmation { *this };
    std::uint64_t m_requestID = 0;
    std::optional<Job> m_job;
    std::optional<ReadingImage> m_pendingManualImage;
    std::optional<RuntimeOverride> m_runtimeOverride;
    // Expires with the coordinator, for jobs resuming after it is gone.
    std::shared_ptr<ReadingCoordinator*> m_self;
};

} // namespace prylreading
