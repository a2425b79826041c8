/*
 * Lets an A press in the running game open a follower's message in the host.
 * interceptFollowerTalkA reserves the session's input, checks a memory capture taken under that
 * reservation, and on success keeps reservation and message as members with the game paused.
 * closeFollowerTalk pauses, drops both through retireFollowerTalk, and leaves it to
 * reconcilePlayback whether the game runs on. Without talk data prepared for the owned cartridge
 * no press is taken.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <QRandomGenerator>

namespace quorhost {

QString PlayerModel::followerTalkName() const
{
    return m_followerTalkMessage ? QString::fromStdString(m_followerTalkMessage->name) : QString();
}

QStringList PlayerModel::followerTalkLines() const
{
    QStringList lines;
    if (m_followerTalkMessage)
        for (const auto& line : m_followerTalkMessage->lines)
            lines.append(QString::fromStdString(line));
    return lines;
}

QCoro::Task<> PlayerModel::prepareFollowerTalk(prylcore::CartridgeImage rom, QUuid token)
{
    QPointer<PlayerModel> self(this);
    auto prepared = co_await (m_environment.followerTalk ? m_environment.followerTalk(std::move(rom))
                                                         : prepareGameFollowerTalk(std::move(rom)));
    // Preparation may outlast the cartridge it was for; the token keeps a late result from being
    // stored against another one.
    if (self && m_core.ownedCartridge && m_core.ownedCartridge->token == token)
        m_followerTalk = std::move(prepared);
}

QCoro::Task<bool> PlayerModel::interceptFollowerTalkA()
{
    const auto talk = m_followerTalk;
    // Asked before the reservation and again after the capture, as a chat or cartridge change may
    // come between. It reads the model, so self must be tested ahead of it after a suspension.
    const auto offered = [&] {
        return talk && !m_followerTalkMessage && !m_core.companions.ferry->hasFerryTicketRequest()
            && acceptsInput() && !m_chat->expanded() && m_core.sceneActive && m_core.ownedCartridge
            && m_core.ownedCartridge->romID == talk->romSHA1;
    };
    if (!offered() || !m_frame)
        co_return false;
    const auto spot = m_core.companions.worldOverlay->followerTalkSpot();
    // The current frame is asked first, so input is reserved just for presses the talk data may
    // want; consumeA decides later on the reserved capture.
    if (!spot || !talk->shouldReserveA(m_frame->memory(), spot, m_frame->generation()))
        co_return false;

    QPointer<PlayerModel> self(this);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const QUuid token = m_core.ownedCartridge->token;
    prylruntime::Reservation reservation;
    try {
        reservation = co_await m_core.session->reserveInput(spot->generation, m_core.ownedCartridge->romID);
    } catch (const std::exception&) {
        co_return false;
    }
    // The session goes with the model: nothing is left to release.
    if (!self)
        co_return false;
    std::optional<prylfeatures::FollowerTalkMessage> message;
    try {
        const auto snapshot = co_await m_core.session->captureReservedMemory(reservation);
        // The game may have moved on while the memory was read: a message only for the press as it was.
        if (self && m_core.lifecycleGeneration == lifecycle && reservation->isActive() && offered()
            && m_core.ownedCartridge->token == token && snapshot.romID == talk->romSHA1
            && m_core.companions.worldOverlay->followerTalkSpot() == spot)
            message = talk->consumeA(
                snapshot.memory, spot, snapshot.generation, QRandomGenerator::system()->generate());
    } catch (const std::exception&) {
    }
    if (!self)
        co_return false;
    // A failed capture and one that no longer fits end alike: the reservation is given back and
    // the press is reported as not taken.
    if (!message) {
        co_await releaseUnusedReservation(std::move(reservation), lifecycle);
        co_return false;
    }

    // Keeping the reservation holds the game's input while the message shows; retireFollowerTalk
    // cancels it.
    m_followerTalkReservation = std::move(reservation);
    m_followerTalkMessage = std::move(message);
    m_input->takeFromGame(PlayerInput::Keyboard::released);
    setPaused(true);
    m_meetings->detector().stop();
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldPresence->holdSampling();
    emit followerTalkChanged();
    co_return true;
}

QCoro::Task<> PlayerModel::releaseUnusedReservation(
    prylruntime::Reservation reservation, std::uint64_t lifecycle)
{
    if (!reservation->isActive())
        co_return;
    // A game whose lifecycle moved on, or that left the screen, stays paused rather than released.
    try {
        if (m_core.lifecycleGeneration == lifecycle && m_core.sceneActive)
            co_await m_core.session->releaseInputReservation(std::move(reservation));
        else
            co_await m_core.session->pause();
    } catch (const std::exception&) {
    }
}

QCoro::Task<> PlayerModel::closeFollowerTalk()
{
    if (!m_followerTalkMessage)
        co_return;
    QPointer<PlayerModel> self(this);
    try {
        co_await m_core.session->pause();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Reached even when the pause failed, so the message does not stay stuck on screen.
    retireFollowerTalk();
    co_await reconcilePlayback();
}

void PlayerModel::retireFollowerTalk()
{
    // The reservation goes even without a message, while the signal is sent just when a message
    // was removed.
    if (m_followerTalkReservation)
        m_followerTalkReservation->cancel();
    m_followerTalkReservation.reset();
    if (!m_followerTalkMessage)
        return;
    m_followerTalkMessage.reset();
    emit followerTalkChanged();
}

bool PlayerModel::dismissFollowerTalk(prylcore::GBAKeys newlyPressed)
{
    if (!m_followerTalkMessage
        || !(newlyPressed.contains(prylcore::GBAKeys::a) || newlyPressed.contains(prylcore::GBAKeys::b)))
        return false;
    // Not awaited: the key counts as taken at once, and the pause and playback finish on their
    // own.
    closeFollowerTalk();
    return true;
}

bool PlayerModel::keepsFollowerTalk() const
{
    // Holding the reservation is not enough, it must still be active; a cancelled one means the
    // talk has to go.
    return m_core.sceneActive && !m_audioInterruptionPending && !m_importerPresented && !m_menuPresented
        && m_followerTalkReservation && m_followerTalkReservation->isActive();
}

} // namespace quorhost
