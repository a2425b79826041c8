#pragma once

#include "tests/service/FakeRecords.hpp"

#include <nlohmann/json.hpp>

#include <string>

// What the service fake's trade ledger holds. Each record is kept as the JSON the ledger itself reads and
// writes, so the store keeps it as text and a restarted service reads back exactly what it wrote.
namespace fakeservice {

struct FakeLedgerState {
    // By player: "receipts" (oldest first, the last is the current save), "party" (six records as
    // base64, or null for an empty slot), "session" (the open save session, or null), "images" (by digest,
    // the base64 image of each save the service holds: the newest, and those a trade's recovery can still
    // ask for, FakeKeptImages) and, once the save custody ended a session of it,
    // "ended_session". The save custody answers for these saves too (FakeSaveCampaign).
    FakeRecords<std::string, nlohmann::json> saves;
    // By preparation id: the preparation object.
    FakeRecords<std::string, nlohmann::json> preparations;
    // By request id: "request" (the request object), "state" ("open", "accepted", "cancelled" or
    // "expired") and the "operations" applied to it (its reserve and cancels).
    FakeRecords<std::string, nlohmann::json> requests;
    // By trade id: "from" and "to", each the side's "debt" object, its "stage" and its "accepted" receipt
    // (null until delivered), and "collected"; and the "operations" applied to it (its accept, delivers
    // and collects). Each applied operation is kept by its id as its "kind", the requesting "player" and
    // the "digest" of the body that was applied: its answer is made again from the record it changed.
    FakeRecords<std::string, nlohmann::json> trades;
    // By operation id, the aborts, under the aborted mutation's id and under the abort's own: the
    // requesting "player", the "digest" of the body, the proof as the "reply" and the "revision" the
    // player's save was at as it was made (null when the ledger held none). An earlier build kept every
    // applied operation here too, with the reply it was answered with.
    FakeRecords<std::string, nlohmann::json> operations;
    // By exchange id: the social exchange's plan ("from", "to", "left", "right", "plan_digest"), its
    // "operation", "state", the "records" it moves, and by player the "delivered" receipt and "collected".
    FakeRecords<std::string, nlohmann::json> exchanges;
    // By request id: the direct trade's "from", "to", offered "mon", "want", game ("rom", "lineage"),
    // "state" ("open", "declined", "cancelled", "committed"), "gave" and "trade" once committed, and the
    // players that "collected" it.
    FakeRecords<std::string, nlohmann::json> directTrades;

    bool operator==(const FakeLedgerState&) const = default;
};

} // namespace fakeservice
