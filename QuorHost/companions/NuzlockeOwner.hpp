#pragma once

// The owner of a joined character's nuzlocke run, as the player model calls it (QuorNuzlockeRunOwner).

#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

class QuorNuzlockeOwner {
public:
    virtual ~QuorNuzlockeOwner() = default;
    // Whether the run has ended.
    virtual bool ended() const = 0;
    // Whether the run plays one of the games that stand in for a region.
    virtual bool replacementRegion() const = 0;
    // Fetches the run's state from the service.
    virtual QCoro::Task<prylfeatures::NuzlockeServerSnapshot> areaTracker() = 0;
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
    // The run's check before a battery save is committed on the device; its failure keeps the save back.
    virtual QCoro::Task<> beforeLocalSaveCommit() = 0;
    // The run's check before a save image is committed to the service; its failure keeps the save back.
    virtual QCoro::Task<> beforeSaveCommit() = 0;
    // Records a save of the run the service accepted.
    virtual QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt receipt) = 0;
};

} // namespace quorhost
