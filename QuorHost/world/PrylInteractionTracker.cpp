/*
 * Follows a meeting from sampled frames to the screen. For a frame, admit fixes the context and
 * take feeds the gate, which may leave a pending meeting in the window; emitIfDisplayed later
 * tests it against the displayed frame and calls the handler. A changed scope, a gap in the frame
 * numbers or another faced player drops what was gathered, so a meeting rests on an unbroken run
 * of frames.
 */
#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylWorld/meeting/PrylInteraction.hpp"

#include <limits>

namespace quorhost {

namespace {

using prylworld::RemotePlayer;

std::optional<RemotePlayer> facedPlayer(
    const prylworld::WorldFrameSnapshot& snapshot, const PrylInteractionContext& context)
{
    return prylworld::PrylInteraction::target(
        snapshot, context.roster.players(), std::nullopt, {}, context.roster.context().session.playerID);
}

} // namespace

PrylInteractionTracker::PrylInteractionTracker(
    Current current, DisplayNow display, OnInteraction onInteraction)
    : m_current(std::move(current))
    , m_display(std::move(display))
    , m_onInteraction(std::move(onInteraction))
{
}

void PrylInteractionTracker::forget()
{
    m_window.reset();
    m_scope.reset();
}

std::optional<std::string> PrylInteractionTracker::pendingPlayerID() const
{
    if (!m_window.pending)
        return std::nullopt;
    return m_window.pending->player.id();
}

std::optional<PrylInteractionContext> PrylInteractionTracker::admit(
    const prylruntime::NativeFrameObservationEvent::Frame& frame, std::uint64_t generation,
    const std::string& romID)
{
    if (!samplable(frame, generation)) {
        forget();
        return std::nullopt;
    }
    auto context = m_current();
    if (!context || context->roster.context().romID != romID) {
        forget();
        return std::nullopt;
    }
    // Players may have moved under an unchanged scope: the window then goes on and only the stored
    // context is renewed.
    if (!m_scope || !m_scope->sharesScope(*context))
        m_window.reset();
    m_scope = context;
    return context;
}

void PrylInteractionTracker::take(const prylcore::NativeMemoryCapture& capture,
    const std::optional<prylfeatures::WorldObservation>& observation, const Context& sampledUnder,
    const prylfeatures::WorldCapabilities& capabilities)
{
    const auto now = m_current();
    if (!now || !now->sharesScope(sampledUnder)) {
        forget();
        return;
    }
    m_scope = now;
    if (!observation || !observation->canPublish(capabilities, now->savedLineage)) {
        m_window.reset();
        return;
    }
    auto& window = m_window;
    // Only a directly following frame continues a meeting: after 41, frame 42 does, 41 or 43 does
    // not. The test for the largest number keeps the + 1 from wrapping to 0.
    if (window.generation != capture.generation || !window.lastSequence
        || *window.lastSequence == std::numeric_limits<std::uint64_t>::max()
        || capture.sequence != *window.lastSequence + 1)
        window.dropPending();
    window.generation = capture.generation;
    window.lastSequence = capture.sequence;
    if (!observation->currentWorld) {
        window.dropPending();
        return;
    }
    const auto& world = *observation->currentWorld;
    if (window.pending) {
        // The first test keeps the unsigned subtraction from wrapping. A meeting at frame 100 is
        // still held at 104 and dropped at 105.
        if (capture.sequence < window.pending->sequence
            || capture.sequence - window.pending->sequence > maximumLag) {
            window.dropPending();
            return;
        }
        const auto player = facedPlayer(world, *now);
        if (!player || player->id() != window.pending->player.id()) {
            window.dropPending();
            return;
        }
    }
    auto met = window.gate.observe(world, now->roster.players(), std::nullopt, {}, true, capture.generation,
        capture.sequence, now->roster.context().session.playerID);
    if (met)
        window.pending = Pending { std::move(*met), capture.sequence };
}

void PrylInteractionTracker::emitIfDisplayed(std::uint64_t generation)
{
    if (!m_scope) {
        forget();
        return;
    }
    const auto current = m_current();
    if (!current || !m_scope->sharesScope(*current)) {
        forget();
        return;
    }
    m_scope = current;
    const auto display = m_display();
    // Nothing comparable is on screen yet: the meeting stays pending.
    if (!display || display->generation != generation)
        return;
    auto player
        = m_window.confirm(*display, current->roster.players(), current->roster.context().session.playerID);
    if (!player)
        return;
    // Full equality here, not just the scope: if even a player moved since the first read, the
    // meeting is forgotten.
    const auto fresh = m_current();
    if (!fresh || *fresh != *current) {
        forget();
        return;
    }
    // Cleared before the call, so the handler finds no pending meeting and the same one is not
    // handed on twice.
    m_window.reset();
    m_onInteraction(*player, *fresh);
}

std::optional<RemotePlayer> PrylInteractionTracker::Window::confirm(const Display& display,
    const std::vector<RemotePlayer>& players, const std::optional<std::string>& localPlayerID)
{
    // With the meeting at 100 and the newest sample at 103, displayed frames 100 to 103 are
    // tested. An earlier or later one returns nothing but leaves the meeting pending.
    if (!pending || !lastSequence || !generation || *generation != display.generation
        || display.sequence < pending->sequence || *lastSequence < display.sequence
        || *lastSequence - pending->sequence > maximumLag)
        return std::nullopt;
    auto player
        = prylworld::PrylInteraction::target(display.snapshot, players, std::nullopt, {}, localPlayerID);
    if (player && player->id() == pending->player.id())
        return player;
    reset();
    return std::nullopt;
}

} // namespace quorhost
