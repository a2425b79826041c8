#pragma once

#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRecoveryAnchor.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace prylservices::ferry {

enum class ServiceFerryDepartureState {
    // The journal has not been inspected.
    unchecked,
    // Nothing in flight; a new quote may start.
    idle,
    // The source is pinned and held while a quote is under way.
    quoting,
    // An accepted quote is held; it may be reviewed and begun.
    quoted,
    // A journey may be in flight: only recovery may go on.
    recoveryRequired,
    destinationPending,
    // The character must join its source region again.
    cancelledNeedsRejoin,
    // The destination game must be joined.
    arrivedNeedsDestination,
};

inline bool blocksGameplay(ServiceFerryDepartureState state)
{
    return state != ServiceFerryDepartureState::idle;
}

// Everything outside a departure; each may fail, and its error passes on unchanged.
struct ServiceFerryDeparturePorts {
    using Image = std::optional<std::vector<std::uint8_t>>;

    // A fresh snapshot of the departing game.
    std::function<QCoro::Task<ServiceFerrySourceSnapshot>()> snapshot;
    // Afterwards the source is paused and unchanged until released.
    std::function<QCoro::Task<>()> hold;
    // Releases a held source whose journey was never begun.
    std::function<QCoro::Task<>()> releaseUnsent;
    // A plain send, not journaled.
    std::function<QCoro::Task<prylferry::FerryResponse>(prylferry::FerryRequest)> query;
    // A durable send: journaled before it is sent, its reply recorded.
    std::function<QCoro::Task<prylferry::FerryResponse>(
        prylferry::FerryRequest, std::shared_ptr<prylferry::FerryJournal>, Image)>
        perform;
};

// A quote as the player reviews it.
struct ServiceFerryQuoteReview {
    prylferry::FerryRegion destination = prylferry::FerryRegion::kanto;
    // The character has never been in the destination region.
    bool firstVisit = false;
    std::int64_t fare = 0;
    // The bag goes along under the region-locked bag policy.
    bool bagTravels = false;

    // Throws FerryError::invalidResponse for a reply that is not a quote the player can review.
    static ServiceFerryQuoteReview make(const prylferry::FerryResponse& quote);

    bool operator==(const ServiceFerryQuoteReview&) const = default;
};

// Takes one character out of its running game on the durable ferry: inspects its journal, quotes a
// journey from a prepared source, and begins it with the begin journaled before it is sent. One operation
// at a time; invalidate() drops work in flight at its next check. Nothing of it is stored: what survives a
// restart is in the journal. Main thread only.
class ServiceFerryDeparture : public std::enable_shared_from_this<ServiceFerryDeparture> {
public:
    using MakeBegin = std::function<prylferry::FerryRequest(std::string account, std::string profile,
        const prylferry::FerryValue& intent, std::string operation, std::span<const std::uint8_t> image)>;
    using DestinationROM = std::function<QCoro::Task<std::vector<std::uint8_t>>()>;

    // By default the begin is FerryRequest::begin, which needs the destination's own cartridge.
    static std::shared_ptr<ServiceFerryDeparture> create(std::shared_ptr<prylferry::FerryJournal> journal,
        ServiceFerryDeparturePorts ports, MakeBegin makeBegin = {});

    ServiceFerryDeparture(const ServiceFerryDeparture&) = delete;
    ServiceFerryDeparture& operator=(const ServiceFerryDeparture&) = delete;

    ServiceFerryDepartureState state() const { return m_state; }

    // Idle over a journal with nothing unresolved; otherwise holds the source and requires recovery.
    QCoro::Task<> inspect(std::stop_token cancellation = {});
    // Pins and holds the prepared source, asks for a quote to `destination` and checks it against the
    // source and its registration; gives the accepted reply.
    QCoro::Task<prylferry::FerryResponse> quote(ServiceFerryPreparedSource source,
        prylferry::FerryRegion destination, ServiceFerryCapabilities capabilities,
        std::stop_token cancellation = {});
    // Throws FerryError::conflict unless a quote is held.
    ServiceFerryQuoteReview quoteReview() const;
    // Gives a never-begun departure up and releases its source.
    QCoro::Task<> abandonUnsent();
    // Journals the held quote and its begin, sends the begin durably and takes the state of its reply.
    QCoro::Task<prylferry::FerryResponse> begin(
        DestinationROM destinationROM, std::stop_token cancellation = {});
    // Drops work in flight; anything but idle now requires recovery.
    void invalidate();

    // Settles the journaled journey: an unanswered cancel is sent again, otherwise the service's status
    // is checked against the journal and taken.
    QCoro::Task<prylferry::FerryResponse> recover(
        ServiceFerryCapabilities capabilities, std::stop_token cancellation = {});
    // Sends the journaled, unanswered begin again with the same bytes.
    QCoro::Task<prylferry::FerryResponse> retryBegin(DestinationROM destinationROM,
        ServiceFerryCapabilities capabilities, std::stop_token cancellation = {});
    // Cancels the journaled journey, or gives back the recorded reply of a cancel already answered.
    QCoro::Task<prylferry::FerryResponse> cancel(
        ServiceFerryCapabilities capabilities, std::stop_token cancellation = {});
    // Retires a journey that ended in `terminal` once the join shows the character settled where that
    // reply says: back in its source region, or arrived in the destination. Not stopped by invalidate().
    QCoro::Task<> retireAfterAuthoritativeJoin(ServiceProfileJoin join, prylferry::FerryResponse terminal);

private:
    ServiceFerryDeparture(std::shared_ptr<prylferry::FerryJournal> journal, ServiceFerryDeparturePorts ports,
        MakeBegin makeBegin);

    void requireFresh(std::uint64_t epoch, const std::stop_token& cancellation) const;
    // The pinned source is still exactly as it was.
    QCoro::Task<> requireCurrent(std::uint64_t epoch, std::stop_token cancellation);
    QCoro::Task<bool> journeyUnresolved();
    void checkRegistration(
        const ServiceFerryPreparedSource& source, prylferry::FerryRegion destination) const;
    void checkQuote(const prylferry::FerryResponse& reply, const prylferry::FerryRequest& sent,
        const prylferry::FerryResponse& registration) const;
    void apply(const prylferry::FerryResponse& reply);

    // What the journal says of the journey in flight: its begin, or the anchor of an adopted journey.
    struct RecoveryIdentity {
        std::optional<prylferry::FerryRequest> begin;
        std::optional<prylferry::FerryRecoveryAnchor> anchor;
        std::vector<prylferry::FerryJournalEntry> entries;
        prylferry::FerryValue intent;
        std::string operation;

        // How a status request names the journey.
        prylferry::FerryValue selector() const;
    };
    struct Original {
        prylferry::FerryRequest begin;
        std::vector<prylferry::FerryJournalEntry> entries;
    };

    QCoro::Task<RecoveryIdentity> recoveryIdentity();
    QCoro::Task<Original> original();
    // The status of a journaled begin agrees with its intent and its first reply.
    static void validateStatus(const prylferry::FerryResponse& status, const prylferry::FerryRequest& request,
        const prylferry::FerryRequest& begin, const std::vector<prylferry::FerryJournalEntry>& entries);
    QCoro::Task<> accept(prylferry::FerryResponse reply);
    // Marks the departure as recovering and pauses the source game, unchanged until released.
    QCoro::Task<> holdForRecovery(std::uint64_t epoch, std::stop_token cancellation);
    // A durable send whose reply is accepted and applied while the departure is still current.
    QCoro::Task<prylferry::FerryResponse> performAndApply(prylferry::FerryRequest sent,
        std::optional<std::vector<std::uint8_t>> destinationROM, std::uint64_t epoch,
        std::stop_token cancellation);
    // A fresh request of the journal's character.
    prylferry::FerryRequest request(
        prylferry::FerryAction action, prylferry::FerryRequest::Payload payload) const;

    std::shared_ptr<prylferry::FerryJournal> m_journal;
    ServiceFerryDeparturePorts m_ports;
    MakeBegin m_makeBegin;
    ServiceFerryDepartureState m_state = ServiceFerryDepartureState::unchecked;
    std::optional<ServiceFerrySourceSnapshot> m_pinned;
    std::optional<prylferry::FerryResponse> m_quoted;
    bool m_active = false;
    std::uint64_t m_epoch = 0;
};

} // namespace prylservices::ferry
