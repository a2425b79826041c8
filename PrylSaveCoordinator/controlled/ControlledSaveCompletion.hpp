#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <optional>

namespace prylsavecoordinator {

// A battery save the host stored for a held game: what was committed, what the store holds afterwards,
// and the host's id of the commit.
struct ControlledBatteryCommit {
    prylruntime::CompletedBatterySave completed;
    prylruntime::LoadedBatterySave stored;
    prylcore::Uuid commitID {};
};

// An in-game save of the held game proven to hold `party` and committed to the battery store.
struct ControlledSaveCompletion {
    pryltrade::TradeDeliveryIdentity identity;
    prylruntime::CompletedGameSave proof;
    ControlledBatteryCommit battery;
    pryltrade::TradePartyImage party;
    std::optional<pryltrade::TradeDeliveryPlan> plan;
    std::optional<prylruntime::RAMTransactionReceipt> ramReceipt;
};

} // namespace prylsavecoordinator
