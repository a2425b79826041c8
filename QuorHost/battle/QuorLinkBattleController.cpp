/*
 * Keeps this device's view of a battle match in step with the service, and the player's save held
 * while a match needs it. A loop polls about once a second, and the replies to polls and to the
 * player's actions go through the same step, which updates the page and starts or stops the
 * battle. The work runs as coroutines that share m_busy, so a poll and an action do not overlap.
 * Since the controller can be destroyed during any wait, each coroutine keeps a copy of m_alive
 * and tests it before it touches members again.
 */
#include "QuorHost/battle/QuorLinkBattleController.hpp"

#include "QuorHost/battle/BattleTexts.hpp"
#include "QuorHost/battle/BattleTicker.hpp"
#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylRuntime/session/battle/LockstepBattle.hpp"

#include <chrono>
#include <map>

namespace quorhost {

namespace {

using prylservices::ServiceBattleClient;
using prylservices::ServiceProfileError;
using ErrorCase = ServiceProfileError::Case;
using namespace std::chrono_literals;

std::shared_ptr<ServiceBattleClient> makeClient(
    const prylservices::ServiceProfile& server, const prylservices::ServiceLoginSession& login)
{
    auto client = ServiceBattleClient::create(server, std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    client->setSession(login);
    return client;
}

} // namespace

QuorLinkBattleController::QuorLinkBattleController(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, std::weak_ptr<LobbyGame> player, ControllerCurrency current,
    Environment environment)
    : m_player(std::move(player))
    , m_current(std::move(current))
    , m_environment(std::move(environment))
{
    // Checked before any client exists: without a joined profile there is nobody to battle as, and
    // construction fails.
    const auto game = m_player.lock();
    if (!game || !game->joinedProfile())
        throw ServiceProfileError(ErrorCase::invalidRequest);
    m_profile = game->joinedProfile()->profile.id;
    // The settings hold a single match identifier per profile, the last one closed; earlier ones
    // are remembered only while this controller lives.
    if (const auto stored = m_environment.settings->data(dismissedKey(m_profile)))
        m_dismissed.insert(stored->toStdString());
    m_client = makeClient(server, login);
    m_stream = makeClient(server, login);
}

QuorLinkBattleController::~QuorLinkBattleController()
{
    *m_alive = false;
    // m_alive is already false here, so the coroutines that endAll wakes below leave without using
    // the controller.
    stopBattle();
    m_client->shutdown();
    m_stream->shutdown();
    // The tasks' rests and replies end now, not from an event loop that may no longer run (the app quits):
    // their frames, and what they hold of the controller, end with it.
    m_waits.endAll();
}

std::string QuorLinkBattleController::describe(const std::string& code)
{
    static const std::map<std::string, std::string> texts {
        { "battle_save_required", "Save and synchronize your party before battling." },
        { "battle_usable_party_required", "You need a Pokémon that can battle." },
        { "battle_remove_eggs", "Put Eggs in the PC before this battle." },
        { "battle_party_changed", "A party changed. Close this invitation and send a new challenge." },
        { "battle_firered_required", "Battles aren't available in this game yet." },
        { "battle_same_game_required", "You both need to be in the same game to battle." },
        { "battle_update_required", "Update Quor to battle in this game." },
        { "battle_player_offline", "The other player needs to rejoin the game." },
        { "battle_player_busy", "Finish the current trade, travel, or battle first." },
        { "battle_in_progress", "Finish the current trade, travel, or battle first." },
        { "battle_capacity", "Battles are busy right now. Try again in a minute." },
    };
    const auto found = texts.find(code);
    // A code not listed, the empty one included, gets the general text; perform compares with
    // describe("") to recognise it.
    return found == texts.end() ? "Battle unavailable. Retry or return to your game." : found->second;
}

QStringList QuorLinkBattleController::names() const
{
    QStringList names;
    if (m_match)
        for (const auto& name : m_match->names)
            names.append(QString::fromStdString(name));
    return names;
}

QString QuorLinkBattleController::status() const
{
    if (!m_match)
        return {};
    const auto text = [&]() -> std::string {
        const std::string& state = m_match->state;
        if (state == "offered")
            return m_match->slot != 0 ? battletexts::invited : battletexts::waiting;
        // For slot 1 a result of "1" reads as won and "draw" as a draw; "0" reads only as
        // finished, so a loss is not spelled out.
        if (state == "finished")
            return m_match->result == std::to_string(m_match->slot) ? battletexts::won
                : m_match->result == "draw"                         ? battletexts::draw
                                                                    : battletexts::finished;
        // The challenger learns that the invitation was left.
        if (state == "declined" && m_match->slot == 0)
            return battletexts::declined(m_stage.opponentName());
        if (endedBeforeStartHere(*m_match))
            return battletexts::endedBeforeStart(m_stage.opponentName());
        return battletexts::ended;
    };
    return QString::fromStdString(text());
}

// Tells an end caused elsewhere from one the player chose: perform notes the match he left in
// m_leftMatch, and that match is ruled out here.
bool QuorLinkBattleController::endedBeforeStartHere(const Match& match) const
{
    // The sender sees an invitation he did not withdraw end as aborted only once it was accepted.
    const bool accepted = match.slot == 0 || m_runningMatch == match.id;
    return match.state == "aborted" && accepted && m_triedMatch != match.id && m_leftMatch != match.id;
}

QuorLinkBattleController::Action QuorLinkBattleController::action(
    const std::string& name, const std::optional<std::string>& match) const
{
    Action made(name, m_profile);
    made.match = match;
    // Actions that change something carry an identifier made once; retry sends the kept action
    // again with the same one, so it can be recognised as the same request. A poll has none.
    if (name == "challenge" || name == "accept" || name == "decline" || name == "cancel" || name == "leave")
        made.operation = platform::freshIdentifier();
    return made;
}

void QuorLinkBattleController::setMatch(std::optional<Match> match)
{
    m_match = std::move(match);
    // Remembered past the running state, because endedBeforeStartHere needs it once the match
    // shows as aborted.
    if (m_match && m_match->state == "running")
        m_runningMatch = m_match->id;
    emit matchChanged();
    syncStage();
    syncRetry();
}

void QuorLinkBattleController::setVisible(bool visible)
{
    if (m_visible != visible) {
        m_visible = visible;
        emit visibleChanged();
    }
    syncStage();
}

void QuorLinkBattleController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
    syncRetry();
}

void QuorLinkBattleController::setMessage(std::string message)
{
    // Comes before the comparison because m_pending has no signal of its own: callers change it
    // and then set a message, which may be the same text as before.
    syncRetry();
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

void QuorLinkBattleController::syncRetry()
{
    // Retry has something to do when a request is unanswered, or when a running match has no
    // battle here and is not marked as unstartable.
    const bool helps = m_pending
        || (m_match && m_match->state == "running" && !m_battle && m_unstartableMatch != m_match->id);
    if (m_canRetry == helps)
        return;
    m_canRetry = helps;
    emit canRetryChanged();
}

void QuorLinkBattleController::syncStage()
{
    m_stage.setRunning(m_visible && m_match && m_match->state == "running");
    // The opponent sits at 1 - slot, so slot 0 reads names[1]. Another slot or a short list gives
    // an empty name instead of a bad index.
    const bool named = m_match && (m_match->slot == 0 || m_match->slot == 1)
        && std::size_t(1 - m_match->slot) < m_match->names.size();
    m_stage.setOpponent(named ? m_match->names[std::size_t(1 - m_match->slot)] : "");
}

// Turns a client's callback into an awaited reply, with every failure thrown as
// ServiceProfileError. The parameters are taken by value because the coroutine's frame outlives
// the caller's expression.
QCoro::Task<QuorLinkBattleController::Reply> QuorLinkBattleController::request(
    Action action, std::shared_ptr<ServiceBattleClient> on)
{
    if (!usable())
        throw ServiceProfileError(ErrorCase::sessionChanged);
    auto completion = m_waits.completion<prylservices::ServiceBattleResult>();
    (on ? on : m_client)->start(std::move(action), completion.callback());
    auto result = co_await completion;
    // No result means that the wait was ended before an answer came.
    if (!result)
        throw ServiceProfileError(ErrorCase::cancelled);
    if (auto* failure = std::get_if<ServiceProfileError>(&*result))
        throw *failure;
    co_return std::get<Reply>(std::move(*result));
}

QCoro::Task<bool> QuorLinkBattleController::available()
{
    const auto alive = m_alive;
    // Looks again every 10 ms until the poll or action in progress is done; m_alive has to be
    // tested before the loop condition reads members again.
    while (m_busy && usable()) {
        co_await m_waits.rest(10ms);
        if (!*alive)
            co_return false;
    }
    co_return usable();
}

QCoro::Task<> QuorLinkBattleController::hold()
{
    const auto alive = m_alive;
    const auto game = m_player.lock();
    // Kept in a local first: writing straight to m_held after the wait could write into a
    // destroyed controller. A player object that is gone counts as not held.
    const bool held = game ? co_await game->prepareBattle() : false;
    if (*alive)
        m_held = held;
}

QCoro::Task<> QuorLinkBattleController::perform(Action action)
{
    if (m_busy || !usable())
        co_return;
    const auto alive = m_alive;
    setBusy(true);
    // Noted before sending, so that an aborted state in the reply is not blamed on the other
    // player.
    if (action.action == "leave" || action.action == "cancel" || action.action == "decline")
        m_leftMatch = action.match;
    // Kept until a reply arrives. After a failure it stays, which offers Retry and tells close
    // that the outcome is unknown.
    m_pending = action;
    try {
        Reply reply = co_await request(std::move(action));
        if (!*alive)
            co_return;
        m_pending.reset();
        setMessage("");
        co_await apply(std::move(reply));
        if (!*alive)
            co_return;
    } catch (const ServiceProfileError& failure) {
        if (!*alive)
            co_return;
        // Only an error from the service itself proves a refusal; after any other, the request may
        // have been carried out, so the text says unconfirmed.
        const std::string shown
            = failure.kind() == ErrorCase::server ? describe(failure.code()) : battletexts::unconfirmed;
        setMessage(shown);
        // A refusal of a known code is shown in words of its own; the others name no cause.
        logShownFailure(battleLog(), shown, std::current_exception(),
            shown == battletexts::unconfirmed || shown == describe(""));
    }
    setBusy(false);
}

QCoro::Task<> QuorLinkBattleController::apply(Reply reply)
{
    if (!usable())
        co_return;
    const auto alive = m_alive;
    const std::optional<Match> match = reply.match;
    if (match && match->active())
        m_seenActive.insert(match->id);
    // A match first seen when already over is old news. It clears the page only if that shows
    // nothing or the same match; a different shown match stays.
    if (match && !match->active() && !m_seenActive.contains(match->id)) {
        if (!m_match || m_match->id == match->id)
            setMatch(std::nullopt);
        co_return;
    }
    // Worked out before setMatch replaces the shown match. Later polls find it no longer active,
    // so the end is logged once.
    const bool endsShownMatch = match && m_match && m_match->id == match->id && m_match->active();
    const bool declinedNow = endsShownMatch && match->state == "declined" && match->slot == 0;
    const bool endedBeforeStartNow = endsShownMatch && endedBeforeStartHere(*match);
    setMatch(match);
    if (!match)
        co_return;
    const QString battle = "(battle " + QString::fromStdString(match->id);
    if (declinedNow)
        qCInfo(battleLog()).noquote()
            << QString::fromStdString(battletexts::declined(m_stage.opponentName())) << battle + ")";
    if (endedBeforeStartNow)
        qCWarning(battleLog()).noquote()
            << QString::fromStdString(battletexts::endedBeforeStart(m_stage.opponentName()))
            << battle + ": the service ended it before this device was set up for it)";
    // A closed match that the service still reports as ended does not reopen the page, while an
    // active one does.
    if (match->active() || !m_dismissed.contains(match->id))
        setVisible(true);
    if (match->state == "running" && !m_held) {
        co_await hold();
        if (!*alive)
            co_return;
        if (!m_held) {
            setMessage(battletexts::safePlace);
            co_return;
        }
    }
    if (match->state == "running" && m_held) {
        // Repeated polls may report the same running match, so it is started only if it is not the
        // current battle, being started or unstartable. The start is not awaited, which lets the
        // poll finish.
        if (m_battleMatch != match->id && !m_starting && m_unstartableMatch != match->id)
            startBattle(*match);
        co_return;
    }
    if (!match->active() && m_battleMatch == match->id)
        stopBattle();
}

QCoro::Task<> QuorLinkBattleController::run()
{
    const CountedTask counted(m_tasks);
    const auto alive = m_alive;
    // A new number retires any earlier loop, which leaves at its next check.
    const std::uint64_t id = ++m_runID;
    m_active = true;
    m_client->setActive(true);
    m_stream->setActive(true);
    while (*alive && m_current() && m_runID == id && m_stoppedRun != id) {
        // Polling rests while an action, a start or a battle is under way, but the loop keeps
        // turning to notice a stop.
        if (!m_busy && !m_starting && !m_battle) {
            setBusy(true);
            try {
                Reply reply = co_await request(action("poll"));
                if (!*alive)
                    co_return;
                co_await apply(std::move(reply));
                if (!*alive)
                    co_return;
                if (!m_pending && !m_starting && !showsUnstartable())
                    setMessage("");
            } catch (const ServiceProfileError&) {
                if (!*alive)
                    co_return;
                if (m_visible)
                    setMessage(battletexts::interrupted);
            }
            setBusy(false);
        }
        co_await m_waits.rest(1s);
    }
    // Only the newest run may switch things off. If run 1 is stopped and run 2 starts during its
    // rest, run 1 wakes to find m_runID at 2 and leaves the clients and battle to run 2.
    if (!*alive || m_runID != id)
        co_return;
    m_active = false;
    m_client->setActive(false);
    m_stream->setActive(false);
    stopBattle();
}

void QuorLinkBattleController::stopRun()
{
    // Only marks the run; the loop sees it after its current wait, a rest of one second at most or
    // a request in progress.
    m_stoppedRun = m_runID;
}

void QuorLinkBattleController::followScene(bool active)
{
    if (active)
        run();
    else
        stopRun();
}

QCoro::Task<> QuorLinkBattleController::challenge(std::string peer)
{
    const auto alive = m_alive;
    if (!co_await available() || !*alive)
        co_return;
    setMatch(std::nullopt);
    m_picture.setImage({});
    setVisible(true);
    // The save has to be held before the service hears of the challenge; if that fails, nothing is
    // sent.
    if (!co_await holdForMatch())
        co_return;
    auto challenge = action("challenge");
    challenge.peer = std::move(peer);
    co_await perform(std::move(challenge));
}

QCoro::Task<> QuorLinkBattleController::accept()
{
    const auto alive = m_alive;
    // A press taken after the invitation ended (answered, withdrawn, expired) answers nothing.
    if (!co_await available() || !*alive || !m_match || m_match->state != "offered")
        co_return;
    // Copied before the wait, so that the answer names the invitation the player saw even if
    // m_match changes meanwhile.
    const std::string id = m_match->id;
    if (!co_await holdForMatch())
        co_return;
    co_await perform(action("accept", id));
}

// Stays busy while saving to keep polls out, and clears that before returning, because perform
// does nothing while busy.
QCoro::Task<bool> QuorLinkBattleController::holdForMatch()
{
    const auto alive = m_alive;
    setBusy(true);
    setMessage(battletexts::saving);
    co_await hold();
    if (!*alive)
        co_return false;
    setBusy(false);
    if (!m_held) {
        setMessage(battletexts::notSaved);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> QuorLinkBattleController::retry()
{
    const auto alive = m_alive;
    const bool ready = co_await available();
    if (!*alive)
        co_return;
    if (ready && m_pending) {
        // Passes a copy with its original operation identifier, not a new request.
        co_await perform(*m_pending);
        co_return;
    }
    if (!m_match || m_match->state != "running" || m_battle)
        co_return;
    if (!m_held) {
        co_await hold();
        if (!*alive)
            co_return;
        if (!m_held) {
            setMessage(battletexts::safePlace);
            co_return;
        }
    }
    co_await startBattle(*m_match);
}

QCoro::Task<> QuorLinkBattleController::close()
{
    const auto alive = m_alive;
    if (!co_await available() || !*alive)
        co_return;
    if (m_match && m_match->active()) {
        const bool running = m_match->state == "running";
        // A running match is left; an offered one is declined by the invited player in slot 1 and
        // cancelled by the challenger in slot 0.
        const std::string name = running ? "leave" : (m_match->slot != 0 ? "decline" : "cancel");
        co_await perform(action(name, m_match->id));
        // Still pending means the service did not confirm, so the page stays open for a retry.
        if (!*alive || m_pending)
            co_return;
    } else if (m_pending) {
        // The unanswered request, such as a challenge whose reply was lost, may have made a match,
        // so the service is asked before the page closes.
        setBusy(true);
        try {
            Reply reply = co_await request(action("poll"));
            if (!*alive)
                co_return;
            m_pending.reset();
            co_await apply(std::move(reply));
            if (!*alive)
                co_return;
            setBusy(false);
        } catch (const ServiceProfileError&) {
            if (*alive)
                setBusy(false);
            co_return;
        }
        if (m_match && m_match->active()) {
            // The poll found a match after all. With m_pending now empty and the match active,
            // this second pass takes the first branch and ends it properly.
            co_await close();
            co_return;
        }
    }
    co_await finishClosing();
}

QCoro::Task<> QuorLinkBattleController::finishClosing()
{
    stopBattle();
    if (m_match) {
        // Recorded while m_match is still set, so that later polls reporting this ended match
        // leave the page closed.
        m_dismissed.insert(m_match->id);
        m_environment.settings->setData(dismissedKey(m_profile), QByteArray::fromStdString(m_match->id));
    }
    setVisible(false);
    m_pending.reset();
    m_picture.setImage({});
    setMatch(std::nullopt);
    m_touchMask = 0;
    if (m_held) {
        // Cleared before the wait, so that a second closing meanwhile does not finish the battle
        // twice.
        m_held = false;
        if (const auto game = m_player.lock())
            co_await game->finishBattle();
    }
}

void QuorLinkBattleController::acceptInvitation()
{
    // The returned task is dropped; a QCoro coroutine has already started and runs on without it.
    accept();
}

void QuorLinkBattleController::retryBattle()
{
    retry();
}

void QuorLinkBattleController::closeBattle()
{
    close();
}

} // namespace quorhost
