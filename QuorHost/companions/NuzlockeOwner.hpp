#pragma once

// The owner of a joined character's nuzlocke run, as the player model calls it (QuorNuzlockeRunOwner).

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylRuntime/session/EmulatorCartridgeIdentity.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylruntime {
class EmulatorSession;
}

namespace quorhost {

class QuorNuzlockeOwner {
public:
    // Sends one action to the save service for the character and gives its reply.
    using SaveTransport
        = std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)>;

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
    // Before the game's own save menu saves, under the caller's `reservation` of the game's input: answers
    // the held events, moves the run's dead out of the party and sends every recorded rule event; its
    // failure keeps the save back.
    virtual QCoro::Task<> prepareSave(prylruntime::Reservation reservation) = 0;
    // The run's check before a battery save is committed on the device; its failure keeps the save back.
    virtual QCoro::Task<> beforeLocalSaveCommit() = 0;
    // The run's check before a save image is committed to the service; its failure keeps the save back.
    virtual QCoro::Task<> beforeSaveCommit() = 0;
    // Records a save of the run the service accepted.
    virtual QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt receipt) = 0;
    // The checkpoint an interrupted session left pending, if any.
    virtual QCoro::Task<std::optional<prylcore::NuzlockeNativeCheckpoint>> pendingRecoveryCheckpoint() = 0;
    // Settles the pending checkpoint with the service through `perform`, the game loaded in
    // `templateSession`.
    virtual QCoro::Task<pryltrade::ServiceSaveReceipt> recoverPending(
        std::shared_ptr<prylruntime::EmulatorSession> templateSession, std::string authorityAccount,
        SaveTransport perform, std::optional<prylcore::NuzlockeNativeEvent> resumeHeldEvent)
        = 0;
    // The randomizer seed the character's cartridge `rom` is loaded with (a run's own owner always has one).
    virtual QCoro::Task<std::optional<std::vector<std::uint8_t>>> seedBeforeLoad(std::string rom) = 0;
    // Binds the run to the running game before it plays.
    virtual QCoro::Task<> prepareNative(std::shared_ptr<prylruntime::EmulatorSession> session,
        prylruntime::EmulatorCartridgeIdentity identity, prylcore::CartridgeImage romData)
        = 0;
    // Starts draining the running game's native events once it plays.
    virtual void startPolling() = 0;
    // Before the character's credential is renewed: stops polling, answers the held events and abandons the
    // request in flight.
    virtual QCoro::Task<> pauseForCredentialRenewal() = 0;
    // After the renewed credential is in place: sends every pending rule event and checks that the service's
    // run went on.
    virtual QCoro::Task<> reauthorize() = 0;
};

} // namespace quorhost
