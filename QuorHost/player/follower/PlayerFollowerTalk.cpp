/*
 * Turns an A press at the player's follower into a message held over the paused game. interceptA
 * checks the press against the current frame, reserves the input, reads the memory again under
 * that reservation and only then takes a message. While the message shows, the reservation is
 * kept; close pauses the game, retires both and lets playback be reconciled. Since the model can
 * change or vanish at each await, state is checked again after it.
 */
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"

#include <QPointer>
#include <QRandomGenerator>

namespace quorhost {

PlayerFollowerTalk::PlayerFollowerTalk(
    const PlayerCore& core, FollowerTalkPreparation preparation, Surroundings surroundings)
    : m_core(core)
    , m_preparation(preparation ? std::move(preparation) : prepareGameFollowerTalk)
    , m_surroundings(std::move(surroundings))
{
}

QString PlayerFollowerTalk::name() const
{
    return m_message ? QString::fromStdString(m_message->name) : QString();
}

QStringList PlayerFollowerTalk::lines() const
{
    QStringList lines;
    if (m_message)
        for (const auto& line : m_message->lines)
            lines.append(QString::fromStdString(line));
    return lines;
}

QCoro::Task<> PlayerFollowerTalk::prepare(prylcore::CartridgeImage rom, QUuid token)
{
    const QPointer<PlayerFollowerTalk> self(this);
    auto prepared = co_await m_preparation(std::move(rom));
    // A cartridge swapped while this was preparing has another token and must not receive the old
    // one's reader.
    if (self && m_core.ownedCartridge && m_core.ownedCartridge->token == token)
        m_reader = std::move(prepared);
}

QCoro::Task<bool> PlayerFollowerTalk::interceptA()
{
    // The local copy keeps the reader alive through the awaits even if unload drops the member.
    const auto talk = m_reader;
    // Asked twice, before reserving and again after the memory is read, because any of these
    // conditions may change in between.
    const auto offered = [&] {
        return talk && !m_message && !m_core.companions.ferry->hasFerryTicketRequest()
            && m_surroundings.takesKeys() && m_core.sceneActive && m_core.ownedCartridge
            && m_core.ownedCartridge->romID == talk->romSHA1;
    };
    const auto& frame = m_surroundings.frame();
    if (!offered() || !frame)
        co_return false;
    const auto spot = m_core.companions.worldOverlay->followerTalkSpot();
    if (!spot || !talk->shouldReserveA(frame->memory(), spot, frame->generation()))
        co_return false;

    const QPointer<PlayerFollowerTalk> self(this);
    // Noted before the first await, so that a later difference shows the game has moved on.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const QUuid token = m_core.ownedCartridge->token;
    prylruntime::Reservation reservation;
    try {
        reservation = co_await m_core.session->reserveInput(spot->generation, m_core.ownedCartridge->romID);
    } catch (const std::exception&) {
        // A reservation that cannot be had leaves the press unhandled.
        co_return false;
    }
    // The session goes with the model: nothing is left to release.
    if (!self)
        co_return false;
    std::optional<prylfeatures::FollowerTalkMessage> message;
    try {
        // The order of the tests matters: self comes before any member is read, and offered()
        // proves that a cartridge is present before its token is compared. A read that throws
        // leaves the message empty, as a failed test does.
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
    if (!message) {
        // Without a message the reservation must still be given up, or the game would stay held
        // with nothing on screen.
        co_await releaseUnusedReservation(std::move(reservation), lifecycle);
        co_return false;
    }

    // The reservation is stored with the message, since keeps() relies on it while the message
    // shows.
    m_reservation = std::move(reservation);
    m_message = std::move(message);
    m_surroundings.holdGame();
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldPresence->holdSampling();
    m_surroundings.changed();
    co_return true;
}

QCoro::Task<> PlayerFollowerTalk::releaseUnusedReservation(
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

QCoro::Task<> PlayerFollowerTalk::close()
{
    if (!m_message)
        co_return;
    const QPointer<PlayerFollowerTalk> self(this);
    try {
        // A failed pause does not keep the message open; the steps after it run either way.
        co_await m_core.session->pause();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    retire();
    co_await m_surroundings.reconcilePlayback();
}

void PlayerFollowerTalk::retire()
{
    if (m_reservation)
        m_reservation->cancel();
    m_reservation.reset();
    // Without a message nothing visible changed, so no notice is sent; the reservation is dropped
    // in either case.
    if (!m_message)
        return;
    m_message.reset();
    m_surroundings.changed();
}

void PlayerFollowerTalk::unload()
{
    retire();
    m_reader.reset();
}

bool PlayerFollowerTalk::dismiss(prylcore::GBAKeys newlyPressed)
{
    if (!m_message
        || !(newlyPressed.contains(prylcore::GBAKeys::a) || newlyPressed.contains(prylcore::GBAKeys::b)))
        return false;
    // The task is not awaited: QCoro starts it at once, and the press is reported as used while
    // closing may still be under way.
    close();
    return true;
}

bool PlayerFollowerTalk::keeps() const
{
    return m_core.sceneActive && m_surroundings.gameInFront() && m_reservation && m_reservation->isActive();
}

} // namespace quorhost
