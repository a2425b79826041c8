/*
 * Runs the operator console of one character: operations check access and the busy flag, build an
 * action, await send and turn the reply into lists or a message. setActive(true) and then a
 * successful loadAccess must come first, because the other requests depend on the role and
 * capabilities it stores. send lets one request through at a time, and report turns failures into
 * text. A moderation stays in m_pending until it is settled or discarded, so retryPending can send
 * it again. Coroutines copy m_alive before they suspend and check it before using the console
 * again.
 */
#include "QuorHost/admin/QuorAdminController.hpp"

#include "QuorHost/admin/AdminConsoleText.hpp"
#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/AdminLeasePolicy.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <algorithm>

namespace quorhost {

namespace {

using prylnetwork::ServiceProfileError;
using prylservices::ServiceAdminAction;
using prylservices::ServiceAdminReply;
using ErrorCase = ServiceProfileError::Case;

constexpr std::int64_t rosterPage = 100;
constexpr std::int64_t auditPage = 50;

const char* const noLongerAvailable = "Administration access is no longer available.";

} // namespace

// Members are initialised in declaration order, so m_actor is already filled when xpPreferenceKey
// reads it; the moved-from actor parameter must not be used for the key.
QuorAdminController::QuorAdminController(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, std::string actor, std::weak_ptr<LobbyGame> nativePlayer,
    ControllerCurrency current, Environment environment)
    : m_nativePlayer(std::move(nativePlayer))
    , m_actor(std::move(actor))
    , m_current(std::move(current))
    , m_xpPreferenceKey(xpPreferenceKey(server, login, m_actor))
    , m_defaults(std::move(environment.defaults))
{
    // Only the exact stored text "true" turns the preference on; a missing entry counts as off.
    m_xpPreferred = m_defaults->data(m_xpPreferenceKey).value_or(QByteArray()) == "true";
    m_client = prylservices::ServiceAdminClient::create(server, environment.http(), environment.clock());
    m_client->setSession(login);
    m_xpResumeTimer.setSingleShot(true);
    m_encounterDeliveryTimer.setSingleShot(true);
    // Each timeout continues the current run with that run's own stop token. With no run stored, a
    // late timeout does nothing.
    connect(&m_xpResumeTimer, &QTimer::timeout, this, [this] {
        if (m_xpResumeTask)
            resumeXP(m_xpResumeTask->get_token());
    });
    connect(&m_encounterDeliveryTimer, &QTimer::timeout, this, [this] {
        if (m_encounterDeliveryTask)
            deliverEncounterGifts(m_encounterDeliveryTask->get_token());
    });
    if (const auto game = m_nativePlayer.lock())
        observe(game->playerModel());
}

// The flag must go false before the client shuts down: a coroutine resumed from then on sees it
// through its own shared copy and leaves without touching members.
QuorAdminController::~QuorAdminController()
{
    *m_alive = false;
    stopLoops();
    m_client->shutdown();
}

std::string QuorAdminController::xpPreferenceKey(const prylservices::ServiceProfile& server,
    const prylservices::ServiceLoginSession& login, const std::string& actor)
{
    // A server without a path prefix leaves that part empty, so its key has two bars in a row.
    return "quor.admin.xp5." + server.origin + "|" + server.pathPrefix.value_or("") + "|" + login.account
        + "|" + actor;
}

void QuorAdminController::observe(PlayerModel* player)
{
    m_observed = player;
    if (!player)
        return;
    // The screen reads the game's private-edit statuses through the console.
    for (auto signal : { &PlayerModel::adminControlsChanged, &PlayerModel::adminRecoveryChanged,
             &PlayerModel::joinedProfileChanged })
        connect(player, signal, this, &QuorAdminController::changed);
}

PlayerModel* QuorAdminController::nativePlayer() const
{
    // The lock lasts only for this call, so the returned pointer does not keep the game alive.
    // Look it up again after a suspension, as loadAccess does.
    const auto game = m_nativePlayer.lock();
    return game ? game->playerModel() : nullptr;
}

bool QuorAdminController::isAdmin() const
{
    return m_current() && m_access && m_access->role == "admin";
}

bool QuorAdminController::supports(const std::string& capability) const
{
    // isAdmin also guarantees that m_access holds a value before it is dereferenced here.
    return isAdmin() && std::ranges::count(m_access->capabilities, capability) > 0;
}

void QuorAdminController::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void QuorAdminController::setMessage(std::string message)
{
    m_message = std::move(message);
    emit changed();
}

void QuorAdminController::setActive(bool on)
{
    // A console whose character is no longer current cannot be switched on; the request then takes
    // the switch-off path below.
    m_active = on && m_current();
    m_client->setActive(m_active);
    if (m_active) {
        startXPResume();
        startEncounterDelivery();
    } else {
        stopLoops();
        if (auto* player = nativePlayer())
            player->cancelAllAdminLeases();
    }
    // Switching off a current console keeps its access and lists. They are dropped only once the
    // character is no longer current.
    if (!m_current()) {
        m_access.reset();
        m_players.clear();
        m_events.clear();
    }
    emit changed();
}

void QuorAdminController::close()
{
    stopLoops();
    if (auto* player = nativePlayer())
        player->cancelAllAdminLeases();
    // Cleared before the shutdown so that a send resuming afterwards fails usable() and its reply
    // is not used.
    m_active = false;
    m_client->shutdown();
    m_access.reset();
    m_players.clear();
    m_events.clear();
    emit changed();
}

QCoro::Task<ServiceAdminReply> QuorAdminController::send(ServiceAdminAction action)
{
    const auto alive = m_alive;
    // The turn is held until this coroutine's body ends, so the next request waits for the whole
    // exchange and not just for the start.
    const platform::TakeTurns::Turn turn = co_await m_requestTurns.take();
    // The wait for a turn may have been long, so the console's state is checked again before
    // anything is sent.
    if (!*alive || !usable() || action.actorProfile != m_actor)
        throw ServiceProfileError(ErrorCase::sessionChanged);
    struct Pending {
        std::optional<prylservices::ServiceAdminResult> result;
        QPromise<void> done;
    };
    // Shared with the callback, so the result has a valid place to land whichever side finishes
    // first. The callback stores the result before finishing the promise, because finishing wakes
    // the waiter.
    auto pending = std::make_shared<Pending>();
    pending->done.start();
    QFuture<void> finished = pending->done.future();
    // The console never cancels one request: turning the client off or shutting it down ends it.
    m_client->start(std::move(action), [pending](prylservices::ServiceAdminResult result) {
        pending->result = std::move(result);
        pending->done.finish();
    });
    co_await finished;
    if (!*alive)
        throw ServiceProfileError(ErrorCase::sessionChanged);
    if (!pending->result)
        throw ServiceProfileError(ErrorCase::cancelled);
    if (auto* failure = std::get_if<ServiceProfileError>(&*pending->result))
        throw *failure;
    // The character can stop being current while the request is in flight; even a successful reply
    // is then discarded.
    if (!usable())
        throw ServiceProfileError(ErrorCase::sessionChanged);
    co_return std::get<ServiceAdminReply>(std::move(*pending->result));
}

void QuorAdminController::report(const std::exception_ptr& failure)
{
    // Rethrowing lets one function sort any stored exception by type. Each branch ends in
    // setMessage, so callers can rely on changed being emitted.
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceProfileError& error) {
        const bool refused = error.kind() == ErrorCase::server;
        const std::string code = refused ? error.code() : "";
        if ((refused && (code == "admin_required" || code == "profile_not_owned"))
            || error.kind() == ErrorCase::sessionChanged || error.kind() == ErrorCase::credentialRejected) {
            // Without access, isAdmin and supports turn false and block further operations until
            // loadAccess succeeds again.
            m_access.reset();
            setMessage(noLongerAvailable);
        } else if (refused && code == "cannot_ban_self") {
            // This is the one refusal that drops the stored moderation; the other branches keep it
            // for retryPending or discardPending.
            m_pending.reset();
            setMessage("You can’t ban the character you’re using.");
        } else if (refused && code == "target_not_found") {
            setMessage("That character is no longer available. Refresh the player list.");
        } else if (refused && code == "operation_conflict") {
            setMessage("This request conflicts with an earlier operation. Refresh before continuing.");
        } else if ((refused && code == "invalid_admin_request")
            || error.kind() == ErrorCase::invalidRequest) {
            setMessage("Enter a reason of 1–280 characters and a valid target.");
        } else if (!m_pending) {
            setMessage("Could not contact administration. Try again.");
        } else {
            setMessage("The result could not be confirmed. Retry uses the same operation and cannot apply it "
                       "twice.");
        }
    } catch (...) {
        setMessage("Administration could not complete this request.");
    }
}

QCoro::Task<> QuorAdminController::loadAccess()
{
    // Access is not required here, since this call is what obtains it.
    if (!m_active || m_busy)
        co_return;
    const auto alive = m_alive;
    setBusy(true);
    try {
        const auto reply = co_await send(ServiceAdminAction { m_actor, ServiceAdminAction::Status {} });
        if (!*alive)
            co_return;
        if (const auto* status = std::get_if<prylservices::ServiceAdminStatus>(&reply)) {
            // Stored before the code below runs, because isAdmin reads the role from it.
            m_access = *status;
            auto* player = nativePlayer();
            if (player && !status->eligible)
                player->cancelPrivilegedAdminLeases();
            // Set on every status reply, so losing the role, the eligibility or the capability
            // also turns it off.
            if (player)
                player->setRadicalRedAdmin(isAdmin() && status->eligible
                    && std::ranges::count(status->nativeCapabilities, "cheat_codes") > 0);
        }
    } catch (...) {
        if (!*alive)
            co_return;
        // The policy decides which failures end access. Others leave the earlier access and leases
        // in place, and no message is shown.
        if (QuorAdminLeasePolicy::revokeAfterRefreshFailure(std::current_exception())) {
            m_access.reset();
            if (auto* player = nativePlayer())
                player->cancelAllAdminLeases();
        }
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::loadPlayers(bool more)
{
    if (!supports("roster") || m_busy)
        co_return;
    const auto alive = m_alive;
    // Set directly because setMessage emits changed right after, which publishes both values at
    // once.
    m_busy = true;
    setMessage("");
    try {
        const auto reply = co_await send(ServiceAdminAction {
            m_actor, ServiceAdminAction::Roster { more ? m_nextPlayer : std::nullopt, rosterPage } });
        if (!*alive)
            co_return;
        const auto* roster = std::get_if<prylservices::ServiceAdminRoster>(&reply);
        // Thrown inside the try so that an unexpected reply type reaches report like any other
        // failure.
        if (!roster)
            throw ServiceProfileError(ErrorCase::invalidResponse);
        auto rows = more ? m_players : std::vector<prylservices::ServiceAdminPlayer> {};
        // Keeps the earlier pages for comparison: with A and B kept, a page of B and C gives A, B,
        // C.
        const auto base = rows;
        for (const auto& row : roster->players)
            if (std::ranges::none_of(base, [&](const auto& kept) { return kept.profile == row.profile; }))
                rows.push_back(row);
        // The list and the cursor change only after a good reply, so a failed load leaves both as
        // they were.
        m_players = std::move(rows);
        m_nextPlayer = roster->next;
    } catch (...) {
        if (!*alive)
            co_return;
        report(std::current_exception());
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::loadAudit()
{
    if (!supports("audit") || m_busy)
        co_return;
    const auto alive = m_alive;
    m_busy = true;
    setMessage("");
    try {
        const auto reply = co_await send(
            ServiceAdminAction { m_actor, ServiceAdminAction::Audit { std::nullopt, auditPage } });
        if (!*alive)
            co_return;
        if (const auto* audit = std::get_if<prylservices::ServiceAdminAudit>(&reply))
            m_events = audit->events;
    } catch (...) {
        if (!*alive)
            co_return;
        report(std::current_exception());
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::moderate(
    Moderation action, prylservices::ServiceAdminPlayer player, Scope scope, std::string reason)
{
    // A moderation still in m_pending blocks a new one, so an operation with an unknown outcome is
    // never overwritten.
    if (!supports(std::string(ServiceAdminAction::rawValue(action))) || m_busy || m_pending)
        co_return;
    // The identifier is made once and stored before sending, so each retry carries the same one.
    m_pending = ServiceAdminAction { m_actor,
        ServiceAdminAction::Moderate { action, platform::freshIdentifier(), scope,
            scope == Scope::account ? player.account : player.profile, adminconsole::trimmed(reason) } };
    emit changed();
    co_await retryPending();
}

QCoro::Task<> QuorAdminController::retryPending()
{
    if (!isAdmin() || m_busy || !m_pending)
        co_return;
    const auto alive = m_alive;
    m_busy = true;
    setMessage("");
    std::exception_ptr failure;
    try {
        // Sends a copy, so the stored action survives a failure and can be sent again.
        const auto reply = co_await send(*m_pending);
        if (!*alive)
            co_return;
        if (const auto* change = std::get_if<prylservices::ServiceAdminChange>(&reply)) {
            m_pending.reset();
            // An action of "mute" with audit 12 reads "Mute applied. Audit #12."
            const std::string applied = adminconsole::titleCased(change->action) + " applied. Audit #"
                + std::to_string(change->auditID) + ".";
            m_message = applied;
            // Busy must be cleared first or loadPlayers would return at once. That call also
            // replaces the message, which is why the text is kept in applied and set again
            // afterwards.
            setBusy(false);
            co_await loadPlayers(false);
            if (*alive)
                setMessage(applied);
            co_return;
        }
        failure = std::make_exception_ptr(ServiceProfileError(ErrorCase::invalidResponse));
    } catch (...) {
        if (!*alive)
            co_return;
        failure = std::current_exception();
    }
    // No signal is needed here, since report emits changed through setMessage.
    m_busy = false;
    report(failure);
}

void QuorAdminController::discardPending()
{
    // A request in flight cannot be discarded. Otherwise only the local copy is forgotten; the
    // server may already have applied it.
    if (m_busy)
        return;
    m_pending.reset();
    setMessage("Request closed. Refresh to see its current server status.");
}

QCoro::Task<> QuorAdminController::announce(std::string text, std::optional<int> shutdownMinutes, bool cancel)
{
    if (!supports("announce") || m_busy)
        co_return;
    const auto alive = m_alive;
    m_busy = true;
    setMessage("");
    // Made anew on each call and not kept in m_pending, so retryPending does not resend
    // announcements.
    const std::string operation = platform::freshIdentifier();
    try {
        // Starts as a cancellation; when cancel is set, the text and minutes are ignored.
        ServiceAdminAction::Kind kind = ServiceAdminAction::AnnounceCancel { operation };
        // The minutes are widened before multiplying so the product cannot overflow int; 5 becomes
        // 300.
        if (!cancel)
            kind = ServiceAdminAction::Announce { operation, adminconsole::trimmed(text),
                shutdownMinutes ? std::optional<std::int64_t>(std::int64_t(*shutdownMinutes) * 60)
                                : std::nullopt };
        const auto reply = co_await send(ServiceAdminAction { m_actor, std::move(kind) });
        if (!*alive)
            co_return;
        const auto* announced = std::get_if<prylservices::ServiceAdminAnnouncement>(&reply);
        if (!announced)
            throw ServiceProfileError(ErrorCase::invalidResponse);
        const std::string audit = " Audit #" + std::to_string(announced->auditID) + ".";
        if (cancel)
            setMessage("Maintenance countdown cancelled." + audit);
        else if (!shutdownMinutes)
            setMessage("Announced to every region." + audit);
        else
            setMessage("Announced; maintenance in " + std::to_string(*shutdownMinutes) + " min." + audit);
    } catch (const ServiceProfileError& error) {
        if (!*alive)
            co_return;
        // Handled here because report has no branch for this code and would give a general failure
        // text.
        if (error.kind() == ErrorCase::server && error.code() == "maintenance_active")
            setMessage("The server is already in maintenance.");
        else
            report(std::current_exception());
    } catch (...) {
        if (!*alive)
            co_return;
        report(std::current_exception());
    }
    setBusy(false);
}

} // namespace quorhost
