/*
 * Turns memory frames and timed pictures into speech, and keeps a recognition running in the
 * background from speaking about a screen that has since changed. receiveMemory stores the frame
 * everything else is judged by; without one no recognition starts. startOCR launches runJob, which
 * comes back through takeResult and then finishedOCRJob. Staleness rests on m_requestID:
 * invalidate raises it, and isCurrent refuses a job with an older number. A stale job still
 * occupies m_job until it ends, and a picture the player asks for meanwhile waits in
 * m_pendingManualImage.
 */
#include "PrylReading/ReadingCoordinator.hpp"

#include <QCoro/QCoroFuture>

#include <utility>

namespace prylreading {
namespace {

// An automatic confirmation, whose speech nobody waits to hear of.
QCoro::Task<bool> spokeUnasked(QCoro::Task<> confirmation)
{
    co_await std::move(confirmation);
    co_return false;
}

// Whether `next` leaves the screen as `stored` showed it, so that a running recognition stays valid.
bool showsSameScreen(const MemoryReadingFrame& stored, const MemoryReadingFrame& next)
{
    // A frame with a page counts as a change even if all the other fields match, so new memory
    // text cancels a running recognition.
    return !next.page && stored.runState == next.runState && stored.autoSaving == next.autoSaving
        && stored.indexState == next.indexState && stored.knownMenuScreen == next.knownMenuScreen
        && stored.menu == next.menu && stored.isBattle == next.isBattle
        && stored.isBootScreen == next.isBootScreen && stored.isMessageActive == next.isMessageActive
        && stored.area == next.area && stored.visibleWindowCount == next.visibleWindowCount
        && stored.isQuestLogPlayback == next.isQuestLogPlayback;
}

// Memory reads these screens itself.
bool memoryReadsScreen(const MemoryReadingFrame& frame)
{
    return frame.knownMenuScreen || frame.menu || frame.isBattle || frame.isBootScreen;
}

bool mayReadScreenText(const MemoryReadingFrame& frame)
{
    return frame.runState == ReadingRunState::running && !frame.autoSaving && !memoryReadsScreen(frame)
        && frame.visibleWindowCount != 0;
}

} // namespace

ReadingCoordinator::ReadingCoordinator(std::shared_ptr<ReadingSpeechOutput> speech,
    std::shared_ptr<ReadingOCREngine> engine, std::shared_ptr<CartridgeTextCorrecting> corrector,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : m_speech(std::move(speech))
    , m_engine(std::move(engine))
    , m_clock(std::move(clock))
    , m_corrector(std::move(corrector))
    , m_self(std::make_shared<ReadingCoordinator*>(this))
{
}

// A running job notices on resuming that the coordinator is gone; waiters for it are released now.
ReadingCoordinator::~ReadingCoordinator()
{
    // Goes before finish(), so that code resumed by it can no longer lock a way back to this
    // object.
    m_self.reset();
    if (m_job) {
        m_job->cancel.request_stop();
        m_job->ended->finish();
    }
}

void ReadingCoordinator::setAutomaticReadingEnabled(bool enabled)
{
    if (enabled == m_automaticReadingEnabled)
        return;
    m_automaticReadingEnabled = enabled;
    invalidate();
    if (!enabled) {
        m_speech->stopSpeaking();
        return;
    }
    m_previousSample.reset();
    m_candidateReading.reset();
}

// Clears the generation and sequence, without which frames of a new generation would all be
// refused. The run-time override stays and is applied to the next frame; until that frame arrives,
// readScreenNow reports false.
void ReadingCoordinator::resetForCartridge(std::shared_ptr<CartridgeTextCorrecting> corrector)
{
    invalidate();
    m_corrector = std::move(corrector);
    m_memory.reset();
    m_generation.reset();
    m_lastSequence.reset();
    m_memoryDecisions = ReadingMemoryDecisions();
    m_previousSample.reset();
    m_candidateReading.reset();
    m_confirmation.reset();
    m_speech->resetForCartridge();
}

void ReadingCoordinator::updateRuntime(ReadingRunState runState, bool autoSaving)
{
    // Kept even with no frame stored yet, since receiveMemory writes it over the fields of the
    // frames that follow.
    m_runtimeOverride = RuntimeOverride { runState, autoSaving };
    if (!m_memory) {
        invalidate();
        return;
    }
    if (m_memory->runState != runState || m_memory->autoSaving != autoSaving)
        invalidate();
    m_memory->runState = runState;
    m_memory->autoSaving = autoSaving;
    if (autoSaving)
        clearScreenState();
}

void ReadingCoordinator::stop()
{
    const bool autoSaving
        = m_runtimeOverride ? m_runtimeOverride->autoSaving : m_memory && m_memory->autoSaving;
    updateRuntime(ReadingRunState::paused, autoSaving);
    // updateRuntime invalidates a stored frame only on a change. If the game was already paused,
    // this call is what cancels a running reading.
    invalidate();
    m_speech->stopSpeaking();
}

bool ReadingCoordinator::receiveMemory(const MemoryReadingFrame& received, MemoryReadingCadence cadence)
{
    auto frame = received;
    // Applied before the comparison below, so that a frame still marked running does not count as
    // a change after stop().
    if (m_runtimeOverride) {
        frame.runState = m_runtimeOverride->state;
        frame.autoSaving = m_runtimeOverride->autoSaving;
    }
    // An equal sequence is refused as well: after 7, both 6 and 7 return false and 8 is accepted.
    if ((m_generation && *m_generation != frame.generation())
        || (m_lastSequence && *m_lastSequence >= frame.sequence()))
        return false;
    if (!m_memory || !showsSameScreen(*m_memory, frame))
        invalidate();
    m_generation = frame.generation();
    m_lastSequence = frame.sequence();
    m_memory = frame;

    if (frame.autoSaving) {
        clearScreenState();
        return true;
    }
    if (frame.runState == ReadingRunState::running && m_automaticReadingEnabled) {
        if (frame.page)
            m_candidateReading.reset();
        m_memoryDecisions.receive(frame, cadence, isSpeakingNow(), speakLines());
    }
    return true;
}

void ReadingCoordinator::automaticTick(std::optional<ReadingImage> image)
{
    if (!m_automaticReadingEnabled || !m_memory || m_memory->runState != ReadingRunState::running)
        return;
    if (m_memory->autoSaving) {
        clearScreenState();
        return;
    }
    // Runs before the screen checks, so held memory speech is also handled in menus and battles,
    // where the picture is not read.
    m_memoryDecisions.automaticTick(*m_memory, isSpeakingNow(), speakLines());
    if (memoryReadsScreen(*m_memory))
        return;
    if (m_memory->visibleWindowCount == 0) {
        clearScreenState();
        return;
    }
    if (!m_job && image)
        startOCR(std::move(*image), false);
}

void ReadingCoordinator::readScreenNow(ReadingImage image)
{
    if (!canReadManually()) {
        reportManualReading(false);
        return;
    }
    // A waiting request is replaced: this one tells instead.
    m_pendingManualImage.reset();
    invalidate();
    if (m_job)
        m_pendingManualImage = std::move(image);
    else
        startOCR(std::move(image), true);
}

QCoro::Task<> ReadingCoordinator::waitForRecognition()
{
    if (!m_job)
        co_return;
    co_await m_job->ended->future();
}

// Asked when a result comes back. With job 5 running, one invalidate makes m_requestID 6, and the
// result of 5 is refused even if the screen returns to what it was.
bool ReadingCoordinator::isCurrent(std::uint64_t id, bool manual) const
{
    if (id != m_requestID || !m_memory)
        return false;
    if (manual)
        return m_memory->runState != ReadingRunState::stopped;
    return m_automaticReadingEnabled && mayReadScreenText(*m_memory);
}

void ReadingCoordinator::invalidate()
{
    // m_job stays in place: its own id still matches in finishedOCRJob, which frees the slot.
    ++m_requestID;
    if (m_job)
        m_job->cancel.request_stop();
    // Emptied before the report, so a callback that asks for the screen again finds no old request
    // waiting.
    if (std::exchange(m_pendingManualImage, std::nullopt))
        reportManualReading(false);
}

void ReadingCoordinator::clearScreenState()
{
    invalidate();
    m_previousSample.reset();
    m_candidateReading.reset();
    m_confirmation.forgetLastReading();
}

bool ReadingCoordinator::canReadManually() const
{
    return m_memory && m_memory->runState != ReadingRunState::stopped;
}

void ReadingCoordinator::startOCR(ReadingImage image, bool manual)
{
    const auto id = ++m_requestID;
    // Stored before runJob is called, because a QCoro task starts at once and may reach
    // finishedOCRJob before the call returns.
    m_job = Job { id, std::stop_source(), std::make_shared<QPromise<void>>() };
    m_job->ended->start();
    auto previousSample = manual ? std::nullopt : m_previousSample;
    // Runs on by itself; it reports its end through finishedOCRJob.
    runJob(
        m_self, m_engine, std::move(image), std::move(previousSample), id, manual, m_job->cancel.get_token());
}

// Static and given its own copies of what it needs, so that it can finish after the coordinator is
// destroyed; only the weak pointer leads back.
QCoro::Task<> ReadingCoordinator::runJob(std::weak_ptr<ReadingCoordinator*> self,
    std::shared_ptr<ReadingOCREngine> engine, ReadingImage image,
    std::optional<std::vector<std::uint8_t>> previousSample, std::uint64_t id, bool manual,
    std::stop_token cancelled)
{
    bool spoke = false;
    try {
        auto result = co_await engine->analyze(std::move(image), std::move(previousSample));
        std::optional<QCoro::Task<bool>> speaking;
        // The coordinator is looked up anew after every await, and never held across one.
        if (const auto coordinator = self.lock();
            coordinator && !cancelled.stop_requested() && (*coordinator)->isCurrent(id, manual))
            speaking = (*coordinator)->takeResult(std::move(result), id, manual);
        if (speaking)
            spoke = co_await std::move(*speaking);
    } catch (const std::exception&) {
        // A failed recognition or cartridge lookup speaks nothing.
    }
    // Outside the try block, so a job whose recognition failed also frees m_job and lets a waiting
    // request start.
    if (const auto coordinator = self.lock())
        (*coordinator)->finishedOCRJob(id, manual, spoke);
}

// Called only for a job that is still current, so a cancelled one leaves the sample and candidate
// as they were.
std::optional<QCoro::Task<bool>> ReadingCoordinator::takeResult(
    OCRImageResult result, std::uint64_t id, bool manual)
{
    if (auto* unchanged = std::get_if<OCRUnchanged>(&result)) {
        m_previousSample = std::move(unchanged->sample);
        // A picture that stopped changing confirms the candidate already held.
        if (manual)
            return std::nullopt;
        return spokeUnasked(m_confirmation.confirm(m_candidateReading, id));
    }
    auto& recognized = std::get<OCRRecognized>(result);
    if (manual)
        return m_confirmation.readManually(std::move(recognized.reading), id);
    m_previousSample = std::move(recognized.sample);
    // For readings A, B, B: A becomes the candidate, B replaces it, and the second B is confirmed.
    // An empty candidate equals no reading, so the first one is merely held.
    if (recognized.reading == m_candidateReading)
        return spokeUnasked(m_confirmation.confirm(std::move(recognized.reading), id));
    m_candidateReading = std::move(recognized.reading);
    return std::nullopt;
}

void ReadingCoordinator::finishedOCRJob(std::uint64_t id, bool manual, bool spoke)
{
    if (!m_job || m_job->id != id)
        return;
    // Taken out first because a next job overwrites m_job. finish() comes last, so waiters are
    // released after the outcome is reported or the waiting request started.
    const auto ended = std::move(m_job->ended);
    m_job.reset();
    if (auto image = std::exchange(m_pendingManualImage, std::nullopt)) {
        if (canReadManually())
            startOCR(std::move(*image), true);
        else
            reportManualReading(false);
    } else if (manual) {
        reportManualReading(spoke);
    }
    ended->finish();
}

void ReadingCoordinator::reportManualReading(bool spoke)
{
    if (onManualReadingEnded)
        onManualReadingEnded(spoke);
}

// Asks the speech output when called, not now. It holds a bare this, as speakLines does, so
// neither may be used after the coordinator is gone.
ReadingMemoryDecisions::IsSpeaking ReadingCoordinator::isSpeakingNow() const
{
    return [this] { return m_speech->isSpeaking(); };
}

ReadingMemoryDecisions::Speak ReadingCoordinator::speakLines() const
{
    return
        [this](const std::vector<std::string>& lines, bool interrupt) { m_speech->speak(lines, interrupt); };
}

} // namespace prylreading
