/*
 * Plays a new game under a given user name up to its first save and returns the bytes of that
 * save. fresh() runs play() through watchedGame() and starts stopping the session whether it
 * succeeds or throws. play() loads the cartridge, waits for a first frame, reserves input and then
 * feeds each snapshot to the driver and the driver's input to the session, until a battery save is
 * pending. One deadline covers the wait for the first frame and the whole introduction.
 */
#include "QuorHost/ferry/QuorRegionFerryIntro.hpp"

#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylFeatures/savedrivers/GameManagedStartupDriver.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"
#include "PrylServices/ferry/RegionFerryError.hpp"

#include <QCoro/QCoroTimer>

namespace quorhost {

namespace {

using prylservices::ferry::RegionFerryError;

// Not awaited by the intro's call: the save is returned while the session's thread winds down.
QCoro::Task<> stopSession(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    // The pointer is a by-value parameter and lives in the coroutine's frame, so the session
    // outlasts the intro object if that goes first.
    co_await session->stop();
}

std::shared_ptr<prylruntime::SessionMailbox> introMailbox()
{
    // The same three settings as the default constructor passes; change them together, or a
    // session over a given console will behave differently.
    return prylruntime::SessionMailbox::make(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware, {});
}

} // namespace

QuorRegionFerryIntro::QuorRegionFerryIntro()
    : m_session(std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware))
    , m_clock(prylnetwork::systemSchedulerClock())
{
}

QuorRegionFerryIntro::QuorRegionFerryIntro(prylruntime::EmulatorSession::Console console)
    : m_session(prylruntime::EmulatorSession::overConsole(introMailbox(), std::move(console)))
    , m_clock(prylnetwork::systemSchedulerClock())
{
}

QCoro::Task<std::vector<std::uint8_t>> QuorRegionFerryIntro::fresh(
    prylcore::CartridgeImage rom, std::string romSHA1, std::string username, std::stop_token cancellation)
{
    std::exception_ptr failure;
    try {
        std::vector<std::uint8_t> save = co_await prylruntime::watchedGame(m_session,
            play(std::move(rom), std::move(romSHA1), std::move(username), std::move(cancellation)));
        // play() has already copied the bytes out, so the save does not depend on the session any
        // more.
        stopSession(m_session);
        co_return save;
    } catch (...) {
        failure = std::current_exception();
    }
    stopSession(m_session);
    std::rethrow_exception(failure);
}

bool QuorRegionFerryIntro::expired(double deadlineSeconds, const std::stop_token& cancellation) const
{
    // Reaching the deadline counts as expired: with a deadline of 500 s, 499.9 goes on and 500
    // does not.
    return m_clock->sinceBootSeconds() >= deadlineSeconds || cancellation.stop_requested();
}

QCoro::Task<std::vector<std::uint8_t>> QuorRegionFerryIntro::play(
    prylcore::CartridgeImage rom, std::string romSHA1, std::string username, std::stop_token cancellation)
{
    // On the clock that keeps counting while the machine sleeps.
    const double deadlineSeconds = m_clock->sinceBootSeconds() + static_cast<double>(deadline.count());
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_session;

    co_await session->load(std::move(rom));
    co_await session->resume();
    prylruntime::EmulatorCartridgeIdentity identity = co_await session->cartridgeIdentity();
    // The sequence is empty until the running game has produced a frame.
    while (!identity.lastFrameSequence) {
        if (expired(deadlineSeconds, cancellation))
            throw RegionFerryError(RegionFerryError::Case::timedOut);
        co_await QCoro::sleepFor(firstFramePoll);
        if (cancellation.stop_requested())
            throw platform::CancellationError();
        identity = co_await session->cartridgeIdentity();
    }
    co_await session->pause();
    // Compared before input is reserved, so a cartridge with another hash gets no keys.
    if (identity.romSHA1 != romSHA1)
        throw RegionFerryError(RegionFerryError::Case::invalidRequest);

    // Never released: the unload or the stop ends it.
    const prylruntime::Reservation reservation = co_await session->reserveInput(identity.generation, romSHA1);
    // Gives the driver its starting frame; later snapshots come from the batches.
    prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
    prylfeatures::GameManagedStartupDriver driver(
        romSHA1, identity.generation, snapshot.frameSequence, username, gender);

    // The deadline alone bounds the introduction, the first save and its settling together.
    for (;;) {
        if (expired(deadlineSeconds, cancellation))
            throw RegionFerryError(RegionFerryError::Case::timedOut);
        // Asked before the driver, so a save that appeared during the last batch is taken without
        // further input.
        if (const auto battery = session->pendingBatterySave()) {
            // Copied before the acknowledgement and the unload, as the copy is what the caller
            // gets.
            std::vector<std::uint8_t> bytes = battery->image.bytes();
            co_await session->pause();
            co_await session->acknowledgeBatterySave(battery->image.digest(), battery->sessionGeneration);
            try {
                co_await session->unload();
            } catch (const std::exception&) {
                // The save is taken already; the stop at the end of the call releases the cartridge.
            }
            // Tested last: a save of another size is refused only after it was acknowledged and
            // the unload was tried.
            if (bytes.size() != saveBytes)
                throw RegionFerryError(RegionFerryError::Case::invalidResponse);
            co_return bytes;
        }
        // The driver answers with an input each time and has no action for being finished, so the
        // loop ends through a pending save or an exception.
        const prylfeatures::FireRedContinueInput input
            = driver.next(snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence);
        snapshot = co_await advanceOrSeePendingSave(*session, batchOf(input), reservation);
        // Lets the ferry sheet's progress indicator move between passes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

} // namespace quorhost
