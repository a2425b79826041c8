#pragma once

#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylServices/ServiceWorldRoster.hpp"
#include "PrylWorld/meeting/PrylInteractionGate.hpp"
#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorhost {

// Who is near, under which cartridge load, saved game and overlay scope a meeting may happen.
struct PrylInteractionContext {
    QUuid cartridgeToken;
    prylservices::ServiceWorldRoster roster;
    std::string savedLineage;
    std::uint64_t overlayScope = 0;

    // Whether a meeting window built under one context still holds under the other: the same load,
    // presence context, saved game and overlay scope, while the players may have moved.
    bool sharesScope(const PrylInteractionContext& other) const
    {
        return cartridgeToken == other.cartridgeToken && roster.context() == other.roster.context()
            && savedLineage == other.savedLineage && overlayScope == other.overlayScope;
    }
    bool operator==(const PrylInteractionContext&) const = default;
};

// The frame on screen and the overworld read from its memory.
struct PrylInteractionDisplay {
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    prylworld::WorldFrameSnapshot snapshot;
};

// The meeting detector's window over consecutive native frames: feeds the A-button gate with the frames
// sampled under one scope, holds the meeting it reports, and hands it on once the displayed frame has
// caught up with it and still shows the same player on the faced tile. Main thread only.
class PrylInteractionTracker {
public:
    using Context = PrylInteractionContext;
    using Display = PrylInteractionDisplay;
    using Current = std::function<std::optional<Context>()>;
    using DisplayNow = std::function<std::optional<Display>()>;
    using OnInteraction = std::function<void(const prylworld::RemotePlayer&, const Context&)>;

    // A meeting is emitted only while the newest sampled frame is at most this far past the meeting's.
    static constexpr std::uint64_t maximumLag = 4;

    PrylInteractionTracker(Current current, DisplayNow display, OnInteraction onInteraction);

    // Forgets everything: the window and the scope.
    void forget();
    // Restarts the window, keeping the scope (captures were lost).
    void resetWindow() { m_window.reset(); }

    // Whether a frame of the observation of `generation` can lead to a meeting at all: the game ran it
    // by itself, under that load.
    static bool samplable(
        const prylruntime::NativeFrameObservationEvent::Frame& frame, std::uint64_t generation)
    {
        return frame.progression == prylruntime::NativeFrameProgression::autonomous
            && frame.capture.generation == generation;
    }
    // The context to sample an autonomous or other frame under, or none when it cannot lead to a meeting
    // (the window is then cleared). `generation` and `romID` are the observation's.
    std::optional<Context> admit(const prylruntime::NativeFrameObservationEvent::Frame& frame,
        std::uint64_t generation, const std::string& romID);
    // Takes what sampling a frame admitted under `sampledUnder` yielded.
    void take(const prylcore::NativeMemoryCapture& capture,
        const std::optional<prylfeatures::WorldObservation>& observation, const Context& sampledUnder,
        const prylfeatures::WorldCapabilities& capabilities);
    // Hands a pending meeting on when the displayed frame of `generation` confirms it.
    void emitIfDisplayed(std::uint64_t generation);

    const std::optional<Context>& scope() const { return m_scope; }
    std::optional<std::string> pendingPlayerID() const;

private:
    struct Pending {
        prylworld::RemotePlayer player;
        std::uint64_t sequence = 0;
    };
    struct Window {
        prylworld::PrylInteractionGate gate;
        std::optional<Pending> pending;
        std::optional<std::uint64_t> generation;
        std::optional<std::uint64_t> lastSequence;

        void reset() { *this = Window {}; }
        void dropPending()
        {
            gate.reset();
            pending.reset();
        }
        std::optional<prylworld::RemotePlayer> confirm(const Display& display,
            const std::vector<prylworld::RemotePlayer>& players,
            const std::optional<std::string>& localPlayerID);
    };

    Current m_current;
    DisplayNow m_display;
    OnInteraction m_onInteraction;
    Window m_window;
    std::optional<Context> m_scope;
};

} // namespace quorhost
