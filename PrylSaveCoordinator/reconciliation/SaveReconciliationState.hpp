#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"

#include <optional>
#include <string>
#include <variant>

namespace prylsavecoordinator {

// What a save reconciliation is doing or holds.
struct SaveReconciliationState {
    // A save session is admitted; online play may use it.
    struct Ready {
        ReconciledSaveSession session;
        bool operator==(const Ready&) const = default;
    };
    // A trade must be recovered first: the ledger's open work, or none when only the local trade journal
    // holds an unfinished reservation.
    struct TradeRecovery {
        std::optional<pryltrade::ServiceLedgerTradeWork> work;
        bool operator==(const TradeRecovery&) const = default;
    };
    // The last operation failed; the message is the one the player sees.
    struct Held {
        std::string message;
        bool operator==(const Held&) const = default;
    };
    // Nothing is admitted.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // Checking the trade journal, the ledger's open work and the device's unsettled saves.
    struct Inspecting {
        bool operator==(const Inspecting&) const = default;
    };
    // Fetching and checking the service's save head and image.
    struct Downloading {
        bool operator==(const Downloading&) const = default;
    };
    // Replacing the battery save with the service's save.
    struct Restoring {
        bool operator==(const Restoring&) const = default;
    };
    // Connecting presence for the game.
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    // Opening the save session with the service.
    struct Beginning {
        bool operator==(const Beginning&) const = default;
    };

    std::variant<Ready, TradeRecovery, Held, Idle, Inspecting, Downloading, Restoring, Connecting, Beginning>
        value = Idle {};

    bool operator==(const SaveReconciliationState&) const = default;
};

} // namespace prylsavecoordinator
