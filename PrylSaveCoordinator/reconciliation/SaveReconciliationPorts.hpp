#pragma once

#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// Everything a save reconciliation reaches outside itself. Every function runs on the main thread; the
// asynchronous ones resume there. A port whose owner is gone throws SaveReconciliationError::retired.
struct SaveReconciliationPorts {
    using Bytes = std::vector<std::uint8_t>;
    using PresenceContext = prylservices::ServicePresenceContext;

    // Every reservation still open in the trade journal, of every scope.
    std::function<QCoro::Task<std::vector<pryltradestorage::TradeJournalSnapshot>>()> inspectJournal;
    // Returns once no interrupted ordinary upload of the account (its service identifier) is unsettled.
    std::function<QCoro::Task<>(std::string)> reconcilePendingSave;
    // One request to the save service; failures arrive as ServiceSaveError.
    std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)> save;
    // One request to the ledger trade service.
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(pryltrade::ServiceLedgerTradeAction)> trade;
    // The cartridge instance running now; throws when none is loaded.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    // The digest of the battery save stored for the ROM, none when there is none.
    std::function<QCoro::Task<std::optional<std::string>>(std::string)> batteryDigest;
    // Replaces the running cartridge's battery while the permit holds and only if the stored battery still
    // has the expected digest; the game is reloaded under a new generation.
    std::function<QCoro::Task<prylruntime::AuthoritativeRestoreReceipt>(
        std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement>,
        std::shared_ptr<prylruntime::AuthoritativeRestorePermit>, std::optional<std::string>)>
        restore;
    // Makes the player's side adopt the restored save image.
    std::function<QCoro::Task<>(prylruntime::AuthoritativeRestoreReceipt, Bytes)> rebind;
    // Connects presence for the cartridge instance; the identity of the connection.
    std::function<QCoro::Task<PresenceContext>(SaveReconciliationSelection)> connectPresence;
    // The presence identity connected now, none when presence is not connected.
    std::function<std::optional<PresenceContext>()> currentPresence;
    // Abandons the requests in flight on the save and ledger trade services.
    std::function<void()> resetTransports;
    // The scope's current reservation, none when there is none.
    std::function<QCoro::Task<std::optional<pryltradestorage::TradeJournalSnapshot>>(
        pryltradestorage::TradeJournalScope)>
        loadTradeJournal = noTradeJournal;
    // The account signed in now, none when there is none.
    std::function<std::optional<SaveReconciliationAccount>()> currentAccount;
    // True while any ordinary save of the account is unsettled anywhere on the device.
    std::function<QCoro::Task<bool>(std::string)> hasPendingOrdinarySave = assumePendingOrdinarySave;
    // Sets the device's battery save of the head's game aside for the player, unless the service's save
    // `head`, which is to replace it, holds it.
    std::function<QCoro::Task<>(pryltrade::ServiceSaveReceipt)> keepUnheldSave = keepNothing;

    // What a caller that keeps no trade journal answers: no reservation.
    static QCoro::Task<std::optional<pryltradestorage::TradeJournalSnapshot>> noTradeJournal(
        pryltradestorage::TradeJournalScope scope);
    // What a caller that cannot tell answers: a save may be unsettled.
    static QCoro::Task<bool> assumePendingOrdinarySave(std::string accountID);
    // What a caller that sets no save aside answers.
    static QCoro::Task<> keepNothing(pryltrade::ServiceSaveReceipt head);
};

} // namespace prylsavecoordinator
