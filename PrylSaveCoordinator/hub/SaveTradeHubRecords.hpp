#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylsavecoordinator {

// A committed trade that trade recovery finished in the running game: the other player, the Pokémon
// given and received as the game names them (none for a name that does not decode), and whether the game
// went back to the trade's save for it, setting aside what was played since; its journal reservation, which
// tells the hub that it was told; and the name the other player was known by as the trade was kept (empty
// when none was known).
struct RecoveredTradeDelivery {
    std::string peerPlayerID;
    std::optional<std::string> given;
    std::optional<std::string> received;
    bool restoredTradeSave = false;
    std::string reservationID;
    std::string peerName;

    bool operator==(const RecoveredTradeDelivery&) const = default;
};

// A social exchange or gift of the player's that this device settled without the exchange menu showing it
// complete: the other player (their id, and their name as the service gave it), what the player gave and
// received as the exchange screen lists them (empty for nothing), and whether the game went back to the
// exchange's save for it, setting aside what was played since; and the exchange's id, which tells the hub
// that it was told. `acceptNotMade`: the player accepted it, the service never took the acceptance, and it
// ended with nothing moved; given and received are what it would have moved.
struct FinishedExchange {
    std::string peerPlayerID;
    std::optional<std::string> peerName;
    std::vector<std::string> given;
    std::vector<std::string> received;
    bool restoredExchangeSave = false;
    std::string exchangeID;
    bool acceptNotMade = false;

    bool operator==(const FinishedExchange&) const = default;
};

// The admitted session kept across a pause of the app, with the digest of the battery save stored then.
struct PausedGame {
    ReconciledSaveSession session;
    std::string storageDigest;

    bool operator==(const PausedGame&) const = default;
};

// Why the live game refused a trade preparation with a peer, for a hub revision and session.
struct NativePreparationRefusal {
    std::uint64_t revision = 0;
    ReconciledSaveSession session;
    std::string peer;
    prylfeatures::GameTradePreparationBlock reason;

    bool operator==(const NativePreparationRefusal&) const = default;
};

// One running game-start preparation, the hub revision it was started for and the run that every caller
// of the preparation waits for.
struct Preparation {
    QUuid id;
    std::uint64_t revision = 0;
    std::shared_ptr<QCoro::Task<bool>> task;

    bool operator==(const Preparation&) const = default;
};

// A cancelled trade request still to be settled against the save of the admitted session it belongs to.
struct CancelledTradeSettlement {
    QUuid id;
    std::uint64_t revision = 0;
    ReconciledSaveSession admission;
    std::optional<QUuid> presentationID;

    bool operator==(const CancelledTradeSettlement&) const = default;
};

// The still running save watch of a retired admitted session, kept until what it saw is settled.
struct DrainingSaveObservation {
    ReconciledSaveSession admission;
    std::shared_ptr<prylruntime::GameSaveObservation> observation;
    std::shared_ptr<prylruntime::RAMMutationPermit> permit;

    bool operator==(const DrainingSaveObservation&) const = default;
};

// The last completed in-game save of a retired admitted session that the service never acknowledged.
struct RetiredCompletion {
    ReconciledSaveSession admission;
    prylruntime::CompletedGameSave completion;
};

struct TradePreparationHostBlockCases {
    enum class Case { hostUnavailable, ownerChanged, unsupportedGame, flashBusy };
    // The case's raw value: its name.
    static const char* text(Case block) noexcept;
    // The case whose raw value is exactly `rawValue`, or none.
    static std::optional<Case> fromRawValue(std::string_view rawValue) noexcept;
};
// Why the host game cannot prepare a trade now.
using TradePreparationHostBlock = prylcore::CaseError<TradePreparationHostBlockCases>;

} // namespace prylsavecoordinator
