#pragma once

#include "PrylPresenceNetwork/PresenceConfiguration.hpp"
#include "PrylPresenceNetwork/PresenceSocket.hpp"
#include "PrylServices/PresenceAccount.hpp"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// Why a recovery presence lease ended or is not live.
class RecoveryPresenceLeaseFailure : public std::exception {
public:
    enum class Case {
        // The holder, the account's session or credential, or the character changed; or the lease was
        // given bad inputs or connected twice.
        staleOwner,
        // The connection failed, closed, misbehaved, or is not (yet) live.
        unavailable,
        // No acknowledgement within 10 s, no roster for more than 12 s, or a send pending more than 5 s.
        timedOut,
        credentialRejected,
        // The service closed this connection as replaced by another.
        replaced,
    };

    explicit RecoveryPresenceLeaseFailure(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const RecoveryPresenceLeaseFailure& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

// Proof, while a nuzlocke run is repaired on the service, that this device holds the character's presence:
// a presence connection of its own, announced with a fresh recovery nonce, acknowledged by the service for
// this character, cartridge and nonce, and kept alive by a heartbeat. Holders connect it once, check it
// before every write of the recovery and invalidate it when the recovery ends; it never reconnects.
//
// Main thread only; the socket delivers its events there.
class RecoveryPresenceLease : public std::enable_shared_from_this<RecoveryPresenceLease> {
public:
    using Failure = RecoveryPresenceLeaseFailure;
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr double acknowledgementSeconds = 10;
    static constexpr double rosterSeconds = 12;
    static constexpr double sendSeconds = 5;

    // Failure `staleOwner` for a ROM that is not 40 lowercase hexadecimal digits, an account without a
    // presence configuration for `profile`, or a holder that is no longer current. An empty socket is the
    // platform's WebSocket, an empty clock the system's uptime.
    static std::shared_ptr<RecoveryPresenceLease> create(
        std::shared_ptr<prylservices::PresenceAccount> account, std::string rom, std::string profile,
        std::function<bool()> current, std::shared_ptr<prylpresence::PresenceSocket> socket = nullptr,
        Clock clock = nullptr);
    RecoveryPresenceLease(const RecoveryPresenceLease&) = delete;
    RecoveryPresenceLease& operator=(const RecoveryPresenceLease&) = delete;

    // Opens the connection and returns once the service acknowledged it; otherwise ends the lease and throws
    // its Failure. Once only: a second call throws `staleOwner` and leaves the lease as it is.
    QCoro::Task<> connect();
    // Returns while the lease is live; throws the recorded failure of an ended lease, `staleOwner` when its
    // holder or account changed (ending it), and `unavailable` while it is not yet or no longer live.
    void check();
    // Ends the lease and releases the connection; again does nothing.
    void invalidate();
    // The lease goes on, its holder is current and the account still the one it was made for.
    bool owned() const;

private:
    RecoveryPresenceLease(std::shared_ptr<prylservices::PresenceAccount> account, std::string rom,
        std::string profile, std::function<bool()> current, prylpresence::PresenceConfiguration configuration,
        std::shared_ptr<prylpresence::PresenceSocket> socket, Clock clock);

    bool live() const;
    void receive(const prylpresence::PresenceSocketEvent& event);
    void receiveText(const std::string& text);
    void rejectCredential();
    void send(std::string text);
    void fail(Failure::Case failure);
    // Once a second from connect(): keeps the connection alive and ends a lease gone stale.
    void beat();

    std::shared_ptr<prylservices::PresenceAccount> m_account;
    std::string m_rom;
    std::string m_profile;
    std::function<bool()> m_current;
    prylpresence::PresenceConfiguration m_configuration;
    std::shared_ptr<prylpresence::PresenceSocket> m_socket;
    Clock m_clock;
    std::string m_nonce;
    bool m_started = false;
    bool m_opened = false;
    bool m_acknowledged = false;
    bool m_sending = false;
    double m_sendStarted = 0;
    double m_rosterAt = 0;
    std::optional<Failure::Case> m_failure;
    bool m_retired = false;
    // The lease's own: nothing of it waits on once the lease is gone.
    QTimer m_heartbeat;
};

} // namespace quorhost
