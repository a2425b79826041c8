#pragma once

#include "QuorHost/support/OwnedWaits.hpp"
#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylruntime {
class EmulatorSession;
}

namespace quorhost {

// Detects that the player, walking on the overworld, pressed A while facing another player's avatar, and
// reports that meeting once, after the frame that shows it is on screen. Watches every native frame of the
// running game; never draws and never changes the game. Main thread only.
class PrylInteractionController {
public:
    using Context = PrylInteractionContext;
    using Display = PrylInteractionDisplay;

    // The world reader of one cartridge: what it allows and how captures are sampled (in order, one
    // observation for each).
    struct World {
        std::string sha1;
        bool exactProfile = false;
        prylfeatures::WorldCapabilities capabilities;
        std::function<QCoro::Task<std::vector<std::optional<prylfeatures::WorldObservation>>>(
            std::vector<prylcore::NativeMemoryCapture>)>
            observe;
    };
    using PrepareWorld = std::function<QCoro::Task<std::optional<World>>(prylcore::CartridgeImage rom)>;
    using BeginObservation = std::function<QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>>(
        std::uint64_t expectedGeneration, std::string expectedROMID)>;

    // How long the loop rests when a drain found nothing.
    static constexpr auto idlePause = std::chrono::milliseconds(8);

    PrylInteractionController(PrylInteractionTracker::Current current,
        PrylInteractionTracker::DisplayNow display, PrylInteractionTracker::OnInteraction onInteraction,
        PrepareWorld prepare = prepareWorld);
    ~PrylInteractionController();
    PrylInteractionController(const PrylInteractionController&) = delete;
    PrylInteractionController& operator=(const PrylInteractionController&) = delete;

    // The world session of a cartridge image, sampling on the thread pool.
    static QCoro::Task<std::optional<World>> prepareWorld(prylcore::CartridgeImage rom);

    // Replaces any earlier run. Returns without running for a cartridge without a world session, another
    // ROM, no exact profile or no meeting; throws platform::CancellationError when stopped or restarted
    // meanwhile, and passes on the observation's failure.
    QCoro::Task<> start(prylruntime::EmulatorSession& session, prylcore::CartridgeImage rom,
        std::uint64_t expectedGeneration, std::string expectedROMID);
    QCoro::Task<> start(BeginObservation begin, prylcore::CartridgeImage rom,
        std::uint64_t expectedGeneration, std::string expectedROMID);
    void stop();
    // Forgets a meeting in progress without ending the run.
    void clearPendingInteraction() { m_tracker.forget(); }

    // Every event of the run's observation, before the controller's own handling.
    std::function<void(const prylruntime::NativeFrameObservationEvent&)> onNativeEvent;

    bool isRunning() const { return m_channel != nullptr; }
    const PrylInteractionTracker& tracker() const { return m_tracker; }

private:
    QCoro::Task<> run(World world, std::shared_ptr<prylruntime::NativeFrameObservation> observation,
        std::uint64_t revision);
    // Whether the run of `revision` may go on with `observation`.
    bool current(std::uint64_t revision, const prylruntime::NativeFrameObservation& observation) const
    {
        return m_revision == revision && observation.isActive();
    }

    PrylInteractionTracker m_tracker;
    PrepareWorld m_prepare;
    std::uint64_t m_revision = 0;
    std::shared_ptr<prylruntime::NativeFrameObservation> m_channel;
    // The run's rest between drains: stopping ends it at once.
    OwnedWaits m_rests;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace quorhost
