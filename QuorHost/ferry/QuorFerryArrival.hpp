#pragma once

#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "QuorHost/ferry/QuorFerryNativeDestination.hpp"
#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The destination side of a durable ferry journey. Each resume() reads the journey back from the journal,
// finishes a "stage" or "arrive" a crash left unanswered, asks the service where the journey stands (sending
// again a journaled "begin" the service never received), checks every fact against the journey's intent, has
// a native destination make the arriving save (a first save of a new game on a first visit, then the
// continued save) and sends the journaled "stage" and "arrive". It keeps nothing about the journey between
// calls, so a call after any failure continues from what the journal and the service say. Main thread only.
class QuorFerryArrival {
public:
    using Bytes = std::vector<std::uint8_t>;
    // The installed cartridge image of a region's game.
    using ReadROM = std::function<QCoro::Task<Bytes>(prylferry::FerryRegion)>;

    QuorFerryArrival(std::shared_ptr<QuorFerryAccountAccess> access,
        std::shared_ptr<prylferry::FerryJournal> journal, ReadROM readROM, std::function<bool()> held);
    ~QuorFerryArrival();

    QuorFerryArrival(const QuorFerryArrival&) = delete;
    QuorFerryArrival& operator=(const QuorFerryArrival&) = delete;

    // The reply that ends the journey for this device: a terminal "status" (arrived or cancelled; the
    // caller looks at the state) or the reply to "arrive". Throws ServiceFerrySourceError.busy while
    // another call runs, FerryError for a journey that does not hold together, and the errors of the
    // access, the journal, the cartridge reader and the native destination unchanged.
    QCoro::Task<prylferry::FerryResponse> resume();

    bool running() const { return m_running; }
    // The native destination of the last attempt, kept until the next one replaces it.
    const std::shared_ptr<QuorFerryNativeDestination>& native() const { return m_native; }

private:
    struct Journey;

    QCoro::Task<prylferry::FerryResponse> arrive();
    // Throws FerryError.scopeChanged, after invalidating the native destination, once the access is no
    // longer current or the owner no longer holds the arrival.
    void check();
    QCoro::Task<prylferry::FerryResponse> query(
        prylferry::FerryAction action, prylferry::FerryValue::Object payload);
    QCoro::Task<Bytes> download(std::string transfer, std::string kind, std::string digest);
    // Sends the journaled `begin` that the service never received again, as it was, with the destination's
    // own cartridge; throws FerryError.destinationFileRequired without it.
    QCoro::Task<> sendBeginAgain(prylferry::FerryRequest begin, prylferry::FerryRegion destination);
    // Seals `request` with the native destination's pending save, then sends it through the journal.
    QCoro::Task<prylferry::FerryResponse> sealAndSend(prylferry::FerryRequest request);
    // The initialization (operation, digest) that the journal's staged request or the service holds.
    std::optional<std::pair<std::string, std::string>> settledInitialization(const Journey& journey,
        const prylferry::FerryResponse& status, const std::vector<prylferry::FerryJournalEntry>& entries);
    // Plays a new game up to its first save and stages it; its initialization.
    QCoro::Task<std::pair<std::string, std::string>> stageFresh(
        std::shared_ptr<Journey> journey, prylferry::FerryResponse context, Bytes rom);

    std::shared_ptr<QuorFerryAccountAccess> m_access;
    std::shared_ptr<prylferry::FerryJournal> m_journal;
    ReadROM m_readROM;
    std::function<bool()> m_held;
    bool m_running = false;
    std::shared_ptr<QuorFerryNativeDestination> m_native;
    // Held weakly by the native destination's validity test.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorhost
