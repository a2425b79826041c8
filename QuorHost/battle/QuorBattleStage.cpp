/*
 * Holds what the battle page binds to and signals its changes, comparing first where that is
 * cheap.
 */
#include "QuorHost/battle/QuorBattleStage.hpp"

namespace quorhost {

void QuorBattleStage::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void QuorBattleStage::setOpponent(const std::string& opponent)
{
    if (m_opponent == opponent)
        return;
    m_opponent = opponent;
    emit opponentChanged();
}

void QuorBattlePicture::setImage(QImage image)
{
    // Notifies without comparing, as images are costly to compare; a null image makes hasImage
    // false and so clears the screen.
    m_image = std::move(image);
    emit imageChanged();
}

void QuorBattlePicture::setWaitingOn(std::optional<std::string> name)
{
    if (m_waitingOn == name)
        return;
    m_waitingOn = std::move(name);
    emit waitingOnChanged();
}

} // namespace quorhost
