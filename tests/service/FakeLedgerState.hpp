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
    // By request id: "request" (the request object) and "state" ("open", "accepted",
    // "cancelled" or "expired").
    FakeRecords<std::string, nlohmann::json> requests;
    // By trade id: "from" and "to", each the side's "debt" object, its "stage" and its "accepted" receipt
    // (null until delivered), and "collected".
    FakeRecords<std::string, nlohmann::json> trades;
    // By operation id: the requesting "player", the "digest" of the body that was applied and the "reply"
    // it was answered with; an aborted operation keeps the abort's proof as its reply.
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
