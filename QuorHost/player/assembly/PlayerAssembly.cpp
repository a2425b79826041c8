/*
 * Places the companions in the model's core and, at teardown, takes the services' callbacks out
 * again. What the environment gave is moved over, session audio is made when none was given, and
 * buildServices receives the record of what was adopted. The save hub, read-aloud, overlay and
 * services must still exist when detachServices runs.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/player/SessionAudio.hpp"

#include <QPointer>

namespace quorhost {

// The first four arguments are kept by reference and must outlive the assembly.
PlayerAssembly::PlayerAssembly(PlayerCore& core, PlayerStage& stage, GameFrameSource& frames,
    PlayerEnvironment& environment, Surroundings surroundings)
    : m_core(core)
    , m_stage(stage)
    , m_frames(frames)
    , m_environment(environment)
    , m_surroundings(std::move(surroundings))
{
}

PlayerAssembly::~PlayerAssembly() = default;

void PlayerAssembly::assemble(std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
    const std::filesystem::path& supportDirectory, const std::shared_ptr<WorldOverlayState>& overlayState)
{
    PlayerCompanions& given = m_environment.companions;
    m_core.companions.audio = given.audio ? std::move(given.audio) : makeSessionAudio(*m_core.session);
    m_core.companions.audio->setOutputLostHandler([self = QPointer<PlayerAssembly>(this)] {
        if (self)
            self->audioOutputBecameUnavailable();
    });
    // A companion that was not given leaves the core's slot as it was.
    const auto adopt = [](auto& target, auto& given) {
        if (given)
            target = std::move(given);
    };
    // Taken before the moves below, which empty the given pointers: read afterwards, a given save
    // hub would count as absent.
    const Given adopted {
        .worldPresence = given.worldPresence != nullptr,
        .worldOverlay = given.worldOverlay != nullptr,
        .saveHub = given.saveHub != nullptr,
        .meeting = given.meeting != nullptr,
        .ferry = given.ferry != nullptr,
    };
    adopt(m_core.companions.readAloud, given.readAloud);
    adopt(m_core.companions.worldPresence, given.worldPresence);
    adopt(m_core.companions.worldOverlay, given.worldOverlay);
    adopt(m_core.companions.meeting, given.meeting);
    adopt(m_core.companions.saveHub, given.saveHub);
    adopt(m_core.companions.ferry, given.ferry);
    buildServices(std::move(storage), supportDirectory, overlayState, adopted);
}

// The audio's output-lost handler is not cleared here; its QPointer makes it do nothing once the
// assembly is destroyed.
void PlayerAssembly::detachServices()
{
    m_core.companions.saveHub->setStatusHandler(nullptr);
    m_core.companions.readAloud->setSpeechUnavailableHandler(nullptr);
    m_core.companions.worldOverlay->setLocalPlayer({});
    m_core.services->presence()->onChatChange = nullptr;
    m_core.services->presence()->onChange = nullptr;
    m_core.services->onSessionWillChange = nullptr;
    m_core.services->onSavePolicyChanged = nullptr;
    m_core.services->onSettingsChanged = nullptr;
    m_core.services->onNetworkChanged = nullptr;
    m_core.services->onPresenceEligibilityChanged = nullptr;
}

} // namespace quorhost
