#pragma once

#include "PrylRuntime/session/AudioChunk.hpp"
#include "PrylRuntime/session/EmulationCadence.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylRuntime/session/FrameDeliveryPolicy.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"
#include "PrylRuntime/session/SessionTiming.hpp"

#include "PrylCore/ExtendedViewBandPainter.hpp"
#include "PrylCore/ExtendedViewSides.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/PresentationPacket.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace prylruntime {

// Identity of one publication: an overlay is attached only to the frame it was computed for.
struct PresentationTicket {
    std::uint64_t epoch = 0;
    std::uint64_t publication = 0;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    std::uint32_t emulatorFrame = 0;
    bool operator==(const PresentationTicket&) const = default;
};

struct PresentationProcessingSnapshot {
    bool enabled = false;
    std::uint64_t submitted = 0;
    std::uint64_t processed = 0;
    std::uint64_t attached = 0;
    std::uint64_t missed = 0;
    std::uint64_t discarded = 0;
    std::uint64_t invalidOutputs = 0;
    std::uint64_t emptyOutputs = 0;
    std::uint64_t presentedWithOverlay = 0;
    int pendingFrames = 0;
    int executingFrames = 0;
    int maximumRetainedFrames = 0;
    bool operator==(const PresentationProcessingSnapshot&) const = default;
};

// Renders an RGBA overlay for one frame (the picture's or the extended canvas's size), or nothing. Called
// on the session's processing thread, one frame at a time, with no session lock held.
using PresentationProcessor = std::function<std::optional<Bytes>(const prylcore::FrameSnapshot&)>;

// Where callers and the emulator thread meet: requests travel to the thread; frames, audio, a detected
// save, direct-save evidence and the last failure travel back. Every member takes the mailbox lock only
// briefly and never waits for the emulator thread. Members marked "emulator thread" are called there only.
class SessionMailbox : public std::enable_shared_from_this<SessionMailbox> {
public:
    static constexpr std::size_t maximumQueuedRequests = 32;
    static constexpr std::size_t maximumQueuedAudioChunks = 4;

    // The only way to create a mailbox: its processing thread holds it weakly. Without a processor no
    // overlay is ever drawn.
    static std::shared_ptr<SessionMailbox> make(bool diagnosticsEnabled,
        FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence,
        PresentationProcessor presentationProcessor = {});
    ~SessionMailbox();
    SessionMailbox(const SessionMailbox&) = delete;
    SessionMailbox& operator=(const SessionMailbox&) = delete;

    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    FrameDeliveryPolicy frameDeliveryPolicy() const { return m_frameDeliveryPolicy; }
    EmulationCadence cadence() const { return m_cadence; }

    // Requests. The completion is resumed exactly once, outside the lock: with `stopped` or `queueFull`
    // at once, or later by the emulator thread.
    void enqueue(SessionOperation operation, SessionCompletion completion);
    struct Work {
        bool stopping = false;
        std::vector<SessionRequest> requests;
    };
    // Emulator thread: waits once, until a request, a stop or the deadline (seconds of uptime); without a
    // deadline, or while a save waits for acknowledgement, until a request or a stop. The requests handed
    // out stay in hand until the next call, so that abandoning the session answers them too.
    Work work(std::optional<double> frameDeadline);
    // The completion, if any, is resumed when the thread has ended (at once if it has).
    void requestStop(std::function<void()> completion);
    // Emulator thread, its very last call: answers everything still queued with `stopped`.
    void finished();
    // Ends the presentation processing and waits for a processor run in progress. The session calls it
    // after its emulator thread has ended, so no processing outlives the session.
    void endProcessing();
    bool isStopping() const;
    // Any thread but the emulator thread, once that thread stopped answering: ends the session at once as
    // `finished` does, but keeps a completed save for its owner to store. Should the thread come back, it
    // finds the mailbox stopped.
    void abandon();

    // Emulator thread: the game's own code starts to run (a frame, or a save rebuilt from a checkpoint) and
    // stops (GameCodeRun marks it).
    void gameCodeStarted();
    void gameCodeEnded();
    // Any thread: the emulator thread's processor time, in seconds, that the game's code in progress has
    // taken; nothing while none runs. Processor time stands still while the process is stopped (Ctrl-Z, a
    // debugger) or the machine sleeps, so neither makes a game look stuck.
    std::optional<double> gameCodeRunningSeconds() const;

    // Emulator thread: playback restarts; frames, overlays, audio and the failure are dropped.
    void clear();
    // Emulator thread: records the failure and drops frames, overlays and audio.
    void fail(EmulatorError error);
    std::optional<EmulatorError> failure() const;

    // Save slots. Emulator thread: throws stopped or pendingSave.
    void retainBatterySave(CompletedBatterySave save);
    // Emulator thread: throws stopped, noPendingSave, generationMismatch or saveAcknowledgementMismatch.
    CompletedBatterySave acknowledgeBatterySave(std::string_view digest, std::uint64_t expectedGeneration);
    void acknowledgeCompletedSave(std::string_view digest, std::uint64_t expectedGeneration);
    bool hasPendingSave() const;
    std::optional<CompletedGameSave> pendingCompletedSave() const;
    std::optional<CompletedBatterySave> pendingBatterySave() const;
    void setDirectSave(std::optional<DirectSaveEvidence> evidence);
    std::optional<DirectSaveEvidence> directSaveState() const;

    // A nuzlocke run's drain asks every few milliseconds whether an event is held; mostly none is. Emulator
    // thread, before it waits for work: the generation of the loaded run game when no event is held and
    // its rules have not failed, so that asking would answer none; nothing otherwise. Handing out requests
    // withdraws it until the thread publishes again.
    void setQuietNuzlockeGeneration(std::optional<std::uint64_t> generation);
    // Any thread: whether the thread last published `generation` as quiet, nothing has been asked of it
    // since, and the session is not stopping.
    bool nuzlockeQuiet(std::uint64_t generation) const;

    // Extended view, under its own lock.
    void setExtendedView(prylcore::ExtendedViewSides sides);
    prylcore::ExtendedViewSides extendedViewRequest() const;
    void setExtendedViewBandPainter(std::shared_ptr<prylcore::ExtendedViewBandPainter> painter);
    std::shared_ptr<prylcore::ExtendedViewBandPainter> extendedViewBandPainter() const;

    // Frame and audio hand-off. Emulator thread: nothing while stopping.
    std::optional<PresentationTicket> publish(prylcore::FrameSnapshot frame, std::optional<AudioChunk> audio,
        std::optional<FrameTimingObservation> timing = std::nullopt);
    std::optional<prylcore::PresentationPacket> takePacket(bool latestOnly, bool includeOverlay);
    std::vector<AudioChunk> takeAudio();
    std::uint64_t audioDroppedFrames() const;
    // Overlays drawn for the frames published so far are dropped and never shown.
    void invalidatePresentationOverlays();
    PresentationProcessingSnapshot presentationProcessingSnapshot() const;

    // Timing diagnostics, kept only when enabled at creation. Emulator thread: a native frame's timing starts
    // (nothing without diagnostics), and the frames due at a wake-up.
    std::optional<FrameTimingObservation> beginFrameTiming() const;
    void recordTick(int framesDue);
    SessionTimingSnapshot timingSnapshot() const;
    void resetTimingDiagnostics();

private:
    struct PendingFrame;
    struct ProcessingState;

    SessionMailbox(
        bool diagnosticsEnabled, FrameDeliveryPolicy frameDeliveryPolicy, EmulationCadence cadence);
    void startProcessing(PresentationProcessor processor);
    // On the processing thread: runs the processor for waiting work until none is left, the mailbox is
    // stopping or it is gone.
    static void processWaitingWork(
        const std::weak_ptr<SessionMailbox>& mailbox, const PresentationProcessor& processor);

    // Stops the session and answers everything queued and every stop waiter; takes the lock itself.
    void end(bool dropSaves);
    // With the lock held.
    void dropFramesAndAudioLocked();
    void invalidateOverlaysLocked();
    // The frame slots were emptied, or playback restarts: a new measurement period.
    void restartTimingLocked(bool slotsEmptied);
    int queuedFramesLocked() const;
    bool isPendingLocked(const PresentationTicket& ticket) const;
    bool attachOverlayLocked(Bytes overlay, const PresentationTicket& ticket);
    // Emulator thread, after publishing: offers the frame to the processor. Takes the lock itself.
    void submitProcessing(const prylcore::FrameSnapshot& frame, const PresentationTicket& ticket);

    const bool m_diagnosticsEnabled;
    const FrameDeliveryPolicy m_frameDeliveryPolicy;
    const EmulationCadence m_cadence;

    mutable std::mutex m_lock;
    std::condition_variable m_condition;
    mutable std::mutex m_extendedViewLock;
    prylcore::ExtendedViewSides m_extendedViewRequest = prylcore::ExtendedViewSides::off;
    std::shared_ptr<prylcore::ExtendedViewBandPainter> m_extendedViewBandPainter;

    std::vector<SessionRequest> m_requests;
    // The completions of the requests handed out last, each resumed once, by the thread or by the end.
    struct InHand {
        std::atomic<bool> answered = false;
        SessionCompletion completion;
    };
    std::vector<std::shared_ptr<InHand>> m_inHand;
    static void answerOnce(InHand& held, const SessionOutcome& outcome);
    bool m_stopping = false;
    bool m_stopped = false;
    // The emulator thread's processor clock, and its reading when the game's code in progress started.
    struct GameCode {
        clockid_t clock;
        double startedAt;
    };
    std::optional<GameCode> m_gameCode;
    std::vector<std::function<void()>> m_stopWaiters;
    std::unique_ptr<PendingFrame> m_firstFrame;
    std::unique_ptr<PendingFrame> m_secondFrame;
    std::vector<AudioChunk> m_audio;
    std::uint64_t m_droppedAudioFrames = 0;
    std::optional<EmulatorError> m_error;
    std::optional<CompletedGameSave> m_completedSave;
    std::optional<CompletedBatterySave> m_batterySave;
    std::optional<DirectSaveEvidence> m_directSave;
    std::optional<std::uint64_t> m_quietNuzlockeGeneration;
    std::uint64_t m_attachmentEpoch = 0;
    std::uint64_t m_publicationID = 0;
    std::unique_ptr<ProcessingState> m_processing; // only with a presentation processor
    std::optional<SessionTimingState> m_timing; // only with diagnostics
};

// Emulator thread: marks the game's own code as running in `mailbox` for as long as it lives.
class GameCodeRun {
public:
    explicit GameCodeRun(SessionMailbox& mailbox)
        : m_mailbox(mailbox)
    {
        m_mailbox.gameCodeStarted();
    }
    ~GameCodeRun() { m_mailbox.gameCodeEnded(); }
    GameCodeRun(const GameCodeRun&) = delete;
    GameCodeRun& operator=(const GameCodeRun&) = delete;

private:
    SessionMailbox& m_mailbox;
};

} // namespace prylruntime
