#pragma once

// The trade ledger's refusals, as its refusal header gives them. The trade screen shows a refusal's reason as
// it stands, so each is written as words; the few the app tells apart by name, and words itself, keep their
// names.
namespace fakeservice::ledgerrefusals {

inline constexpr const char* saveSessionRequired
    = "this action needs the save session the game was admitted with";
inline constexpr const char* operationConflict = "this operation id was used for another action";
inline constexpr const char* intentMismatch = "the action differs from the one prepared under its id";
inline constexpr const char* staleSave = "a save changed after this trade read it";
inline constexpr const char* notTradePartners
    = "these two characters share an account, a player or a campaign";
inline constexpr const char* saveReserved = "a save is held by another trade";
inline constexpr const char* preparationUnavailable = "the trade preparation is no longer open";
inline constexpr const char* requestUnavailable = "the trade request is no longer open";
inline constexpr const char* evolutionUnavailable = "this trade's request carries no evolution policy";
inline constexpr const char* tradeDelivered = "the trade was already delivered";
inline constexpr const char* tradeNotDelivered = "the trade has not been delivered yet";
inline constexpr const char* receiptMismatch = "the receipt names another delivery of this trade";
inline constexpr const char* recoveryUnavailable = "nothing of this trade is left to recover";
inline constexpr const char* preparationExists
    = "a trade preparation of this id is open between other players";
inline constexpr const char* receiptUnknown = "the service holds no save of that receipt";
inline constexpr const char* notReady = "the ready save does not follow the save the preparation began from";
inline constexpr const char* saveUnavailable = "the service holds no save of this player";
inline constexpr const char* emptySlot = "that party slot is empty";
inline constexpr const char* tradeUnavailable = "the service holds no such trade of this save";

// Worded by the app.
inline constexpr const char* requestExpired = "request_expired";
inline constexpr const char* cartridgeUnavailable = "cartridge_unavailable";
inline constexpr const char* speciesUnavailable = "species_unavailable";

} // namespace fakeservice::ledgerrefusals
