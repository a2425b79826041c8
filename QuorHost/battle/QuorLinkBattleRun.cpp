/*
 * Carries one link battle from the service's setup to its settled result. startBattle builds the
 * lockstep battle off the main thread, restores this player's earlier keys from the service, then
 * sets sound, the ticker and the exchange loop going side by side. Each tick's result is queued to
 * ticked, which updates the picture and collects the reports that the exchange loop sends between
 * its key swaps. Once a tick shows the battle no longer running, battleEnded either settles the
 * final result through finishLoop or stops the battle and leaves the match. stopBattle is the
 * common end, and the epoch it renews makes the loops quit.
 */
#include "QuorHost/battle/QuorLinkBattleController.hpp"

#include "QuorHost/battle/BattleTexts.hpp"
#include "QuorHost/battle/BattleTick.hpp"
#include "QuorHost/battle/BattleTicker.hpp"
#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/support/OffThread.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "PrylCore/GBAKeys.hpp"
#include "PrylRuntime/library/LibraryError.hpp"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace quorhost {

namespace {

using prylruntime::LockstepBattle;
using prylservices::ServiceProfileError;
using ErrorCase = ServiceProfileError::Case;
using namespace std::chrono_literals;

constexpr int wordsPerExchange = 120;
// Reports wait in the queue while the service cannot be reached; the 65th pushes out the oldest.
constexpr std::size_t keptReports = 64;
// The shortest time from one exchange to the next, request included: a cycle that took 20 ms rests
// about 13 ms more, one that took 40 ms does not rest.
constexpr auto exchangeCycle = 33ms;
constexpr double waitingNoticeSeconds = 0.5;
// A, B, Right, Left, Up and Down.
constexpr std::uint16_t battleKeyMask = 0xF3;

// Tells a refusal that means the match is over from failures worth another try. Both the kind and
// the code must fit, so a connection failure does not count as an end.
bool refusedAsEnded(const ServiceProfileError& failure)
{
    return failure.kind() == ErrorCase::server
        && (failure.code() == "battle_not_running" || failure.code() == "battle_not_found");
}

std::vector<int> asWords(const std::vector<std::int64_t>& keys)
{
    return std::vector<int>(keys.begin(), keys.end());
}

} // namespace

// Opens the battle of a running match, whether for the first time or again after an interruption.
// Nothing is stored in m_battle until setup, construction and restoring have all succeeded; every
// earlier way out closes the half-built battle instead.
QCoro::Task<> QuorLinkBattleController::startBattle(Match match)
{
    const CountedTask counted(m_tasks);
    const auto game = m_player.lock();
    if (m_starting || !game)
        co_return;
    // The frame keeps its own reference to the flag, because after a suspension the controller,
    // and m_alive with it, may be gone.
    const auto alive = m_alive;
    m_starting = true;
    stopBattle();
    // battleEnded ignores a match already marked as finishing, so a battle opened again for the
    // same match needs the mark cleared to be able to end.
    m_finishingMatch.reset();
    std::shared_ptr<LockstepBattle> battle;
    std::optional<std::string> failure;
    std::exception_ptr cause;
    bool ownCopyMissing = false;
    bool endedMeanwhile = false;
    // Grows more exact as the start proceeds, so that the logged cause names as much of the
    // cartridge as was known when it failed.
    std::string cartridge = "the cartridge the service named";
    try {
        const Reply setup = co_await request(action("setup", match.id));
        const auto packet = setup.packetBytes();
        if (!packet || !setup.input_delay || !setup.report_every || !setup.match || !setup.rom)
            throw ServiceProfileError(ErrorCase::invalidResponse);
        cartridge = "the cartridge " + *setup.rom;
        const QUrl image = co_await game->battleROMURL(*setup.rom);
        cartridge += " (" + image.toLocalFile().toStdString() + ")";
        const int slot = int(setup.match->slot);
        const int delay = int(*setup.input_delay);
        const int every = int(*setup.report_every);
        const double now = battleUptime();
        battle = co_await offThread(
            [path = image.toLocalFile().toStdString(), bytes = *packet, slot, delay, every, now] {
                return std::make_shared<LockstepBattle>(path, bytes, slot, delay, every, now);
            });
        // Pages through the keys this player already sent, so that a reopened battle resumes with
        // them. With a total of 250 and replies of 100 keys, the requests go out from 0, 100 and
        // 200, and the loop ends at 250. An empty reply, as for a new match, or one without a
        // total ends it too.
        for (std::int64_t from = 0;;) {
            auto history = action("history", match.id);
            history.from = from;
            history.of = slot;
            const Reply own = co_await request(std::move(history));
            if (!own.keys || own.keys->empty())
                break;
            if (!battle->restoreOwn(int(from), asWords(*own.keys)))
                throw prylruntime::LockstepBattleError(prylruntime::LockstepBattleError::Case::startFailed);
            from += std::int64_t(own.keys->size());
            if (!own.total || from >= *own.total)
                break;
        }
    } catch (const prylruntime::LockstepBattleError& error) {
        // A rejected battle is put down to the player's cartridge and leads to leaving the match;
        // any other case, such as the failed restore above, only shows that the battle did not
        // start.
        ownCopyMissing = error.errorCase() == prylruntime::LockstepBattleError::Case::rejected;
        failure = ownCopyMissing ? battletexts::ownCopy : battletexts::notStarted;
        cause = ownCopyMissing ? std::make_exception_ptr(std::runtime_error(
                    "The battle refused " + cartridge + ": " + LockstepBattle::lastRefusal() + "."))
                               : std::current_exception();
    } catch (const prylruntime::LibraryError&) {
        ownCopyMissing = true;
        failure = battletexts::ownCopy;
        cause = std::current_exception();
    } catch (const ServiceProfileError& refusal) {
        // A match the other side ended meanwhile cannot start here: the service's word on it is shown.
        endedMeanwhile = refusedAsEnded(refusal);
        if (!endedMeanwhile) {
            failure = battletexts::notStarted;
            cause = std::current_exception();
        }
    } catch (const std::exception&) {
        failure = battletexts::notStarted;
        cause = std::current_exception();
    }
    if (failure)
        logShownFailure(battleLog(), *failure, cause);
    // The order matters: the flag is tested first, since usable() and m_match may not be touched
    // once the controller is gone. The match may also have changed or been dismissed while the
    // start was suspended.
    const bool stillShown = *alive && usable() && m_match && m_match->id == match.id;
    if (failure || endedMeanwhile || !stillShown) {
        if (battle)
            battle->close();
        if (!*alive)
            co_return;
        if (failure) {
            m_triedMatch = match.id;
            setMessage(*failure);
        }
        // Cleared before the awaits below, because while it is set any other call of startBattle
        // returns at once.
        m_starting = false;
        if (ownCopyMissing && stillShown)
            co_await leaveUnstartable(match.id);
        else if (endedMeanwhile && stillShown)
            co_await pollAfterRefusal();
        co_return;
    }
    m_triedMatch = match.id;
    // Set before the ticker starts, since ticked drops the results of any battle other than
    // m_battle.
    m_battle = battle;
    m_battleMatch = match.id;
    setMessage("");
    // Keys already held on the screen before the battle opened count from its first tick.
    battle->setHeld(prylcore::GBAKeys(m_touchMask));
    const std::weak_ptr<LockstepBattle> weakBattle = battle;
    // The weak pointer keeps the sound from holding the battle alive; once the battle is gone the
    // source yields no chunks.
    const auto source = [weakBattle] {
        const auto open = weakBattle.lock();
        return open ? open->audioChunks() : std::vector<prylruntime::AudioChunk> {};
    };
    m_audio = m_environment.audioOutput
        ? std::make_unique<prylruntime::AudioPlayback>(source, m_environment.audioOutput)
        : std::make_unique<prylruntime::AudioPlayback>(source);
    m_audio->start();
    startTicking(battle);
    // Not awaited: the loop runs on by itself with the epoch of this start, and the next
    // stopBattle makes that epoch stale.
    exchange(battle, match, m_battleEpoch);
    m_starting = false;
}

void QuorLinkBattleController::startTicking(std::shared_ptr<LockstepBattle> battle)
{
    const std::weak_ptr<LockstepBattle> weakBattle = battle;
    // The ticker is joined before the controller goes, and Qt drops a queued call whose receiver is gone.
    m_ticker = std::make_unique<BattleTicker>([weakBattle, this] {
        const auto open = weakBattle.lock();
        if (!open)
            return;
        // The capture runs the tick here, on the ticker's side, before the call is queued; only
        // the finished result crosses to the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, open, tick = BattleTick::run(*open, battleUptime())]() mutable {
                ticked(open, std::move(tick));
            },
            Qt::QueuedConnection);
    });
}

void QuorLinkBattleController::ticked(const std::shared_ptr<LockstepBattle>& battle, BattleTick tick)
{
    // A tick queued before a stop can still arrive after it, or after another battle has opened.
    if (m_battle != battle)
        return;
    if (tick.report) {
        m_reports.push_back(std::move(*tick.report));
        while (m_reports.size() > keptReports)
            m_reports.pop_front();
    }
    if (tick.picture)
        m_picture.setImage(battleImage(*tick.picture));
    const double now = battleUptime();
    if (tick.waiting) {
        // The wait is timed from the first waiting tick. If that came at 10.0 s, a tick at 10.4 s
        // shows nothing and one at 10.6 s names the opponent, provided the name is known. A single
        // tick that does not wait starts the timing over.
        if (!m_waitingSince)
            m_waitingSince = now;
        if (now - *m_waitingSince > waitingNoticeSeconds && !m_picture.waitingOn()
            && !m_stage.opponentName().empty())
            m_picture.setWaitingOn(m_stage.opponentName());
    } else {
        m_waitingSince.reset();
        m_picture.setWaitingOn(std::nullopt);
    }
    if (tick.status.kind != LockstepBattle::Status::Kind::running)
        battleEnded(battle);
}

// Turns a service failure into a value, so that callers can await further steps in response, which
// C++ forbids inside a catch handler. Other exceptions still pass through.
QCoro::Task<prylservices::ServiceBattleResult> QuorLinkBattleController::attempt(
    Action action, std::shared_ptr<prylservices::ServiceBattleClient> on)
{
    try {
        co_return co_await request(std::move(action), std::move(on));
    } catch (const ServiceProfileError& failure) {
        co_return failure;
    }
}

QCoro::Task<> QuorLinkBattleController::pollAfterRefusal()
{
    const auto alive = m_alive;
    auto polled = co_await attempt(action("poll"));
    if (!*alive)
        co_return;
    // A poll that fails as well is dropped without a message, and the shown match stays as it was.
    if (auto* reply = std::get_if<Reply>(&polled))
        co_await apply(std::move(*reply));
}

QCoro::Task<> QuorLinkBattleController::endExchange(std::shared_ptr<LockstepBattle> battle)
{
    const auto alive = m_alive;
    co_await pollAfterRefusal();
    // Applying the poll's reply may already have stopped this battle or opened another, which must
    // not be stopped here.
    if (*alive && m_battle == battle)
        stopBattle();
}

// Swaps keys with the service until the battle is stopped or replaced. The shared pointer keeps
// the battle object valid across the awaits, even when stopBattle has let go of it meanwhile.
QCoro::Task<> QuorLinkBattleController::exchange(
    std::shared_ptr<LockstepBattle> battle, Match match, std::uint64_t epoch)
{
    const CountedTask counted(m_tasks);
    const auto alive = m_alive;
    const auto ours = [&] { return *alive && m_battleEpoch == epoch && m_battle == battle && usable(); };
    int failures = 0;
    while (ours()) {
        const auto cycleStart = std::chrono::steady_clock::now();
        const auto outgoing = battle->outgoing(wordsPerExchange);
        auto step = action("exchange", match.id);
        step.from = outgoing.from;
        step.keys = std::vector<std::int64_t>(outgoing.keys.begin(), outgoing.keys.end());
        step.want = battle->want();
        const auto exchanged = co_await attempt(std::move(step), m_stream);
        if (!*alive)
            co_return;
        if (const auto* failure = std::get_if<ServiceProfileError>(&exchanged)) {
            if (refusedAsEnded(*failure)) {
                co_await endExchange(battle);
                co_return;
            }
            // The first three failures in a row pass silently, with rests of 100, 200 and 300 ms.
            // The fourth shows the interruption, and the rests grow on to 1000 ms at most.
            if (failures >= 3)
                setMessage(battletexts::interrupted);
            co_await m_waits.rest(std::chrono::milliseconds(std::min(100 * (failures + 1), 1000)));
            ++failures;
            continue;
        }
        const Reply& reply = std::get<Reply>(exchanged);
        if (reply.mine)
            battle->acknowledge(int(*reply.mine));
        if (reply.peer)
            battle->receivePeer(int(reply.peer->from), asWords(reply.peer->keys));
        if (reply.match)
            setMatch(reply.match);
        bool reportFailed = false;
        // Reports go out one at a time, oldest first, and each stays in the queue until it is
        // answered, so a failed one is tried again in the next cycle.
        while (!m_reports.empty() && m_battle == battle) {
            auto report = action("report", match.id);
            report.frame = m_reports.front().frame;
            report.hash = m_reports.front().hash;
            const auto reported = co_await attempt(std::move(report), m_stream);
            if (!*alive)
                co_return;
            if (const auto* failure = std::get_if<ServiceProfileError>(&reported)) {
                if (refusedAsEnded(*failure)) {
                    co_await endExchange(battle);
                    co_return;
                }
                reportFailed = true;
                break;
            }
            // stopBattle may have emptied the queue during the await, and pop_front on an empty
            // deque is undefined.
            if (!m_reports.empty())
                m_reports.pop_front();
            if (const auto& answered = std::get<Reply>(reported).match)
                setMatch(answered);
        }
        if (reportFailed) {
            // The key exchange itself went through, so the count does not build up over failed
            // reports; an exchange failing next rests 200 ms.
            failures = 1;
            co_await m_waits.rest(100ms);
            continue;
        }
        // A full cycle has succeeded, so an interruption notice is out of date. With a step
        // pending the message is left for the player.
        if (!m_message.empty() && !m_pending)
            setMessage("");
        const auto spent = std::chrono::steady_clock::now() - cycleStart;
        if (spent < exchangeCycle)
            co_await m_waits.rest(
                std::chrono::duration_cast<std::chrono::milliseconds>(exchangeCycle - spent));
        failures = 0;
    }
}

// Acts once per match: ticks already queued when the battle ended would otherwise start a second
// finish.
void QuorLinkBattleController::battleEnded(const std::shared_ptr<LockstepBattle>& battle)
{
    if (!m_battleMatch || m_finishingMatch == m_battleMatch)
        return;
    const std::string matchID = *m_battleMatch;
    m_finishingMatch = matchID;
    // Only the ticking ends here. With a final result the battle and its epoch stay, so the
    // exchange loop keeps sending keys and the remaining reports while finishLoop settles the
    // match.
    m_ticker.reset();
    if (const auto final = battle->final()) {
        finishLoop(matchID, *final, m_battleEpoch);
        return;
    }
    // Clears m_battleMatch, which is why the id was copied above; the message follows so that it
    // outlasts the stop.
    stopBattle();
    setMessage(battletexts::stopped);
    leaveAfterStop(matchID);
}

// Repeats the final frame, hash and result until the service answers with a match that is no
// longer active. An accepted step whose match is still active is sent again too, after rests of
// 250, 500, 750 ms and so on up to 2000 ms.
QCoro::Task<> QuorLinkBattleController::finishLoop(
    std::string matchID, LockstepBattle::Final final, std::uint64_t epoch)
{
    const CountedTask counted(m_tasks);
    const auto alive = m_alive;
    for (int tries = 0; *alive && m_battleEpoch == epoch && usable() && m_battleMatch == matchID; ++tries) {
        auto finish = action("finish", matchID);
        finish.frame = final.frame;
        finish.hash = final.hash;
        finish.result = final.result;
        auto finished = co_await attempt(std::move(finish));
        if (!*alive)
            co_return;
        if (auto* reply = std::get_if<Reply>(&finished)) {
            // Read before the reply is moved into apply.
            const bool settled = reply->match && !reply->match->active();
            co_await apply(std::move(*reply));
            if (!*alive)
                co_return;
            if (settled)
                break;
        } else if (const auto& failure = std::get<ServiceProfileError>(finished);
                   failure.kind() == ErrorCase::server && failure.code() == "battle_not_running") {
            co_await pollAfterRefusal();
            break;
        }
        co_await m_waits.rest(std::chrono::milliseconds(std::min(250 * (tries + 1), 2000)));
    }
    if (*alive && m_battleMatch == matchID)
        stopBattle();
}

QCoro::Task<> QuorLinkBattleController::leaveUnstartable(std::string matchID)
{
    const CountedTask counted(m_tasks);
    const auto alive = m_alive;
    // Starting again cannot mend a missing cartridge: the match ends for both players instead of leaving
    // them before a battle that never comes, and the page keeps saying why.
    m_unstartableMatch = matchID;
    if (!co_await available() || !*alive)
        co_return;
    setBusy(true);
    const auto leave = action("leave", matchID);
    auto left = co_await attempt(leave);
    if (!*alive)
        co_return;
    if (auto* reply = std::get_if<Reply>(&left))
        co_await apply(std::move(*reply));
    else if (std::get<ServiceProfileError>(left).kind() == ErrorCase::server)
        // Refused, as when the other player left first: the service's word on the match is what counts.
        co_await pollAfterRefusal();
    else
        // Unconfirmed: Retry sends the same step again.
        m_pending = leave;
    if (!*alive)
        co_return;
    setBusy(false);
    // Set last, so that it replaces whatever message applying the reply or the poll left behind.
    setMessage(battletexts::ownCopy);
}

QCoro::Task<> QuorLinkBattleController::leaveAfterStop(std::string matchID)
{
    const CountedTask counted(m_tasks);
    const auto alive = m_alive;
    if (!co_await available() || !*alive)
        co_return;
    co_await perform(action("leave", matchID));
    // If the leave is still pending, the message stays as perform left it, next to the step that
    // Retry would send.
    if (*alive && !m_pending)
        setMessage(battletexts::stopped);
}

// May be called with no battle open; it then still renews the epoch, which ends any loop started
// under the old one.
void QuorLinkBattleController::stopBattle()
{
    ++m_battleEpoch;
    m_reports.clear();
    // The ticker and the sound both draw on the battle, so they go before it is closed.
    m_ticker.reset();
    if (m_audio) {
        m_audio->stop();
        m_audio.reset();
    }
    if (m_battle) {
        m_battle->close();
        m_battle.reset();
    }
    syncRetry();
    m_battleMatch.reset();
    m_waitingSince.reset();
    m_picture.setWaitingOn(std::nullopt);
}

void QuorLinkBattleController::touchKeys(std::uint16_t keys)
{
    // Drops every other key: A with Start, 0x09, becomes 0x01. The mask is kept even without a
    // battle, and startBattle hands it to the next one.
    m_touchMask = keys & battleKeyMask;
    if (m_battle)
        m_battle->setHeld(prylcore::GBAKeys(m_touchMask));
}

} // namespace quorhost
