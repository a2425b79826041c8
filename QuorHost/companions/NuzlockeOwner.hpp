#pragma once

// The owner of a joined character's nuzlocke run, as the player model calls it. The run's rules and its
// service client are not built yet: until they land the model holds the unavailable owner, which says so
// through isAvailable(), fails its requests with NuzlockeOwnerError and, connected to no run, refuses to
// check or record a save with NuzlockeSessionError.notConnected.

#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <exception>
#include <memory>

namespace quorhost {

// The service's run state of a nuzlocke character (the area record), as the service sent it. The player
// model only holds it for the area tracker panel, which reads its members.
struct NuzlockeServerSnapshot {
    nlohmann::json state;

    bool operator==(const NuzlockeServerSnapshot&) const = default;
};

class NuzlockeOwnerError : public std::exception {
public:
    enum class Case { unavailable };

    explicit NuzlockeOwnerError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const NuzlockeOwnerError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

class QuorNuzlockeOwner {
public:
    virtual ~QuorNuzlockeOwner() = default;
    virtual bool isAvailable() const = 0;
    // Whether the run has ended.
    virtual bool ended() const = 0;
    // Whether the run plays one of the games that stand in for a region.
    virtual bool replacementRegion() const = 0;
    // Fetches the run's state from the service.
    virtual QCoro::Task<NuzlockeServerSnapshot> areaTracker() = 0;
    // Resets the connection of the run's service client.
    virtual void retireTransport() = 0;
    // Stops draining the run's native events.
    virtual QCoro::Task<> stopPolling() = 0;
    // Stops polling, drains what waits and closes the run's session.
    virtual QCoro::Task<> close() = 0;
    // Before a ferry departure is begun: stops polling, drains what waits and closes the run's session.
    virtual QCoro::Task<> closeForFerry() = 0;
    // Reopens the run's session after a departure that was never sent.
    virtual QCoro::Task<> resumeAfterUnsentFerry() = 0;
    // The run's check before a save image is committed to the service; its failure keeps the save back.
    virtual QCoro::Task<> beforeSaveCommit() = 0;
    // Records a save of the run the service accepted.
    virtual QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt receipt) = 0;
};

std::shared_ptr<QuorNuzlockeOwner> unavailableNuzlockeOwner();

} // namespace quorhost
