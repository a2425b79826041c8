/*
 * Runs one loop for a started observation: drain the queued events, sample the usable frames in
 * one batch, then walk the events in order and feed the frames to the tracker, which decides on
 * meetings. When a drain comes back empty, the tracker may hand a meeting on and the loop rests. A
 * wait can outlast the controller or the run, so resumed code asks m_life before it touches
 * members, and then m_revision, which stop raises to make earlier runs end.
 */
#include "QuorHost/world/PrylInteractionController.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/support/OffThread.hpp"

#include <utility>
#include <variant>

namespace quorhost {

using prylruntime::NativeFrameObservation;
using prylruntime::NativeFrameObservationEvent;

PrylInteractionController::PrylInteractionController(PrylInteractionTracker::Current current,
    PrylInteractionTracker::DisplayNow display, PrylInteractionTracker::OnInteraction onInteraction,
    PrepareWorld prepare)
    : m_tracker(std::move(current), std::move(display), std::move(onInteraction))
    , m_prepare(std::move(prepare))
{
}

PrylInteractionController::~PrylInteractionController()
{
    // Life expires before the rests end, so a run resumed by a later step finds the controller
    // gone and leaves its members alone.
    m_life.reset();
    if (m_channel)
        m_channel->cancel();
    m_rests.endAll();
}

QCoro::Task<std::optional<PrylInteractionController::World>> PrylInteractionController::prepareWorld(
    prylcore::CartridgeImage rom)
{
    // Shared with the reader below and with its sampling jobs, so a job still on the pool keeps
    // the session alive after the run has ended.
    std::shared_ptr<prylfeatures::GameWorldSession> session
        = co_await prylfeatures::GameWorldSession::prepare(std::move(rom));
    if (!session)
        co_return std::nullopt;
    const auto& cartridge = session->cartridge();
    co_return World { cartridge.sha1, cartridge.exactProfile, cartridge.capabilities,
        [session](std::vector<prylcore::NativeMemoryCapture> captures) {
            return offThread([session, captures = std::move(captures)] {
                std::vector<std::optional<prylfeatures::WorldObservation>> observations;
                observations.reserve(captures.size());
                for (const auto& capture : captures)
                    observations.push_back(session->observe(capture));
                return observations;
            });
        } };
}

QCoro::Task<> PrylInteractionController::start(prylruntime::EmulatorSession& session,
    prylcore::CartridgeImage rom, std::uint64_t expectedGeneration, std::string expectedROMID)
{
    // The session is captured by reference, so it has to outlive this call.
    co_await start(
        [&session](std::uint64_t generation, std::string romID) {
            return session.beginNativeFrameObservation(generation, std::move(romID));
        },
        std::move(rom), expectedGeneration, std::move(expectedROMID));
}

QCoro::Task<> PrylInteractionController::start(BeginObservation begin, prylcore::CartridgeImage rom,
    std::uint64_t expectedGeneration, std::string expectedROMID)
{
    std::weak_ptr<int> life = m_life;
    stop();
    // Read after stop has raised it, so a later stop or start makes the number differ and this
    // call give up.
    const std::uint64_t revision = m_revision;
    auto world = co_await m_prepare(std::move(rom));
    if (!world || world->sha1 != expectedROMID || !world->exactProfile || !world->capabilities.interaction)
        co_return;
    if (life.expired() || m_revision != revision)
        throw platform::CancellationError();
    auto observation = co_await begin(expectedGeneration, expectedROMID);
    // The start was overtaken while the observation opened: it never became m_channel, so stop
    // could not reach it and it is cancelled here.
    if (life.expired() || m_revision != revision) {
        observation->cancel();
        throw platform::CancellationError();
    }
    m_channel = observation;
    // Not awaited: the task starts at once, and start returns at the loop's first suspension.
    // m_channel is set before it so that stop can cancel the observation.
    run(std::move(*world), std::move(observation), revision);
}

void PrylInteractionController::stop()
{
    ++m_revision;
    if (m_channel) {
        m_channel->cancel();
        m_channel.reset();
    }
    m_tracker.forget();
    m_rests.endAll();
}

QCoro::Task<> PrylInteractionController::run(
    World world, std::shared_ptr<NativeFrameObservation> observation, std::uint64_t revision)
{
    std::weak_ptr<int> life = m_life;
    // The controller may be gone at any resumption; nothing of it is touched then.
    const auto alive = [&] { return !life.expired(); };
    std::uint64_t overflows = observation->statistics().overflows;
    const auto noteOverflows = [&] {
        const auto now = observation->statistics().overflows;
        if (now != overflows)
            m_tracker.resetWindow();
        overflows = now;
    };
    while (current(revision, *observation)) {
        const auto events = observation->drain();
        noteOverflows();
        if (events.empty()) {
            // Reached only after an empty drain, when earlier frames have been taken. The handler
            // it calls may stop or restart the run, so the run is checked again before resting.
            m_tracker.emitIfDisplayed(observation->generation());
            if (!current(revision, *observation))
                break;
            co_await m_rests.rest(idlePause);
            if (!alive()) {
                observation->cancel();
                co_return;
            }
            continue;
        }
        // The drained frames are sampled in one trip off the main thread: a trip for each let the queue
        // overflow on a busy machine, and every overflow makes the detector settle again.
        std::vector<prylcore::NativeMemoryCapture> captures;
        for (const auto& event : events)
            if (const auto* frame = std::get_if<NativeFrameObservationEvent::Frame>(&event.value);
                frame && PrylInteractionTracker::samplable(*frame, observation->generation()))
                captures.push_back(frame->capture);
        std::vector<std::optional<prylfeatures::WorldObservation>> sampled;
        if (!captures.empty()) {
            sampled = co_await world.observe(std::move(captures));
            if (!alive() || !current(revision, *observation))
                co_return;
        }
        // Steps forward once for each samplable frame, by the same test that filled captures. With
        // the events frame, other, frame, both frames samplable, the second frame takes
        // sampled[1].
        auto nextSampled = sampled.begin();
        for (const auto& event : events) {
            if (!current(revision, *observation))
                co_return;
            if (onNativeEvent)
                onNativeEvent(event);
            // Liveness comes first because current reads m_revision.
            if (!alive())
                co_return;
            if (!current(revision, *observation))
                co_return;
            const auto* frame = std::get_if<NativeFrameObservationEvent::Frame>(&event.value);
            if (!frame) {
                m_tracker.forget();
                continue;
            }
            // Only a samplable frame is admitted.
            const auto* observed = PrylInteractionTracker::samplable(*frame, observation->generation())
                ? &*nextSampled++
                : nullptr;
            // Also called for a frame that was not sampled: admit then clears the window and
            // returns nothing, so the null observed is not dereferenced.
            const auto context = m_tracker.admit(*frame, observation->generation(), observation->romID());
            if (context)
                m_tracker.take(frame->capture, *observed, *context, world.capabilities);
        }
        noteOverflows();
    }
    // Only a run that is still the newest clears the shared state; after a restart, m_channel and
    // the tracker belong to its successor.
    if (alive() && m_revision == revision) {
        m_tracker.forget();
        m_channel.reset();
    }
    observation->cancel();
}

} // namespace quorhost
