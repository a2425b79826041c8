/*
 * Runs the emulated game in one loop: run() takes requests from the mailbox, performs them, then
 * runs the frames the pacer says are due. For each frame, captureFrame steps the native core,
 * copies the borrowed packet into a snapshot, adds the extended view and audio, and publishes the
 * result to the mailbox and the observers. A failed autonomous frame suspends play, while a
 * pending nuzlocke decision just pauses it. Once the mailbox is stopping, the requests in hand are
 * answered with stopped and teardown() ends the loop.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "PrylRuntime/session/SessionClock.hpp"

#include "VeskCore/VeskExtendedView.h"

#include <algorithm>

namespace prylruntime {

namespace {

constexpr std::size_t audioCapacityFrames = 8192;

Bytes copyBytes(const std::uint8_t* bytes, std::size_t count)
{
    return Bytes(bytes, bytes + count);
}

// One request can hold several completions, and each of them receives the same outcome.
void resumeAll(std::vector<SessionRequest>::iterator first, std::vector<SessionRequest>::iterator last,
    const SessionOutcome& outcome)
{
    for (; first != last; ++first) {
        for (auto& completion : first->completions)
            completion(outcome);
    }
}

// Rethrows to recover the type: an EmulatorError keeps its case, and anything else becomes native
// with its what() text or a fixed one.
EmulatorError asEmulatorError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EmulatorError& emulatorError) {
        return emulatorError;
    } catch (const std::exception& other) {
        return EmulatorError::native(other.what());
    } catch (...) {
        return EmulatorError::native("Unknown failure");
    }
}

} // namespace

// The audio buffer holds 8,192 stereo frames, that is 16,384 samples. The pacer reads the member
// m_mailbox because the parameter has been moved from by then.
EmulatorOwner::EmulatorOwner(std::shared_ptr<SessionMailbox> mailbox, FrameObserver frameObserver)
    : m_mailbox(std::move(mailbox))
    , m_frameObserver(std::move(frameObserver))
    , m_audio(audioCapacityFrames * 2)
    , m_rom(std::make_shared<const Bytes>())
    , m_pacer(framesPerSecond(m_mailbox->cadence()))
{
}

EmulatorOwner::~EmulatorOwner() = default;

void EmulatorOwner::run()
{
    while (true) {
        std::optional<double> deadline;
        // Without a loaded game, or when the pacer gives no wait, the mailbox gets no deadline.
        if (m_loaded) {
            double now = systemUptime();
            if (auto wait = m_pacer.secondsUntilNextFrame(now))
                deadline = now + *wait;
        }
        m_mailbox->setQuietNuzlockeGeneration(quietNuzlockeGeneration());
        auto work = m_mailbox->work(deadline);
        if (work.stopping) {
            resumeAll(work.requests.begin(), work.requests.end(),
                std::make_exception_ptr(EmulatorError(EmulatorError::Case::stopped)));
            return teardown();
        }
        for (auto request = work.requests.begin(); request != work.requests.end(); ++request) {
            // Checked before each request, so a stop during a long batch answers the rest with
            // stopped instead of performing them.
            if (m_mailbox->isStopping()) {
                resumeAll(request, work.requests.end(),
                    std::make_exception_ptr(EmulatorError(EmulatorError::Case::stopped)));
                return teardown();
            }
            SessionOutcome outcome;
            try {
                outcome = perform(request->operation);
            } catch (...) {
                // The exception becomes this request's outcome, so one failing request ends
                // neither the loop nor the requests after it.
                outcome = std::current_exception();
            }
            resumeAll(request, request + 1, outcome);
        }
        if (m_mailbox->isStopping())
            return teardown();
        if (!m_loaded || m_pacer.isPaused() || m_mailbox->hasPendingSave())
            continue;
        int due = m_pacer.framesDue(systemUptime());
        m_mailbox->recordTick(due);
        for (int frame = 0; frame < due; ++frame) {
            if (m_mailbox->isStopping())
                return teardown();
            // Checked again before each frame: if three frames are due and a save is pending after
            // the first, the other two are not run.
            if (m_mailbox->hasPendingSave())
                break;
            try {
                captureFrame(NativeFrameProgression::autonomous);
            } catch (const EmulatorError& error) {
                if (error.errorCase() != EmulatorError::Case::nuzlockeEventPending) {
                    suspend();
                    m_mailbox->fail(error);
                    break;
                }
                // Must be read before pause() below, which would otherwise make it false every
                // time.
                m_nuzlockeResumeAfterACK = !m_pacer.isPaused();
                m_nuzlockeWaiting = true;
                m_pacer.pause();
                break;
            } catch (...) {
                suspend();
                m_mailbox->fail(asEmulatorError(std::current_exception()));
                break;
            }
        }
    }
}

// Ends the reservation, observations and leased controls and releases the keys while the core
// still exists, then destroys the core. The mailbox is told last, when nothing here uses the core
// any more.
void EmulatorOwner::teardown()
{
    if (m_authoritativeRestore)
        retireAuthoritativeRestore();
    retireInputReservation();
    if (m_gameSaveObservation)
        m_gameSaveObservation->cancel();
    if (m_nativeFrameObservation)
        m_nativeFrameObservation->retire(NativeFrameObservationReset::stopped);
    if (m_core)
        vesk_core_release_keys(m_core.get());
    dropLeasedControls();
    m_core.reset();
    m_audio = {};
    m_mailbox->finished();
}

// Stops play after a failure but keeps the core and the loaded game.
void EmulatorOwner::suspend()
{
    retireInputReservation();
    m_memoryHistory.invalidate();
    m_pacer.pause();
    if (m_core) {
        vesk_core_release_keys(m_core.get());
        if (m_loaded) {
            // Drains the core's audio until a read returns nothing, so sound from before the
            // suspension is not mixed into later chunks.
            while (vesk_core_read_audio(m_core.get(), m_audio.data(), audioCapacityFrames) > 0) { }
        }
    }
    // Later audio chunks carry a new epoch, which tells them apart from those made earlier.
    m_epoch += 1;
    m_mailbox->clear();
}

// Sets m_nuzlockeWaiting before throwing, because captureFrame's handler reads it to tell a
// pending decision from a real failure.
void EmulatorOwner::check(VeskResult result)
{
    if (result == VESK_RESULT_OK)
        return;
    if (result == VESK_RESULT_NUZLOCKE_PENDING) {
        m_nuzlockeWaiting = true;
        throw EmulatorError(EmulatorError::Case::nuzlockeEventPending);
    }
    throw EmulatorError::native(vesk_result_string(result));
}

void EmulatorOwner::runNativeFrame()
{
    if (m_cheatPermit) {
        bool ran = false;
        try {
            m_cheatPermit->whileActive([&] {
                ran = true;
                runNativeFrameWithWildPermit();
            });
            return;
        } catch (const CheatCodeError&) {
            // `ran` separates two sources of the same exception type. If the body never started,
            // the permit had lapsed, so the cheats are cleared and the frame runs without them. If
            // it had started, running again could step the game twice, so the error goes on.
            if (ran)
                throw;
        }
        clearInstalledCheats();
    }
    runNativeFrameWithWildPermit();
}

void EmulatorOwner::runNativeFrameUnderControls()
{
    VeskResult result = VESK_RESULT_OK;
    {
        // The scope marks just the time spent in the core's frame call; it ends before the save
        // evidence is read.
        const GameCodeRun running(*m_mailbox);
        result = vesk_core_run_frame(m_core.get());
    }
    if (vesk_core_supports_direct_save(m_core.get()))
        m_mailbox->setDirectSave(directSaveEvidence());
    // Checked last, so the direct-save evidence is updated even when the frame returned an error.
    check(result);
}

void EmulatorOwner::captureFrame(
    NativeFrameProgression progression, const RegionalSaveRecoveryPermit* saveRecovery)
{
    // In ferry preparation, autonomous frames are refused and other progressions pass without the
    // readiness check. Otherwise a game with a randomizer seed needs m_nuzlockeReady. Throwing
    // before the try block leaves the memory history intact.
    if (m_ferryPreparationOnly ? progression == NativeFrameProgression::autonomous
                               : m_randomizerSeed && !m_nuzlockeReady)
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
    if (!m_core)
        throw EmulatorError(EmulatorError::Case::notLoaded);
    try {
        auto timing = m_mailbox->beginFrameTiming();
        runNativeFrameInRegionalScope(progression, saveRecovery);
        if (timing)
            timing->nativeFinishedAt = systemUptime();
        // Each part is copied once, straight out of the bridge's frame; the memory is shared from then on.
        const auto& packet = latestFrame();
        prylcore::MemorySnapshot memory(recycledCopy(packet.ewram, VESK_EWRAM_SIZE),
            recycledCopy(packet.iwram, VESK_IWRAM_SIZE), m_rom,
            recycledCopy(packet.palette, VESK_PALETTE_SIZE), m_buffers);
        prylcore::NativeMemoryCapture capture { m_generation, packet.sequence, packet.emulator_frame, memory,
            packet.occlusion_valid != 0 };
        // Copied here because the capture is moved into the history next, while the observation is
        // told only after the frame is published.
        std::optional<prylcore::NativeMemoryCapture> observed;
        if (m_nativeFrameObservation)
            observed = capture;
        auto previous = m_memoryHistory.observe(std::move(capture), packet.generation);
        auto rgbx = m_buffers->share(recycledCopy(packet.pixels, sizeof packet.pixels));
        std::optional<Bytes> occlusion;
        if (packet.occlusion_valid)
            occlusion = copyBytes(packet.occlusion, sizeof packet.occlusion);
        // Comes before applyRequestedExtendedView so that the canvas is compared with the sides in
        // force when this frame ran; new sides count from a later frame.
        auto extendedView = captureExtendedView(previous);
        prylcore::FrameSnapshot frame(m_generation, packet.sequence, packet.emulator_frame, std::move(rgbx),
            std::move(memory), std::move(occlusion), std::move(previous), std::move(extendedView));
        applyRequestedExtendedView();
        m_lastFrameSequence = packet.sequence;
        observeSaveCompletion();

        std::uint32_t rate = vesk_core_audio_rate(m_core.get());
        // A new sample rate starts a new epoch, so chunks of one epoch share one rate.
        if (rate != m_lastRate) {
            m_epoch += 1;
            m_lastRate = rate;
        }
        std::optional<AudioChunk> chunk;
        auto stereoFrames = vesk_core_read_audio(m_core.get(), m_audio.data(), audioCapacityFrames);
        // The count is in stereo frames, two samples each: 548 frames copy 1,096 samples. With
        // none read, the frame is published without a chunk.
        if (stereoFrames > 0)
            chunk = AudioChunk { m_epoch, rate,
                std::vector<std::int16_t>(
                    m_audio.begin(), m_audio.begin() + std::ptrdiff_t(stereoFrames * 2)),
                m_mailbox->cadence() };
        // The observer below still needs the frame, so the mailbox gets a copy; without an
        // observer the frame can be moved.
        if (m_frameObserver) {
            m_mailbox->publish(frame, std::move(chunk), timing);
        } else {
            m_mailbox->publish(std::move(frame), std::move(chunk), timing);
        }
        // A false return from publish means the observation is over, and it is dropped.
        if (observed && !m_nativeFrameObservation->publish(*observed, progression))
            m_nativeFrameObservation.reset();
        if (m_frameObserver)
            m_frameObserver(frame);
    } catch (...) {
        // A pending nuzlocke decision keeps the history and the observation, since play can go on
        // from the same point; another failure breaks their continuity.
        if (!m_nuzlockeWaiting) {
            m_memoryHistory.invalidate();
            if (m_nativeFrameObservation)
                m_nativeFrameObservation->reset(NativeFrameObservationReset::nativeFailure);
        }
        throw;
    }
}

// Returns nothing whenever the canvas can't be matched to the current frame; the frame is then
// published without an extended view.
std::optional<prylcore::ExtendedViewFrame> EmulatorOwner::captureExtendedView(
    const std::optional<prylcore::NativeMemoryCapture>& previous)
{
    if (m_extendedViewApplied.isOff() || !m_core)
        return std::nullopt;
    VeskExtendedFrame descriptor {};
    // latestFrame() must have set m_frame first: a canvas from another load or another frame is
    // refused here.
    if (vesk_core_borrow_extended_frame(m_core.get(), &descriptor) != VESK_RESULT_OK
        || descriptor.generation != m_frame.generation || descriptor.sequence != m_frame.sequence
        || descriptor.canvas == nullptr)
        return std::nullopt;
    prylcore::ExtendedViewSides sides(
        int(descriptor.left), int(descriptor.right), int(descriptor.top), int(descriptor.bottom));
    if (sides != m_extendedViewApplied || descriptor.width != std::uint32_t(sides.canvasWidth())
        || descriptor.height != std::uint32_t(sides.canvasHeight()))
        return std::nullopt;
    // A canvas of 300 × 200 has 60,000 pixels: 240,000 bytes of colour and 60,000 of occlusion.
    std::size_t count = std::size_t { descriptor.width } * descriptor.height;
    Bytes pixels = recycledCopy(reinterpret_cast<const std::uint8_t*>(descriptor.canvas), count * 4);
    // The clamp comes before the narrowing to eight bits; without it a status of 256 would turn
    // into 0. A value the enum does not know becomes unsupported.
    auto status
        = prylcore::ExtendedViewFrame::statusFromRawValue(std::uint8_t(std::min(descriptor.status, 4u)))
              .value_or(prylcore::ExtendedViewFrame::Status::unsupported);
    std::optional<Bytes> occlusion;
    if (status == prylcore::ExtendedViewFrame::Status::ok && descriptor.occlusion) {
        occlusion = recycledCopy(descriptor.occlusion, count);
        auto painter = m_mailbox->extendedViewBandPainter();
        // Bands are painted from the memory of the directly preceding frame of the same load:
        // frame 42 needs 41, and after a gap they are left out.
        if (painter && previous && previous->generation == m_generation
            && previous->sequence + 1 == m_frame.sequence)
            painter->paintBands(pixels, *occlusion, sides, descriptor.band_level, previous->memory);
    }
    try {
        return prylcore::ExtendedViewFrame(sides, status, descriptor.reason, descriptor.band_level,
            std::move(pixels), std::move(occlusion), m_buffers);
    } catch (const std::exception&) {
        return std::nullopt; // a canvas that refuses its sizes is dropped; the frame goes on without it
    }
}

// Takes its buffer from the shared pool, which saves allocating these large blocks anew for each
// frame.
Bytes EmulatorOwner::recycledCopy(const std::uint8_t* bytes, std::size_t count)
{
    Bytes copy = m_buffers->take(count);
    std::copy(bytes, bytes + count, copy.begin());
    return copy;
}

// Also records the packet's ids in m_frame, which the extended view calls depend on. The reference
// points into the bridge's own frame, so what must last has to be copied.
const VeskFramePacket& EmulatorOwner::latestFrame()
{
    const VeskFramePacket* frame = nullptr;
    check(vesk_core_borrow_frame(m_core.get(), &frame));
    m_frame = { frame->generation, frame->sequence, frame->emulator_frame };
    return *frame;
}

void EmulatorOwner::applyRequestedExtendedView()
{
    auto request = m_mailbox->extendedViewRequest();
    // A request that is already in force, or that has already failed, is not sent to the core
    // again.
    if (request == m_extendedViewApplied || request == m_extendedViewFailedRequest || !m_loaded || !m_core)
        return;
    VeskResult result
        = vesk_core_configure_extended_view(m_core.get(), m_frame.generation, std::uint32_t(request.left()),
            std::uint32_t(request.right()), std::uint32_t(request.top()), std::uint32_t(request.bottom()));
    // Neither field changes here, so the same request is tried again after the next captured
    // frame.
    if (result == VESK_RESULT_INVALID_STATE)
        return;
    if (result != VESK_RESULT_OK) {
        // Remembered so that a refused request does not cost a native call on each frame; a
        // different request is still tried.
        m_extendedViewFailedRequest = request;
        return;
    }
    m_extendedViewApplied = request;
    m_extendedViewFailedRequest.reset();
}

} // namespace prylruntime
