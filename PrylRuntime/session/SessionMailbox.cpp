/*
 * Carries requests to the session's thread and brings frames, audio, saves and failures back, with
 * most state behind one mutex. The thread calls work() repeatedly, which sleeps until a request, a
 * stop or the frame deadline. publish() fills up to two frame slots that takePacket() empties,
 * while an optional second thread draws an overlay and attaches it only if its frame still waits
 * under the same ticket. Completions and the overlay processor run without the lock. A stop begins
 * with requestStop() and is concluded by finished() or abandon(), which answer whatever is still
 * open.
 */
#include "PrylRuntime/session/SessionMailbox.hpp"

#include "PrylRuntime/session/SessionClock.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace prylruntime {

namespace {

// Call this without the mailbox lock, since a completion may call back into the mailbox.
void resumeAll(std::vector<SessionRequest>& requests, const SessionOutcome& outcome)
{
    for (auto& request : requests) {
        for (auto& completion : request.completions)
            completion(outcome);
    }
}

// The processor time `clock` has counted, in seconds; nothing when it cannot be read.
std::optional<double> processorSeconds(clockid_t clock)
{
    timespec now {};
    if (clock_gettime(clock, &now) != 0)
        return std::nullopt;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

SessionOutcome stoppedOutcome()
{
    return std::make_exception_ptr(EmulatorError(EmulatorError::Case::stopped));
}

} // namespace

std::string_view rawValue(FrameDeliveryPolicy policy)
{
    return policy == FrameDeliveryPolicy::latest ? "latest" : "ordered";
}

std::optional<FrameDeliveryPolicy> frameDeliveryPolicyFromRawValue(std::string_view raw)
{
    // Searching through rawValue keeps both directions in step; unknown text gives nothing.
    for (auto policy : { FrameDeliveryPolicy::latest, FrameDeliveryPolicy::ordered }) {
        if (rawValue(policy) == raw)
            return policy;
    }
    return std::nullopt;
}

// A published frame waiting for the display. The time and timing epoch of its publication travel
// with it, so its later removal can be recorded against the right period.
struct SessionMailbox::PendingFrame {
    prylcore::FrameSnapshot frame;
    PresentationTicket ticket;
    std::optional<Bytes> overlayRGBA;
    bool attached = false;
    double publishedAt = 0;
    std::uint64_t timingEpoch = 0;
};

// Holds at most one undelivered wake-up; finishing it ends the processing loop.
class WakeChannel {
public:
    void send()
    {
        // Several sends before a receive collapse into one wake-up, so the receiver has to work
        // until nothing is pending.
        std::lock_guard guard(m_lock);
        m_pending = true;
        m_condition.notify_one();
    }
    void finish()
    {
        std::lock_guard guard(m_lock);
        m_finished = true;
        m_condition.notify_one();
    }
    // False once finished.
    bool receive()
    {
        std::unique_lock guard(m_lock);
        // Testing the flags catches a signal sent before the wait began and ignores wake-ups
        // without cause.
        m_condition.wait(guard, [this] { return m_pending || m_finished; });
        m_pending = false;
        // Finishing wins over a pending wake-up, and the flag is never cleared, so every later
        // call returns false at once.
        return !m_finished;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_condition;
    bool m_pending = false;
    bool m_finished = false;
};

// The mailbox lock guards the counters, the pending work and the executing flag. At most one frame
// waits here while another is drawn. The wake channel is shared because the thread may still use
// it after the mailbox is gone.
struct SessionMailbox::ProcessingState {
    struct Work {
        prylcore::FrameSnapshot frame;
        PresentationTicket ticket;
    };
    PresentationProcessingSnapshot counters;
    std::optional<Work> pending;
    bool executing = false;
    std::shared_ptr<WakeChannel> wake = std::make_shared<WakeChannel>();
    std::thread thread;
};

SessionMailbox::SessionMailbox(
    bool diagnosticsEnabled, FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence)
    : m_diagnosticsEnabled(diagnosticsEnabled)
    , m_frameDeliveryPolicy(frameDeliveryPolicy)
    , m_cadence(cadence)
{
    // Timing exists exactly when diagnostics are enabled; beginFrameTiming and recordTick rely on
    // this when they use it without a test.
    if (diagnosticsEnabled)
        m_timing.emplace(frameDeliveryPolicy, cadence);
}

std::shared_ptr<SessionMailbox> SessionMailbox::make(bool diagnosticsEnabled,
    FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence,
    PresentationProcessor presentationProcessor)
{
    std::shared_ptr<SessionMailbox> mailbox(
        new SessionMailbox(diagnosticsEnabled, frameDeliveryPolicy, cadence));
    // Processing starts after construction because weak_from_this works only once a shared pointer
    // owns the mailbox.
    if (presentationProcessor)
        mailbox->startProcessing(std::move(presentationProcessor));
    return mailbox;
}

SessionMailbox::~SessionMailbox()
{
    endProcessing();
}

void SessionMailbox::enqueue(SessionOperation operation, SessionCompletion completion)
{
    std::unique_lock guard(m_lock);
    // The lock is released before each refusal is delivered, so the completion may use the
    // mailbox.
    if (m_stopping) {
        guard.unlock();
        completion(stoppedOutcome());
        return;
    }
    bool control = isControlOperation(operation);
    // The limit counts and applies to ordinary operations only, so a control operation gets
    // through even when the queue is full.
    if (!control) {
        auto waiting = std::count_if(m_requests.begin(), m_requests.end(),
            [](const SessionRequest& request) { return !isControlOperation(request.operation); });
        if (static_cast<std::size_t>(waiting) >= maximumQueuedRequests) {
            guard.unlock();
            completion(std::make_exception_ptr(EmulatorError(EmulatorError::Case::queueFull)));
            return;
        }
    }
    // Neighbouring control operations at the end of the queue share one entry and one outcome.
    // Pause prevails in either order: it replaces the queued operation, and a queued pause stays
    // when another control joins it. An ordinary request in between prevents the merge, which
    // keeps the order of effects.
    if (control && !m_requests.empty() && isControlOperation(m_requests.back().operation)) {
        auto& joined = m_requests.back();
        joined.completions.push_back(std::move(completion));
        if (std::holds_alternative<sessionoperation::Pause>(operation))
            joined.operation = sessionoperation::Pause {};
    } else {
        std::vector<SessionCompletion> completions;
        completions.push_back(std::move(completion));
        m_requests.push_back({ std::move(operation), std::move(completions) });
    }
    m_condition.notify_one();
}

void SessionMailbox::answerOnce(InHand& held, const SessionOutcome& outcome)
{
    // The session's thread and end() may both try to answer; the atomic exchange lets the first
    // one through and silences the other.
    if (!held.answered.exchange(true))
        held.completion(outcome);
}

// Hands the whole queue to the session's thread. The wait can end without a cause, so the caller
// must accept a result with no requests and no stop.
SessionMailbox::Work SessionMailbox::work(std::optional<double> frameDeadline)
{
    std::unique_lock guard(m_lock);
    if (m_requests.empty() && !m_stopping) {
        // While a save awaits acknowledgement the frame deadline is ignored, and the thread sleeps
        // until it is notified.
        if (!frameDeadline || m_completedSave || m_batterySave) {
            m_condition.wait(guard);
        } else {
            double remaining = *frameDeadline - systemUptime();
            // The wait releases the lock, so a new timing period can begin meanwhile. The wake is
            // recorded only if the epoch is unchanged, which keeps a deadline of the old period
            // out of the new one.
            std::optional<std::uint64_t> timingEpoch;
            if (m_timing)
                timingEpoch = m_timing->epoch();
            // A deadline already past is not waited for, but its lateness is still recorded.
            if (remaining > 0)
                m_condition.wait_for(guard, std::chrono::duration<double>(remaining));
            if (m_timing && m_timing->epoch() == timingEpoch)
                m_timing->recordWake(*frameDeadline, systemUptime());
        }
    }
    Work work;
    work.requests = std::exchange(m_requests, {});
    // Any request withdraws the quiet mark, and the thread has to set it again afterwards.
    if (!work.requests.empty())
        m_quietNuzlockeGeneration.reset();
    work.stopping = m_stopping;
    // The thread has answered every request it was handed before.
    m_inHand.clear();
    for (auto& request : work.requests) {
        for (auto& completion : request.completions) {
            // Both the wrapped completion and m_inHand own this record, so end() can answer a
            // request even while the thread is stuck inside it.
            auto held = std::make_shared<InHand>();
            held->completion = std::move(completion);
            m_inHand.push_back(held);
            completion = [held](const SessionOutcome& outcome) { answerOnce(*held, outcome); };
        }
    }
    return work;
}

void SessionMailbox::requestStop(std::function<void()> completion)
{
    std::unique_lock guard(m_lock);
    // After the end nobody would run a stored waiter, so this one is called at once.
    if (m_stopped) {
        guard.unlock();
        if (completion)
            completion();
        return;
    }
    m_stopping = true;
    // Frames and audio go immediately, but unacknowledged saves stay until finished() drops them.
    dropFramesAndAudioLocked();
    if (completion)
        m_stopWaiters.push_back(std::move(completion));
    m_condition.notify_one();
    guard.unlock();
    // The processing state is created before make() hands the mailbox out and is not replaced
    // later, so the pointer is read without the lock.
    if (m_processing)
        m_processing->wake->finish();
}

void SessionMailbox::finished()
{
    end(true);
}

// Everything still open is moved out under the lock and answered after it is released: queued
// requests first, then those in hand, and the stop waiters last. A second call finds the lists
// empty and answers nobody twice.
void SessionMailbox::end(bool dropSaves)
{
    std::unique_lock guard(m_lock);
    m_stopping = true;
    m_stopped = true;
    auto requests = std::exchange(m_requests, {});
    // A thread stuck inside a request never answers it, nor those handed out with it.
    auto inHand = std::exchange(m_inHand, {});
    dropFramesAndAudioLocked();
    if (dropSaves) {
        m_completedSave.reset();
        m_batterySave.reset();
    }
    auto waiters = std::exchange(m_stopWaiters, {});
    guard.unlock();
    if (m_processing)
        m_processing->wake->finish();
    resumeAll(requests, stoppedOutcome());
    for (const auto& held : inHand)
        answerOnce(*held, stoppedOutcome());
    for (auto& waiter : waiters)
        waiter();
}

bool SessionMailbox::isStopping() const
{
    std::lock_guard guard(m_lock);
    return m_stopping;
}

void SessionMailbox::abandon()
{
    // Unlike finished(), this keeps unacknowledged saves, so they can still be read through the
    // pending-save methods.
    end(false);
}

void SessionMailbox::gameCodeStarted()
{
    // This takes the clock of the calling thread, so the call must come from the thread that runs
    // the game's code.
    clockid_t clock {};
    pthread_getcpuclockid(pthread_self(), &clock);
    const double startedAt = processorSeconds(clock).value_or(0);
    std::lock_guard guard(m_lock);
    m_gameCode = GameCode { clock, startedAt };
}

void SessionMailbox::gameCodeEnded()
{
    std::lock_guard guard(m_lock);
    m_gameCode.reset();
}

std::optional<double> SessionMailbox::gameCodeRunningSeconds() const
{
    // Under the lock: while the game's code is marked running its thread lives, so the clock is its own.
    std::lock_guard guard(m_lock);
    if (!m_gameCode)
        return std::nullopt;
    const auto now = processorSeconds(m_gameCode->clock);
    if (!now)
        return std::nullopt;
    // This is processor time, not elapsed time: a clock at 12.0 seconds on start and 14.5 now
    // gives 2.5, however long the thread slept in between.
    return *now - m_gameCode->startedAt;
}

void SessionMailbox::clear()
{
    std::lock_guard guard(m_lock);
    dropFramesAndAudioLocked();
    m_error.reset();
}

void SessionMailbox::fail(EmulatorError error)
{
    std::lock_guard guard(m_lock);
    // The failure stays readable after the frames are dropped, until clear() removes it or another
    // replaces it.
    m_error = std::move(error);
    dropFramesAndAudioLocked();
}

std::optional<EmulatorError> SessionMailbox::failure() const
{
    std::lock_guard guard(m_lock);
    return m_error;
}

void SessionMailbox::retainBatterySave(CompletedBatterySave save)
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        throw EmulatorError(EmulatorError::Case::stopped);
    // Either kind of save blocks a new battery save, so one that nobody has acknowledged is never
    // overwritten.
    if (m_completedSave || m_batterySave)
        throw EmulatorError(EmulatorError::Case::pendingSave);
    m_batterySave = std::move(save);
}

namespace {

// The checks both acknowledgements make on their slot, in order; the slot is left untouched.
void requireAcknowledgeable(bool stopping, bool filled, std::uint64_t slotGeneration,
    std::string_view slotDigest, std::string_view digest, std::uint64_t expectedGeneration)
{
    // The order decides which error the caller sees: a stop hides a missing save, and a wrong
    // generation hides a wrong digest.
    if (stopping)
        throw EmulatorError(EmulatorError::Case::stopped);
    if (!filled)
        throw EmulatorError(EmulatorError::Case::noPendingSave);
    if (slotGeneration != expectedGeneration)
        throw EmulatorError::generationMismatch(expectedGeneration, slotGeneration);
    if (slotDigest != digest)
        throw EmulatorError(EmulatorError::Case::saveAcknowledgementMismatch);
}

} // namespace

CompletedBatterySave SessionMailbox::acknowledgeBatterySave(
    std::string_view digest, std::uint64_t expectedGeneration)
{
    std::lock_guard guard(m_lock);
    // The substitutes for an empty slot are never compared, because the check for a filled slot
    // throws first.
    requireAcknowledgeable(m_stopping, m_batterySave.has_value(),
        m_batterySave ? m_batterySave->sessionGeneration : 0,
        m_batterySave ? std::string_view(m_batterySave->image.digest()) : std::string_view(), digest,
        expectedGeneration);
    // Acknowledging ends the hold on frames, so timing starts a new period. The frame slots are
    // untouched, hence no queue depth of 0 is recorded.
    restartTimingLocked(false);
    return *std::exchange(m_batterySave, std::nullopt);
}

void SessionMailbox::acknowledgeCompletedSave(std::string_view digest, std::uint64_t expectedGeneration)
{
    std::lock_guard guard(m_lock);
    requireAcknowledgeable(m_stopping, m_completedSave.has_value(),
        m_completedSave ? m_completedSave->sessionGeneration : 0,
        m_completedSave ? std::string_view(m_completedSave->image.digest) : std::string_view(), digest,
        expectedGeneration);
    restartTimingLocked(false);
    m_completedSave.reset();
}

bool SessionMailbox::hasPendingSave() const
{
    std::lock_guard guard(m_lock);
    return m_completedSave || m_batterySave;
}

std::optional<CompletedGameSave> SessionMailbox::pendingCompletedSave() const
{
    std::lock_guard guard(m_lock);
    return m_completedSave;
}

std::optional<CompletedBatterySave> SessionMailbox::pendingBatterySave() const
{
    std::lock_guard guard(m_lock);
    return m_batterySave;
}

void SessionMailbox::setDirectSave(std::optional<DirectSaveEvidence> evidence)
{
    std::lock_guard guard(m_lock);
    m_directSave = evidence;
}

std::optional<DirectSaveEvidence> SessionMailbox::directSaveState() const
{
    std::lock_guard guard(m_lock);
    return m_directSave;
}

void SessionMailbox::setQuietNuzlockeGeneration(std::optional<std::uint64_t> generation)
{
    std::lock_guard guard(m_lock);
    m_quietNuzlockeGeneration = generation;
}

bool SessionMailbox::nuzlockeQuiet(std::uint64_t generation) const
{
    std::lock_guard guard(m_lock);
    // The queue is tested too because the mark is withdrawn only when work() hands requests out; a
    // request just queued must already count. An unset mark equals no generation.
    return !m_stopping && m_requests.empty() && m_quietNuzlockeGeneration == generation;
}

void SessionMailbox::setExtendedView(prylcore::ExtendedViewSides sides)
{
    // The extended view settings have their own lock, so using them never waits for frame or
    // request traffic.
    std::lock_guard guard(m_extendedViewLock);
    m_extendedViewRequest = sides;
}

prylcore::ExtendedViewSides SessionMailbox::extendedViewRequest() const
{
    std::lock_guard guard(m_extendedViewLock);
    return m_extendedViewRequest;
}

void SessionMailbox::setExtendedViewBandPainter(std::shared_ptr<prylcore::ExtendedViewBandPainter> painter)
{
    std::lock_guard guard(m_extendedViewLock);
    m_extendedViewBandPainter = std::move(painter);
}

std::shared_ptr<prylcore::ExtendedViewBandPainter> SessionMailbox::extendedViewBandPainter() const
{
    std::lock_guard guard(m_extendedViewLock);
    // The caller gets shared ownership, so a painter in use survives being replaced.
    return m_extendedViewBandPainter;
}

std::optional<PresentationTicket> SessionMailbox::publish(prylcore::FrameSnapshot frame,
    std::optional<AudioChunk> audio, std::optional<FrameTimingObservation> timing)
{
    // The processor's copy is made before locking: the display never waits for it.
    std::optional<prylcore::FrameSnapshot> forProcessing;
    if (m_processing)
        forProcessing = frame;
    std::unique_lock guard(m_lock);
    if (m_stopping)
        return std::nullopt;
    // Frames of an earlier generation must not be shown with the new one. Testing the first slot
    // is enough, as the second is filled only while the first is. This runs before the ticket is
    // made, so the ticket carries the new attachment epoch.
    if (m_firstFrame && m_firstFrame->frame.generation() != frame.generation()) {
        invalidateOverlaysLocked();
        m_firstFrame.reset();
        m_secondFrame.reset();
    }
    if (audio) {
        // The queue holds audio of one epoch, rate and cadence only. A chunk that differs from the
        // newest clears it, without counting the cleared chunks as dropped.
        if (!m_audio.empty()) {
            const auto& newest = m_audio.back();
            if (newest.epoch != audio->epoch || newest.sampleRate != audio->sampleRate
                || newest.cadence != audio->cadence)
                m_audio.clear();
        }
        // A full queue loses its oldest chunk. Two samples make one audio frame, so a chunk of
        // 1,600 samples adds 800 to the count.
        if (m_audio.size() == maximumQueuedAudioChunks) {
            m_droppedAudioFrames += m_audio.front().samples.size() / 2;
            m_audio.erase(m_audio.begin());
        }
        m_audio.push_back(std::move(*audio));
    }
    m_publicationID += 1;
    // The publication number rises with each frame, so no two tickets are equal even if a frame's
    // own numbers repeat.
    PresentationTicket ticket { m_attachmentEpoch, m_publicationID, frame.generation(), frame.sequence(),
        frame.emulatorFrame() };
    const double publishedAt = systemUptime();
    const std::uint64_t generation = frame.generation();
    auto entry = std::make_unique<PendingFrame>(PendingFrame {
        std::move(frame), ticket, std::nullopt, false, publishedAt, m_timing ? m_timing->epoch() : 0 });
    // Keeps the displaced frame until the function returns, so its memory is freed after
    // unlocking.
    std::unique_ptr<PendingFrame> pushedOut;
    // The first slot holds the older frame. Under ordered delivery, with frames 1 and 2 waiting,
    // frame 3 pushes 1 out and leaves 2 and 3. Under latest delivery each new frame replaces the
    // one in the first slot and the second stays empty.
    if (m_frameDeliveryPolicy == FrameDeliveryPolicy::latest || !m_firstFrame) {
        pushedOut = std::exchange(m_firstFrame, std::move(entry));
    } else if (!m_secondFrame) {
        m_secondFrame = std::move(entry);
    } else {
        pushedOut = std::exchange(m_firstFrame, std::move(m_secondFrame));
        m_secondFrame = std::move(entry);
    }
    if (m_timing) {
        if (pushedOut)
            m_timing->recordDiscard(pushedOut->publishedAt, pushedOut->timingEpoch);
        m_timing->recordQueueDepth(queuedFramesLocked());
        m_timing->recordPublication(publishedAt, generation, timing);
    }
    guard.unlock();
    // submitProcessing takes the lock itself, so it must come after the unlock. The display may
    // take the frame in between, which is why the ticket is checked again there.
    if (forProcessing)
        submitProcessing(*forProcessing, ticket);
    return ticket;
}

std::optional<prylcore::PresentationPacket> SessionMailbox::takePacket(bool latestOnly, bool includeOverlay)
{
    // Declared first so that a skipped frame is freed after unlocking.
    std::unique_ptr<PendingFrame> taken;
    std::unique_ptr<PendingFrame> skipped;
    std::lock_guard guard(m_lock);
    // With frames 7 and 8 waiting, latestOnly returns 8 and discards 7; otherwise 7 is returned
    // and 8 moves up.
    if (latestOnly && m_secondFrame) {
        taken = std::move(m_secondFrame);
        skipped = std::move(m_firstFrame);
    } else {
        taken = std::move(m_firstFrame);
        m_firstFrame = std::move(m_secondFrame);
    }
    if (!taken)
        return std::nullopt;
    if (m_timing) {
        if (skipped)
            m_timing->recordDiscard(skipped->publishedAt, skipped->timingEpoch);
        m_timing->recordQueueDepth(queuedFramesLocked());
        m_timing->recordConsumption(systemUptime(), taken->publishedAt, taken->timingEpoch);
    }
    if (!includeOverlay)
        return prylcore::PresentationPacket(std::move(taken->frame));
    // Overlays count as presented only when the caller asked for them.
    if (taken->attached && m_processing)
        m_processing->counters.presentedWithOverlay += 1;
    return prylcore::PresentationPacket(std::move(taken->frame), std::move(taken->overlayRGBA));
}

std::vector<AudioChunk> SessionMailbox::takeAudio()
{
    std::lock_guard guard(m_lock);
    // Asked far more often than a chunk comes: an empty queue keeps its room and hands out nothing.
    if (m_audio.empty())
        return {};
    std::vector<AudioChunk> taken;
    taken.reserve(maximumQueuedAudioChunks);
    // The swap leaves the queue with the reserved room, so later publications can add chunks
    // without allocating.
    std::swap(taken, m_audio);
    return taken;
}

std::uint64_t SessionMailbox::audioDroppedFrames() const
{
    std::lock_guard guard(m_lock);
    return m_droppedAudioFrames;
}

void SessionMailbox::invalidatePresentationOverlays()
{
    std::lock_guard guard(m_lock);
    invalidateOverlaysLocked();
}

PresentationProcessingSnapshot SessionMailbox::presentationProcessingSnapshot() const
{
    std::lock_guard guard(m_lock);
    if (!m_processing)
        return {};
    auto snapshot = m_processing->counters;
    // These three values are derived when asked for; the stored counters do not maintain them.
    snapshot.enabled = true;
    snapshot.pendingFrames = m_processing->pending ? 1 : 0;
    snapshot.executingFrames = m_processing->executing ? 1 : 0;
    return snapshot;
}

void SessionMailbox::dropFramesAndAudioLocked()
{
    // Invalidating first also discards the waiting overlay work and makes the ticket of any
    // running work stale.
    invalidateOverlaysLocked();
    m_firstFrame.reset();
    m_secondFrame.reset();
    m_audio.clear();
    restartTimingLocked(true);
}

void SessionMailbox::restartTimingLocked(bool slotsEmptied)
{
    if (!m_timing)
        return;
    if (slotsEmptied)
        m_timing->recordQueueDepth(0);
    m_timing->restartPeriod();
}

int SessionMailbox::queuedFramesLocked() const
{
    return (m_firstFrame ? 1 : 0) + (m_secondFrame ? 1 : 0);
}

std::optional<FrameTimingObservation> SessionMailbox::beginFrameTiming() const
{
    // Diagnostics are kept or not from creation on: without them a frame takes no lock here.
    if (!m_diagnosticsEnabled)
        return std::nullopt;
    std::lock_guard guard(m_lock);
    return FrameTimingObservation { m_timing->epoch(), systemUptime(), 0 };
}

void SessionMailbox::recordTick(int framesDue)
{
    if (!m_diagnosticsEnabled)
        return;
    std::lock_guard guard(m_lock);
    m_timing->recordTick(framesDue);
}

SessionTimingSnapshot SessionMailbox::timingSnapshot() const
{
    std::optional<SessionTimingState> copy;
    {
        std::lock_guard guard(m_lock);
        copy = m_timing;
    }
    // The sorting runs on the copy, outside the lock.
    return copy ? copy->snapshot() : SessionTimingSnapshot::disabled(m_frameDeliveryPolicy, m_cadence);
}

void SessionMailbox::resetTimingDiagnostics()
{
    std::lock_guard guard(m_lock);
    if (m_timing)
        m_timing->reset();
}

void SessionMailbox::invalidateOverlaysLocked()
{
    // Raising the epoch makes all earlier tickets stale, even that of an overlay being drawn now:
    // a ticket from epoch 4 is refused once the epoch is 5. Frames stay in their slots and are
    // shown without an overlay.
    m_attachmentEpoch += 1;
    if (m_processing && m_processing->pending) {
        m_processing->counters.discarded += 1;
        m_processing->pending.reset();
    }
    for (auto* slot : { m_firstFrame.get(), m_secondFrame.get() }) {
        if (slot) {
            slot->overlayRGBA.reset();
            slot->attached = false;
        }
    }
}

bool SessionMailbox::isPendingLocked(const PresentationTicket& ticket) const
{
    if (ticket.epoch != m_attachmentEpoch)
        return false;
    return (m_firstFrame && m_firstFrame->ticket == ticket)
        || (m_secondFrame && m_secondFrame->ticket == ticket);
}

bool SessionMailbox::attachOverlayLocked(Bytes overlay, const PresentationTicket& ticket)
{
    auto& counters = m_processing->counters;
    const prylcore::FrameSnapshot* checked = nullptr;
    if (m_firstFrame && m_firstFrame->ticket == ticket)
        checked = &m_firstFrame->frame;
    else if (m_secondFrame)
        checked = &m_secondFrame->frame;
    auto byteCount = static_cast<std::int64_t>(overlay.size());
    // The standard size always passes; another size needs the frame's consent. Size is judged
    // before the ticket, so a badly sized output counts as invalid even if its frame has already
    // been taken.
    if (byteCount != prylcore::FrameSnapshot::byteCount && !(checked && checked->acceptsOverlay(byteCount))) {
        counters.invalidOutputs += 1;
        return false;
    }
    if (m_stopping || !isPendingLocked(ticket)) {
        counters.missed += 1;
        return false;
    }
    // The ticket was just found in one of the slots, so if it is not the first, the second exists
    // and matches.
    auto& slot = (m_firstFrame && m_firstFrame->ticket == ticket) ? *m_firstFrame : *m_secondFrame;
    slot.overlayRGBA = std::move(overlay);
    slot.attached = true;
    counters.attached += 1;
    return true;
}

void SessionMailbox::submitProcessing(const prylcore::FrameSnapshot& frame, const PresentationTicket& ticket)
{
    std::unique_lock guard(m_lock);
    if (!m_processing || m_stopping)
        return;
    auto& processing = *m_processing;
    processing.counters.submitted += 1;
    if (!isPendingLocked(ticket)) {
        processing.counters.discarded += 1;
        return;
    }
    // Only the newest frame waits for the processor; an older one not yet begun gives way to it
    // and counts as discarded.
    if (processing.pending)
        processing.counters.discarded += 1;
    processing.pending.emplace(ProcessingState::Work { frame, ticket });
    // A frame being drawn is kept in addition to the waiting one, hence 2.
    processing.counters.maximumRetainedFrames
        = std::max(processing.counters.maximumRetainedFrames, processing.executing ? 2 : 1);
    guard.unlock();
    processing.wake->send();
}

void SessionMailbox::startProcessing(PresentationProcessor processor)
{
    m_processing = std::make_unique<ProcessingState>();
    // A strong reference in the thread would keep the mailbox alive, and the destructor that ends
    // the thread would never run.
    std::weak_ptr<SessionMailbox> weak = weak_from_this();
    m_processing->thread = std::thread([weak, processor = std::move(processor), wake = m_processing->wake] {
        while (wake->receive())
            processWaitingWork(weak, processor);
    });
}

void SessionMailbox::endProcessing()
{
    if (!m_processing)
        return;
    // Finishing comes before the join, since the thread may be asleep in receive().
    m_processing->wake->finish();
    auto& thread = m_processing->thread;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // the last reference went away inside the loop, which now ends on its own
    else if (thread.joinable())
        thread.join();
}

void SessionMailbox::processWaitingWork(
    const std::weak_ptr<SessionMailbox>& weak, const PresentationProcessor& processor)
{
    // One wake-up may stand for several submissions, so this repeats until no work is pending,
    // then returns to the wait.
    while (true) {
        std::optional<ProcessingState::Work> work;
        {
            // The reference is declared before the guard, so the mutex is unlocked before the
            // mailbox can be destroyed. Both end with this block and are not held while the
            // processor draws.
            auto mailbox = weak.lock();
            if (!mailbox)
                return;
            std::lock_guard guard(mailbox->m_lock);
            auto& processing = *mailbox->m_processing;
            if (mailbox->m_stopping || !processing.pending)
                return;
            work = std::exchange(processing.pending, std::nullopt);
            // Skips drawing for a frame that the display has taken or a later one has displaced.
            if (!mailbox->isPendingLocked(work->ticket)) {
                processing.counters.discarded += 1;
                continue;
            }
            processing.executing = true;
        }
        std::optional<Bytes> overlay;
        try {
            overlay = processor(work->frame);
        } catch (...) {
            // A processor that fails has drawn nothing; the frame is shown without overlay.
        }
        // The mailbox may have gone during drawing, so it is looked up afresh. If this is the last
        // reference, its destructor runs on this thread, which endProcessing handles by detaching.
        auto mailbox = weak.lock();
        if (!mailbox)
            return;
        std::lock_guard guard(mailbox->m_lock);
        auto& processing = *mailbox->m_processing;
        processing.executing = false;
        processing.counters.processed += 1;
        // Attaching tests the ticket again, because the frame may have been taken while its
        // overlay was drawn. A processor that threw counts as processed with an empty output.
        if (overlay)
            mailbox->attachOverlayLocked(std::move(*overlay), work->ticket);
        else
            processing.counters.emptyOutputs += 1;
    }
}

} // namespace prylruntime
