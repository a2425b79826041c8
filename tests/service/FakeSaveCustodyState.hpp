#pragma once

#include "tests/service/FakeRecords.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fakeservice {

// A campaign's saves as the save custody keeps them itself: each revision's receipt, and the image of the
// newest (earlier revisions keep their receipts alone).
struct FakeCartridge {
    struct Revision {
        nlohmann::json receipt;
        QByteArray image;

        bool operator==(const Revision&) const = default;
    };

    std::string account;
    std::string campaign;
    std::string lineage;
    std::vector<Revision> revisions;
    std::optional<std::string> session;
    std::optional<std::string> endedSession;

    bool operator==(const FakeCartridge&) const = default;
};

// What an operation id of the save custody did: the cartridge it changed, the digest of what it carried,
// the receipt.
struct FakeCustodyOperation {
    std::string cartridge;
    std::string contentDigest;
    nlohmann::json receipt;

    bool operator==(const FakeCustodyOperation&) const = default;
};

// An abort of the save custody: the operation it aborted, its proof, and the revision its campaign was at as
// it was made (none for one an earlier build kept, until a start dates it).
struct FakeCustodyAbort {
    std::string target;
    nlohmann::json proof;
    std::optional<std::int64_t> revision = std::nullopt;

    // As the store keeps it; one an earlier build kept names no revision.
    nlohmann::json toJson() const
    {
        return { { "target", target }, { "proof", proof },
            { "revision", revision ? nlohmann::json(*revision) : nlohmann::json() } };
    }
    static FakeCustodyAbort fromJson(const nlohmann::json& kept)
    {
        const nlohmann::json dated = kept.value("revision", nlohmann::json());
        return { kept.at("target"), kept.at("proof"),
            dated.is_null() ? std::nullopt : std::optional(dated.get<std::int64_t>()) };
    }

    bool operator==(const FakeCustodyAbort&) const = default;
};

// What the save custody holds in its own keeping.
struct FakeSaveCustodyState {
    // By player and ROM.
    FakeRecords<std::string, FakeCartridge> cartridges;
    FakeRecords<std::string, FakeCustodyOperation> operations;
    // By the abort's own operation id.
    FakeRecords<std::string, FakeCustodyAbort> aborts;

    bool operator==(const FakeSaveCustodyState&) const = default;
};

} // namespace fakeservice
