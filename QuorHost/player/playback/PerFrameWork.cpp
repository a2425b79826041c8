#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"

#include "QuorHost/display/GameFrameSource.hpp"

#include <QPointer>

namespace quorhost {

void PlayerPlayback::tick()
{
    watchForUnresponsiveGame();
    if (m_stage.gameUnresponsive())
        return;
    m_surroundings.handOffPendingSave();
    // The gamepads answer a menu over the game, which closes the gate.
    m_surroundings.readControllers();
    // While the gate is closed the picture stays on the last frame and nobody sees new ones.
    if (!acceptsInput())
        return;
    m_core.companions.worldOverlay->expireRosterBeforePresentation();
    m_surroundings.sendKeys();
    if (auto packet = m_core.session->takePresentationPacket()) {
        // The packet replaces the display's latest frame itself, overlay included.
        m_frame = packet->frame();
        m_stage.setHasFrame(true);
        m_displayFrames.setPresentationPacket(std::move(*packet));
        m_core.companions.readAloud->observe(*m_frame);
        m_core.companions.worldPresence->observe(*m_frame);
    }
    reportPlaybackFailures();
}

void PlayerPlayback::setFrame(std::optional<prylcore::FrameSnapshot> frame)
{
    m_frame = std::move(frame);
    m_displayFrames.setLatest(m_frame);
    m_stage.setHasFrame(m_frame.has_value());
}

void PlayerPlayback::reportPlaybackFailures()
{
    if (const auto error = m_core.companions.audio->lastError())
        m_stage.setMessage(QStringLiteral("Sound is unavailable. ") + QString::fromStdString(*error));
    const auto failure = m_core.session->failure();
    if (!failure)
        return;
    m_stage.setMessage(QStringLiteral("The game stopped. ") + QString::fromStdString(failure->what()));
    withdrawPlaybackSoon();
}

void PlayerPlayback::withdrawPlaybackSoon()
{
    QPointer<PlayerPlayback> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_stage.wantsPlayback)
                return;
            self->m_stage.wantsPlayback = false;
            self->reconcilePlayback();
        },
        Qt::QueuedConnection);
}

} // namespace quorhost
