/*
 * Opens, replaces and closes presence sessions so that the connection follows the app's active
 * state, the running game and the account. Most entry points end in refresh(), which compares what
 * is eligible now with ownership_, or in retire(), which drops the session and raises
 * connectionGeneration_. Session callbacks come back through install() and receive(), and notify()
 * passes accepted changes to the owner. Outgoing work goes through acceptsWork(). Handlers may
 * call back into the controller at several points, so state is updated before they run and checked
 * again afterwards.
 */
#include "PrylServices/ServicePresenceController.hpp"

#include "PrylServices/ServiceWorldRoster.hpp"

namespace prylservices {

std::shared_ptr<ServicePresenceController> ServicePresenceController::create(
    std::shared_ptr<PresenceAccount> account, std::set<std::string> supportedROMs, MakeSession makeSession)
{
    // The private constructor rules out make_shared. Shared ownership must exist before install()
    // calls weak_from_this(), or the callbacks would hold an empty controller.
    return std::shared_ptr<ServicePresenceController>(
        new ServicePresenceController(std::move(account), std::move(supportedROMs), std::move(makeSession)));
}

ServicePresenceController::ServicePresenceController(
    std::shared_ptr<PresenceAccount> account, std::set<std::string> supportedROMs, MakeSession makeSession)
    : account_(std::move(account))
    , supportedROMs_(std::move(supportedROMs))
    , makeSession_(std::move(makeSession))
    , preparedSession_(makeSession_())
{
}

// Gathers what a connection depends on into one comparable value, or nothing if any condition
// fails. A new credential revision, player or game generation therefore makes the result differ
// from ownership_.
std::optional<ServicePresenceController::Ownership> ServicePresenceController::eligibleOwnership() const
{
    if (closed_ || !active_ || !game_ || !supportedROMs_.contains(game_->romID)
        || account_->state() != ServiceAccountState::connected)
        return std::nullopt;
    auto profile = account_->profile();
    if (!profile)
        return std::nullopt;
    return Ownership { *game_, account_->credentialRevision(), profile->playerID };
}

bool ServicePresenceController::matches() const
{
    // Two empty values also compare equal, so this is true while idle. That is why chatSnapshot()
    // and acceptsWork() test session_ as well.
    return eligibleOwnership() == ownership_;
}

std::optional<ServicePresenceContext> ServicePresenceController::context() const
{
    return matches() ? current_.context : std::nullopt;
}

PresenceChatSnapshot ServicePresenceController::chatSnapshot() const
{
    if (matches() && session_)
        return session_->chatSnapshot();
    return PresenceChatSnapshot::unavailable();
}

std::uint64_t ServicePresenceController::retire()
{
    // Raised first, so callbacks bound to the old generation are already stale. The session is
    // then moved out of session_ before it is stopped, so nested calls find no current session.
    auto generation = ++connectionGeneration_;
    auto session = std::move(session_);
    session_.reset();
    ownership_.reset();
    if (session) {
        // Handlers are cleared before stop(), so stopping cannot report back through them.
        session->onChange = nullptr;
        session->onCredentialRejected = nullptr;
        session->onChatChange = nullptr;
        session->stop();
    }
    notify(ServicePresenceSnapshot::stopped());
    // The handler run by notify() may have retired again. If this call set 5 and the counter now
    // reads 6, the later retirement has taken over and the chat notice is left to it.
    if (connectionGeneration_ == generation && onChatChange)
        onChatChange(PresenceChatSnapshot::unavailable());
    return generation;
}

void ServicePresenceController::refresh()
{
    auto eligible = eligibleOwnership();
    if (!eligible) {
        if (session_ || ownership_)
            retire();
        return;
    }
    // Nothing to do when the open session already belongs to this ownership, which keeps repeated
    // ticks from reconnecting.
    if (eligible == ownership_ && session_)
        return;
    auto generation = retire();
    // Handlers called by retire() may have changed the game, the account or the connection. Going
    // on would open a session for outdated values.
    if (connectionGeneration_ != generation || eligibleOwnership() != eligible)
        return;
    auto configuration = account_->presenceConfiguration();
    if (!configuration)
        return;
    std::shared_ptr<PresenceSession> session;
    // The session built by the constructor serves the first connection; later ones come from the
    // factory. If the factory throws, session_ stays empty and the next refresh tries again.
    if (preparedSession_) {
        session = std::move(preparedSession_);
        preparedSession_.reset();
    } else {
        try {
            session = makeSession_();
        } catch (const std::exception&) {
            return;
        }
    }
    // Both are set before start(), because a callback arriving during start() is accepted only if
    // its session is current and its ownership matches.
    session_ = session;
    ownership_ = eligible;
    install(session, connectionGeneration_);
    try {
        session->start(*configuration, ownership_->game.romID);
    } catch (const std::exception&) {
        // A callback during start() may already have replaced this session, and its successor must
        // not be retired for this failure.
        if (session_ == session)
            retire();
    }
}

void ServicePresenceController::install(
    const std::shared_ptr<PresenceSession>& session, std::uint64_t generation)
{
    // Weak pointers, because the session stores these callbacks: a strong one would make the
    // session own itself or keep the controller alive.
    std::weak_ptr<ServicePresenceController> weakController = weak_from_this();
    std::weak_ptr<PresenceSession> weakSession = session;
    // Each callback acts only while its session is still the current one under its generation. Both are
    // held for the length of the call, since a retirement inside it may drop the session.
    struct Bound {
        std::shared_ptr<ServicePresenceController> controller;
        std::shared_ptr<PresenceSession> session;
        explicit operator bool() const { return controller != nullptr; }
    };
    auto current = [weakController, weakSession, generation]() -> Bound {
        auto controller = weakController.lock();
        auto owner = weakSession.lock();
        if (!controller || !owner || controller->session_ != owner
            || controller->connectionGeneration_ != generation)
            return {};
        return Bound { controller, owner };
    };
    session->onChange = [current](const PresenceSnapshot& snapshot) {
        if (auto bound = current())
            bound.controller->receive(snapshot);
    };
    session->onChatChange = [current](const PresenceChatSnapshot& chat) {
        auto bound = current();
        if (bound && bound.controller->matches() && bound.controller->onChatChange)
            bound.controller->onChatChange(chat);
    };
    session->onCredentialRejected = [current](std::uint64_t revision, const std::string& playerID) {
        auto bound = current();
        if (!bound)
            return;
        bound.controller->account_->rejectPresenceCredential(revision, playerID);
        // Skips the retirement if rejecting the credential has already led to this session being
        // dropped.
        if (bound.controller->session_ == bound.session)
            bound.controller->retire();
    };
}

void ServicePresenceController::notify(ServicePresenceSnapshot snapshot)
{
    if (snapshot == current_)
        return;
    // Stored before the handler runs, so a handler that asks for context() sees the new state.
    current_ = std::move(snapshot);
    if (onChange)
        onChange(current_);
}

void ServicePresenceController::receive(const PresenceSnapshot& snapshot)
{
    if (!ownership_ || eligibleOwnership() != ownership_) {
        retire();
        return;
    }
    // Not published here; the onCredentialRejected callback carries the revision and player needed
    // to reject the credential and ends the connection.
    if (snapshot.status == PresenceStatus::credentialRejected)
        return;
    std::optional<ServicePresenceContext> published;
    if (snapshot.context) {
        const auto& context = *snapshot.context;
        // A context for another ROM, player or credential revision means the session does not
        // serve this ownership, so the connection ends instead of being published.
        if (context.romID != ownership_->game.romID || context.playerID != ownership_->playerID
            || context.credentialRevision != ownership_->revision) {
            retire();
            return;
        }
        // The connection generation separates two connections of the same game: work stamped 7 no
        // longer matches once connection 8 is published.
        published = ServicePresenceContext { context.romID, ownership_->game.generation,
            connectionGeneration_, context };
    }
    notify(ServicePresenceSnapshot {
        published, snapshot.status, snapshot.hasReceivedRoster, snapshot.peers, snapshot.money });
}

ServicePresenceSnapshot ServicePresenceController::snapshot()
{
    if (!matches())
        return ServicePresenceSnapshot::stopped();
    // Reading pulls fresh state through receive(), so it can fire onChange or even retire the
    // session. The local copy keeps the session alive meanwhile, and matches() is tested again
    // afterwards.
    if (auto session = session_) {
        PresenceSnapshot raw;
        try {
            raw = session->snapshot();
        } catch (const std::exception&) {
            return ServicePresenceSnapshot::stopped();
        }
        receive(raw);
        if (!matches())
            return ServicePresenceSnapshot::stopped();
    }
    return current_;
}

void ServicePresenceController::setActive(bool active)
{
    if (closed_)
        return;
    active_ = active;
    if (active)
        refresh();
    else
        retire();
}

void ServicePresenceController::setGame(const std::optional<std::string>& romID, std::uint64_t generation)
{
    if (closed_)
        return;
    std::optional<Game> game;
    if (romID)
        game = Game { *romID, generation };
    // The same ROM under a new generation counts as a different game and reconnects.
    if (game == game_)
        return;
    game_ = std::move(game);
    // Retires even if the new game is not eligible. If it is, refresh() retires once more, so
    // without nested calls the counter goes from 5 to 7.
    retire();
    refresh();
}

void ServicePresenceController::tick()
{
    // Runs first, so the periodic step reaches the session that fits the current state.
    refresh();
    if (auto session = session_)
        session->tick();
}

void ServicePresenceController::resetConnection()
{
    // Does not reconnect by itself; the next tick() does if the conditions still hold.
    retire();
}

void ServicePresenceController::shutdown()
{
    // State is cleared before retire(), so a handler it calls cannot open a new session. Nothing
    // sets closed_ back, so later setActive() and setGame() calls are ignored.
    active_ = false;
    closed_ = true;
    game_.reset();
    preparedSession_.reset();
    retire();
}

bool ServicePresenceController::acceptsWork(const ServicePresenceContext& given) const
{
    auto own = context();
    return own && *own == given && session_;
}

bool ServicePresenceController::publish(
    const std::optional<PresencePosition>& position, const ServicePresenceContext& given)
{
    // Holds the session through the call. acceptsWork() runs first and fails without a session, so
    // the pointer is not null when used.
    auto session = session_;
    return acceptsWork(given) && session->publish(position);
}

bool ServicePresenceController::sendChat(PresenceChatChannel channel, const std::string& text,
    const ServicePresenceContext& given, const std::string& nonce)
{
    auto session = session_;
    return acceptsWork(given) && session->sendChat(channel, text, nonce);
}

std::optional<ServiceWorldRoster> ServicePresenceController::worldRoster(
    const ServicePresenceContext& matching)
{
    // Takes a fresh snapshot, with the side effects of snapshot(), before matching it against the
    // given context.
    return ServiceWorldRoster::make(snapshot(), matching);
}

} // namespace prylservices
