#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/reading/PlayerReadAloud.hpp"
#include "QuorHost/reading/ReadAloudController.hpp"

#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"
#include "PrylSpeech/ClosureGameAudioDucking.hpp"

#include <QPointer>

namespace quorhost {

std::unique_ptr<ReadAloudCompanion> PlayerAssembly::makeReadAloud()
{
    QPointer<PlayerAssembly> self(this);
    // The game's sound is gone before the model while it is taken down.
    auto ducking = std::make_shared<prylspeech::ClosureGameAudioDucking>(
        [self] {
            return self && self->m_core.companions.audio && self->m_core.companions.audio->isRunning();
        },
        [self](float volume) {
            if (self && self->m_core.companions.audio)
                self->m_core.companions.audio->setVolume(volume);
        });
    // The account's remote voice; a hub whose voice cannot fetch clips leaves only the system's.
    auto transport
        = std::dynamic_pointer_cast<prylspeech::AuthenticatedSpeechTransport>(m_core.services->transport());
    return makePlayerReadAloud(
        std::move(ducking), transport ? std::move(transport) : ReadAloudController::unconfiguredTransport());
}

} // namespace quorhost
