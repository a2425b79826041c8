/*
 * Keeps one presence connection as a lease that counts as live only after its nonce is
 * acknowledged and while rosters keep coming. connect() starts the socket and the heartbeat, then
 * polls the flags that socket events set through receive(). Failures found there or by a heartbeat
 * go through fail(), which records the reason before invalidate() retires the lease; a lost owner
 * retires it without a recorded reason. Retirement is final, and later callbacks find it and do
 * nothing. Callbacks hold weak pointers, so neither socket nor timer extends the lease's life.
 */
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

#include "Platform/DurableFile.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylPresenceNetwork/PresenceClock.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceFrame.hpp"

#include <QCoro/QCoroTimer>
#include <nlohmann/json.hpp>

#include <chrono>

namespace quorhost {

namespace {

// The pause between two looks at the flags in connect(); within the 10 s limit that allows about
// 400 looks.
constexpr auto connectPoll = std::chrono::milliseconds(25);
constexpr auto heartbeatPeriod = std::chrono::seconds(1);
// Both codes lie in the WebSocket range for private use, 4000 to 4999, so their meaning is an
// agreement with the service.
constexpr std::uint16_t replacedCode = 4001;
constexpr std::uint16_t credentialRejectedCode = 4401;

} // namespace

const char* RecoveryPresenceLeaseFailure::what() const noexcept
{
    switch (m_case) {
    case Case::staleOwner:
        return "The character's presence for this recovery belongs to a session that is no longer current; "
               "join the character again to recover its run.";
    case Case::unavailable:
        return "The character's presence connection for this recovery is not available; reconnect and try "
               "again.";
    case Case::timedOut:
        return "The presence service did not confirm this recovery in time; reconnect and try again.";
    case Case::credentialRejected:
        return "The presence service rejected this character's credential; sign in again to recover its run.";
    case Case::replaced:
        return "Another connection of this character took over its presence; finish the recovery there or "
               "try again.";
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return "Recovery presence error.";
}

std::shared_ptr<RecoveryPresenceLease> RecoveryPresenceLease::create(
    std::shared_ptr<prylservices::PresenceAccount> account, std::string rom, std::string profile,
    std::function<bool()> current, std::shared_ptr<prylpresence::PresenceSocket> socket, Clock clock)
{
    const auto given = account->presenceConfiguration();
    // The test of `given` must precede its use, and the holder is asked last, once the rest fits.
    if (!platform::isLowercaseHex(rom, 40) || !given || given->playerID != profile || !current())
        throw Failure(Failure::Case::staleOwner);
    std::optional<prylpresence::PresenceConfiguration> configuration;
    // Building the configuration may throw; the error is translated so that the caller meets the
    // lease's own Failure.
    try {
        configuration.emplace(given->origin, given->tls, given->playerID, given->token,
            given->credentialRevision, given->pathPrefix);
    } catch (const std::exception&) {
        // The account cannot open presence as it stands.
        throw Failure(Failure::Case::staleOwner);
    }
    if (!socket)
        socket = std::make_shared<prylpresence::URLSessionPresenceSocket>();
    if (!clock)
        clock = [system = std::make_shared<prylpresence::SystemPresenceClock>()] { return system->now(); };
    // The constructor is private, out of reach of std::make_shared. A shared_ptr must own the
    // object, or shared_from_this() in connect() would throw.
    return std::shared_ptr<RecoveryPresenceLease>(
        new RecoveryPresenceLease(std::move(account), std::move(rom), std::move(profile), std::move(current),
            *configuration, std::move(socket), std::move(clock)));
}

// The nonce is made once per lease, so an acknowledgement meant for another lease does not match
// this one.
RecoveryPresenceLease::RecoveryPresenceLease(std::shared_ptr<prylservices::PresenceAccount> account,
    std::string rom, std::string profile, std::function<bool()> current,
    prylpresence::PresenceConfiguration configuration, std::shared_ptr<prylpresence::PresenceSocket> socket,
    Clock clock)
    : m_account(std::move(account))
    , m_rom(std::move(rom))
    , m_profile(std::move(profile))
    , m_current(std::move(current))
    , m_configuration(std::move(configuration))
    , m_socket(std::move(socket))
    , m_clock(std::move(clock))
    , m_nonce(platform::freshIdentifier())
{
}

// Only answers and changes nothing; callers that find false decide whether to invalidate. The
// credential revision is compared with the one copied at creation, so a renewed credential also
// ends ownership.
bool RecoveryPresenceLease::owned() const
{
    if (m_retired || !m_current())
        return false;
    const auto profile = m_account->profile();
    return m_account->state() == prylservices::ServiceAccountState::connected
        && m_account->credentialRevision() == m_configuration.credentialRevision() && profile
        && profile->playerID == m_profile;
}

bool RecoveryPresenceLease::live() const
{
    // The limit itself still counts: with a roster at 100 s the lease is live at 112 s and stale
    // just after.
    return m_opened && m_acknowledged && !m_failure && m_clock() - m_rosterAt <= rosterSeconds;
}

QCoro::Task<> RecoveryPresenceLease::connect()
{
    if (!owned() || m_started)
        throw Failure(Failure::Case::staleOwner);
    // Keeps the lease alive while the coroutine is suspended, even if the caller drops its
    // pointer.
    const auto keep = shared_from_this();
    // Set before the first suspension, so a second call made while this one waits is refused.
    m_started = true;
    const double began = m_clock();
    m_socket->start(
        m_configuration, [weak = weak_from_this()](const prylpresence::PresenceSocketEvent& event) {
            if (const auto lease = weak.lock())
                lease->receive(event);
        });
    QObject::connect(&m_heartbeat, &QTimer::timeout, [weak = weak_from_this()] {
        if (const auto lease = weak.lock(); lease && !lease->m_retired)
            lease->beat();
    });
    m_heartbeat.start(heartbeatPeriod);
    for (;;) {
        // Success is tested before the deadline: an acknowledgement noted at 9.99 s still counts
        // when the poll wakes at 10.01 s.
        if (owned() && live()) {
            try {
                // Asks the holder, account and clock once more; whatever is thrown here ends the
                // lease before it passes on.
                check();
            } catch (...) {
                invalidate();
                throw;
            }
            co_return;
        }
        // Must come before the ownership test: fail() has already retired the lease, so owned() is
        // false and a replaced connection would otherwise be reported as a stale owner.
        if (m_failure)
            throw Failure(*m_failure);
        if (!owned()) {
            invalidate();
            throw Failure(Failure::Case::staleOwner);
        }
        if (m_clock() >= began + acknowledgementSeconds) {
            invalidate();
            throw Failure(Failure::Case::timedOut);
        }
        // Suspending returns to the event loop, which lets socket events and heartbeats change the
        // flags.
        co_await QCoro::sleepFor(connectPoll);
    }
}

void RecoveryPresenceLease::check()
{
    // The recorded reason goes first here too, as a retired lease is no longer owned.
    if (m_failure)
        throw Failure(*m_failure);
    if (!owned()) {
        invalidate();
        throw Failure(Failure::Case::staleOwner);
    }
    // Not live yet, or stale: the next roster frame may make it live again.
    if (!live())
        throw Failure(Failure::Case::unavailable);
}

void RecoveryPresenceLease::invalidate()
{
    if (m_retired)
        return;
    // Set before cancel(), so an event delivered during the cancellation is ignored by receive().
    m_retired = true;
    m_heartbeat.stop();
    m_opened = false;
    m_acknowledged = false;
    m_socket->cancel();
}

// The first failure stays: it retires the lease, and later ones return early. It is stored before
// invalidate() so that connect() and check() can report it.
void RecoveryPresenceLease::fail(Failure::Case failure)
{
    if (m_retired)
        return;
    m_failure = failure;
    invalidate();
}

void RecoveryPresenceLease::receive(const prylpresence::PresenceSocketEvent& event)
{
    using Kind = prylpresence::PresenceSocketEvent::Kind;
    if (m_retired)
        return;
    if (!owned()) {
        invalidate();
        return;
    }
    switch (event.kind) {
    case Kind::opened:
        // Must be set before the hello, because send() drops frames while the connection is not
        // open.
        m_opened = true;
        // The lease's own hello, not the ordinary presence one: it asks for the recovery acknowledgement.
        send(nlohmann::json {
            { "t", "hi" }, { "id", m_profile }, { "rom", m_rom }, { "recovery_nonce", m_nonce } }
                 .dump());
        return;
    case Kind::text:
        receiveText(event.text);
        return;
    case Kind::closed:
        if (event.code == replacedCode) {
            fail(Failure::Case::replaced);
        } else if (event.code == credentialRejectedCode) {
            rejectCredential();
        } else {
            fail(Failure::Case::unavailable);
        }
        return;
    case Kind::failed:
        fail(Failure::Case::unavailable);
        return;
    case Kind::credentialRejected:
        rejectCredential();
        return;
    }
}

void RecoveryPresenceLease::receiveText(const std::string& text)
{
    // Text before the opened event breaks the expected order and ends the lease.
    if (!m_opened) {
        fail(Failure::Case::unavailable);
        return;
    }
    switch (readRecoveryPresenceFrame(text, m_profile, m_rom, m_nonce)) {
    case RecoveryPresenceFrame::acknowledgement:
        m_acknowledged = true;
        // The acknowledgement stands in for the first roster, so the 12 s start here.
        m_rosterAt = m_clock();
        return;
    case RecoveryPresenceFrame::refusal:
        fail(Failure::Case::unavailable);
        return;
    case RecoveryPresenceFrame::roster:
        // A roster before the acknowledgement proves nothing about this nonce and renews nothing.
        if (m_acknowledged)
            m_rosterAt = m_clock();
        return;
    case RecoveryPresenceFrame::other:
        // A frame that proves nothing leaves the lease as it was.
        return;
    }
}

void RecoveryPresenceLease::rejectCredential()
{
    // receive() has just found the account's revision equal to the lease's, so the rejection names
    // the credential this connection used.
    m_account->rejectPresenceCredential(m_account->credentialRevision(), m_profile);
    fail(Failure::Case::credentialRejected);
}

void RecoveryPresenceLease::send(std::string text)
{
    // No queue: a frame that finds one in flight is dropped, the heartbeat sends the next.
    if (m_retired || !owned() || !m_opened || m_sending)
        return;
    // Set before the socket is called, so a completion that runs at once can clear it again.
    m_sending = true;
    m_sendStarted = m_clock();
    m_socket->send(std::move(text), [weak = weak_from_this()](bool sent) {
        const auto lease = weak.lock();
        if (!lease || lease->m_retired || !lease->owned())
            return;
        lease->m_sending = false;
        if (!sent)
            lease->fail(Failure::Case::unavailable);
    });
}

void RecoveryPresenceLease::beat()
{
    if (!owned()) {
        invalidate();
        return;
    }
    if (!m_opened)
        return;
    // Silence of the service is tested before a stuck send. A send begun at 30 s and still pending
    // after 35 s ends the lease, even if rosters arrive.
    if (m_acknowledged && m_clock() - m_rosterAt > rosterSeconds) {
        fail(Failure::Case::timedOut);
    } else if (m_sending && m_clock() - m_sendStarted > sendSeconds) {
        fail(Failure::Case::timedOut);
    } else if (!m_sending) {
        std::string frame;
        // Runs in a timer callback, and Qt does not support exceptions that leave one; a failed
        // encoding therefore ends the lease.
        try {
            frame = prylpresence::TLSPresenceCodec::position(std::nullopt, m_profile, "", m_rom);
        } catch (const std::exception&) {
            fail(Failure::Case::unavailable);
            return;
        }
        send(std::move(frame));
    }
}

} // namespace quorhost
