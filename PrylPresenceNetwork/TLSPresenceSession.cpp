/*
 * Runs the connection as a state machine: start and tick open sockets, handle takes in their
 * events, and failed, credentialRejected and stop take the connection down. connectionEpoch_ grows
 * whenever a connection begins or is given up, so late events and send answers can be told from
 * current ones and dropped. Outgoing frames wait in single slots that pump empties one at a time.
 * State changes call notify, whose callback may call back into the session, so code that goes on
 * after it checks the epoch or the context again.
 */
#include "PrylPresenceNetwork/TLSPresenceSession.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"

#include <algorithm>
#include <cmath>

namespace prylpresence {

namespace {

// Doubles with the retries made so far: 1, 2, 4, 8, 16, then 30 seconds, since 32 is capped; under
// maintenance 15, 30, 60, then 120. Limiting the exponent keeps the power small however long the
// outage lasts.
double reconnectDelay(int retries, bool maintenance)
{
    if (maintenance)
        return std::min(15.0 * std::pow(2.0, std::min(retries, 3)), 120.0);
    return std::min(std::pow(2.0, std::min(retries, 5)), 30.0);
}

template <typename Encode> std::optional<std::string> frameOrNothing(Encode encode)
{
    try {
        return encode();
    } catch (const PresenceError&) {
        return std::nullopt;
    }
}

} // namespace

TLSPresenceSession::TLSPresenceSession(std::string displayName, std::set<std::string> supportedROMs,
    std::shared_ptr<PresenceClock> clock, MakeSocket makeSocket)
    : name_(std::move(displayName))
    , supportedROMs_(std::move(supportedROMs))
    , clock_(std::move(clock))
    , makeSocket_(std::move(makeSocket))
{
    if (!validText(name_, 32))
        throw PresenceError(PresenceError::invalidConfiguration);
    if (name_.empty())
        name_ = "Player";
}

PresenceContext TLSPresenceSession::start(
    const prylservices::PresenceConfiguration& configuration, const std::string& romID)
{
    return start(PresenceConfiguration(configuration.origin, configuration.tls, configuration.playerID,
                     configuration.token, configuration.credentialRevision, configuration.pathPrefix),
        romID);
}

PresenceContext TLSPresenceSession::start(
    const PresenceConfiguration& configuration, const std::string& romID)
{
    // Stopping comes before the checks, so a refused ROM leaves the session stopped instead of
    // running on for the earlier game.
    stop();
    if (!supportedROMs_.contains(romID) || !validROM(romID))
        throw PresenceError(PresenceError::unsupportedROM);
    readClock();
    ++generation_;
    context_ = PresenceContext { generation_, romID, configuration.playerID(),
        configuration.credentialRevision() };
    configuration_ = configuration;
    connect();
    // Built afresh instead of read from context_, because the callback run inside connect may have
    // stopped the session and emptied it.
    return PresenceContext { generation_, romID, configuration.playerID(),
        configuration.credentialRevision() };
}

// Throws on a clock that is negative or not finite: with NaN the comparisons in tick would come
// out false and no timeout would fire.
double TLSPresenceSession::readClock() const
{
    double now = clock_->now();
    if (!std::isfinite(now) || now < 0)
        throw PresenceError(PresenceError::invalidClock);
    return now;
}

void TLSPresenceSession::connect()
{
    if (!configuration_ || !context_)
        return;
    auto epoch = ++connectionEpoch_;
    auto context = *context_;
    if (socket_)
        socket_->cancel();
    sending_ = false;
    hello_.reset();
    pending_.reset();
    status_ = PresenceStatus::connecting;
    // The start of the attempt, not of an open connection; tick measures connectTimeout from it.
    connectedAt_ = clock_->now();
    clearChat(true);
    auto socket = makeSocket_();
    socket_ = socket;
    notify();
    // The callback may have stopped or restarted the session; the local pointer still names this
    // attempt's socket, which is cancelled unstarted.
    if (context_ != context || connectionEpoch_ != epoch) {
        socket->cancel();
        return;
    }
    socket->start(
        *configuration_, [weakSession = weak_from_this(), context, epoch](const PresenceSocketEvent& event) {
            if (auto session = weakSession.lock())
                session->handle(event, context, epoch);
        });
}

void TLSPresenceSession::handle(
    const PresenceSocketEvent& event, const PresenceContext& context, std::uint64_t epoch)
{
    if (!context_ || *context_ != context || connectionEpoch_ != epoch)
        return;
    switch (event.kind) {
    case PresenceSocketEvent::Kind::opened:
        return opened();
    case PresenceSocketEvent::Kind::text:
        return receivedText(event.text);
    case PresenceSocketEvent::Kind::closed:
        // maintenance_ lasts until a roster arrives or the session stops, so later failures also
        // wait the longer delays. 4001 ends the session without a retry; 4401 parks it until a new
        // start.
        if (event.code == 1012) {
            maintenance_ = true;
            return failed();
        }
        if (event.code == 4001)
            return stop();
        if (event.code == 4401)
            return credentialRejected(epoch);
        return failed();
    case PresenceSocketEvent::Kind::failed:
        return failed();
    case PresenceSocketEvent::Kind::credentialRejected:
        return credentialRejected(epoch);
    }
}

void TLSPresenceSession::opened()
{
    if (status_ != PresenceStatus::connecting)
        return;
    status_ = PresenceStatus::connected;
    const auto& context = *context_;
    hello_ = frameOrNothing([&] { return TLSPresenceCodec::hello(context.playerID, name_, context.romID); });
    // publish ignores an unchanged position, so the last one is queued again here; otherwise the
    // new connection would wait for the first heartbeat.
    if (hasPublished_) {
        pending_ = frameOrNothing(
            [&] { return TLSPresenceCodec::position(latest_, context.playerID, name_, context.romID); });
    }
    nextHeartbeat_ = clock_->now() + heartbeatInterval;
    auto epoch = connectionEpoch_;
    notify();
    if (epoch == connectionEpoch_)
        pump();
}

void TLSPresenceSession::receivedText(const std::string& text)
{
    double now = clock_->now();
    if (status_ != PresenceStatus::connected || !std::isfinite(now) || now < 0)
        return;
    try {
        // The roster is parsed whole before a member changes, so text that is no roster leaves the
        // old one standing.
        auto roster = TLSPresenceCodec::roster(text, context_->playerID, context_->romID);
        peers_ = std::move(roster.peers);
        money_ = roster.money;
        lastRoster_ = now;
        // An opened connection is not enough to reset the back-off: a service that accepts and
        // then closes still meets growing delays.
        retries_ = 0;
        maintenance_ = false;
        notify();
        return;
    } catch (const PresenceError&) {
    }
    try {
        receiveChat(PresenceChatCodec::decode(text), now);
    } catch (const std::exception&) {
        // Neither a roster nor a chat frame: dropped.
    }
}

void TLSPresenceSession::pump()
{
    if (status_ != PresenceStatus::connected || sending_ || !socket_ || !context_)
        return;
    // The greeting goes first, then chat, then the position. A newer position replaces one still
    // waiting, so a slow connection gets the latest, not a backlog.
    std::optional<std::string>* slot = hello_ ? &hello_
        : pendingChat_                        ? &pendingChat_
        : pending_                            ? &pending_
                                              : nullptr;
    if (!slot)
        return;
    auto frame = std::move(**slot);
    // The slot and the flag are settled before the send, since the socket may answer false before
    // send returns, and that answer runs failed.
    slot->reset();
    sending_ = true;
    sendStarted_ = clock_->now();
    socket_->send(std::move(frame),
        [weakSession = weak_from_this(), epoch = connectionEpoch_, context = *context_](bool sent) {
            auto session = weakSession.lock();
            if (!session || session->connectionEpoch_ != epoch || session->context_ != context)
                return;
            session->sending_ = false;
            if (sent)
                session->pump();
            else
                session->failed();
        });
}

bool TLSPresenceSession::publish(const std::optional<PresencePosition>& position)
{
    if (!context_ || status_ == PresenceStatus::credentialRejected)
        throw PresenceError(PresenceError::inactive);
    // hasPublished_ tells a first publish of no position from a repeated one, as latest_ is empty
    // in both cases.
    if (hasPublished_ && position == latest_)
        return false;
    // Encoding comes before the assignments, so a refused position leaves latest_ and the waiting
    // frame untouched.
    auto frame = TLSPresenceCodec::position(position, context_->playerID, name_, context_->romID);
    latest_ = position;
    hasPublished_ = true;
    pending_ = std::move(frame);
    pump();
    return true;
}

void TLSPresenceSession::tick()
{
    double now = readClock();
    if (lastRoster_ && now - *lastRoster_ > peerTimeout) {
        dropRoster();
        notify();
    }
    if (!context_)
        return;
    if (status_ == PresenceStatus::reconnecting && now >= nextReconnect_)
        return connect();
    if ((status_ == PresenceStatus::connecting && now - connectedAt_ >= connectTimeout)
        || (sending_ && now - sendStarted_ >= sendTimeout))
        return failed();
    if (status_ == PresenceStatus::connected && nextHeartbeat_ <= now) {
        pending_ = TLSPresenceCodec::position(latest_, context_->playerID, name_, context_->romID);
        // Counted from now, so a late tick sends one frame and not a burst for the missed beats.
        nextHeartbeat_ = now + heartbeatInterval;
        pump();
    }
}

void TLSPresenceSession::failed()
{
    if (!context_ || status_ == PresenceStatus::credentialRejected)
        return;
    ++connectionEpoch_;
    if (auto socket = std::exchange(socket_, nullptr))
        socket->cancel();
    sending_ = false;
    hello_.reset();
    pending_.reset();
    dropRoster();
    status_ = PresenceStatus::reconnecting;
    clearChat(true);
    // The delay uses the count before it grows, so outside maintenance the first retry comes after
    // one second.
    nextReconnect_ = clock_->now() + reconnectDelay(retries_, maintenance_);
    ++retries_;
    notify();
}

void TLSPresenceSession::credentialRejected(std::uint64_t epoch)
{
    connectionEpoch_ = epoch + 1;
    if (auto socket = std::exchange(socket_, nullptr))
        socket->cancel();
    sending_ = false;
    pending_.reset();
    hello_.reset();
    dropRoster();
    status_ = PresenceStatus::credentialRejected;
    clearChat(false);
    auto remembered = connectionEpoch_;
    notify();
    // The callback may have stopped or restarted the session; the rejection then no longer belongs
    // to the current context and is not reported.
    if (remembered != connectionEpoch_ || !context_)
        return;
    if (auto rejected = onCredentialRejected)
        rejected(context_->credentialRevision, context_->playerID);
}

void TLSPresenceSession::stop()
{
    ++connectionEpoch_;
    auto socket = std::exchange(socket_, nullptr);
    // The goodbye is sent just when no other send is in flight, and before cancel, which lets
    // frames already handed over leave first.
    if (status_ == PresenceStatus::connected && !sending_ && context_ && socket) {
        if (auto goodbye = frameOrNothing([&] { return TLSPresenceCodec::goodbye(context_->playerID); }))
            socket->send(std::move(*goodbye), [](bool) {});
    }
    if (socket)
        socket->cancel();
    configuration_.reset();
    context_.reset();
    status_ = PresenceStatus::stopped;
    retries_ = 0;
    maintenance_ = false;
    latest_.reset();
    hasPublished_ = false;
    hello_.reset();
    pending_.reset();
    sending_ = false;
    dropRoster();
    clearChat(false);
    notify();
}

// lastRoster_ is the mark that a roster is held; while it is set, an empty peers_ means the roster
// listed nobody else.
void TLSPresenceSession::dropRoster()
{
    peers_.clear();
    money_.reset();
    lastRoster_.reset();
}

PresenceSnapshot TLSPresenceSession::currentSnapshot() const
{
    return PresenceSnapshot { context_, status_, lastRoster_.has_value(), peers_,
        lastRoster_ ? money_ : std::nullopt };
}

PresenceSnapshot TLSPresenceSession::snapshot()
{
    if (lastRoster_ && readClock() - *lastRoster_ > peerTimeout)
        dropRoster();
    return currentSnapshot();
}

void TLSPresenceSession::notify()
{
    if (auto changed = onChange)
        changed(currentSnapshot());
    notifyChat();
}

} // namespace prylpresence
