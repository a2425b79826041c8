#pragma once

#include "PrylTradeStorage/ordinary/OrdinarySaveOwner.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

using OrdinarySaveBytes = std::vector<std::uint8_t>;

// The state of an owner's journal a caller last saw: the owner, the newest record's revision and digest.
struct OrdinarySaveToken {
    std::string ownerKey;
    std::uint64_t revision = 0;
    std::string digest;

    bool operator==(const OrdinarySaveToken&) const = default;
};

// One journaled step of an ordinary upload. The byte payloads are the save service's persisted forms: the
// intent (prepared), its accepted receipt (accepted) and the proof that it was aborted (aborted);
// abortPrepared carries the abort request's operation id.
struct OrdinarySaveEvent {
    enum class Case { prepared, accepted, abortPrepared, aborted };

    Case eventCase = Case::prepared;
    OrdinarySaveBytes data;
    std::string operationID;

    static OrdinarySaveEvent prepared(OrdinarySaveBytes intent)
    {
        return { Case::prepared, std::move(intent), {} };
    }
    static OrdinarySaveEvent accepted(OrdinarySaveBytes receipt)
    {
        return { Case::accepted, std::move(receipt), {} };
    }
    static OrdinarySaveEvent abortPrepared(std::string operationID)
    {
        return { Case::abortPrepared, {}, std::move(operationID) };
    }
    static OrdinarySaveEvent aborted(OrdinarySaveBytes proof)
    {
        return { Case::aborted, std::move(proof), {} };
    }

    bool operator==(const OrdinarySaveEvent&) const = default;
};

// Which upload an abort request aborts.
struct OrdinarySaveAbortReference {
    std::string operation;
    std::string target;

    bool operator==(const OrdinarySaveAbortReference&) const = default;
};

// How one upload was settled: its accepted receipt or the proof that it was aborted, persisted.
struct OrdinarySaveCompletion {
    enum class Case { accepted, aborted };

    Case completionCase = Case::accepted;
    OrdinarySaveBytes data;

    bool operator==(const OrdinarySaveCompletion&) const = default;
};

// One record of an owner's journal, chained to the record before it by that record's digest.
struct OrdinarySaveRecord {
    static constexpr std::string_view magic = "QUORSAV1";

    std::int64_t schema = 1;
    OrdinarySaveOwner scope;
    std::uint64_t revision = 0;
    std::optional<std::string> previousDigest;
    OrdinarySaveEvent event;

    struct Encoded {
        OrdinarySaveBytes file;
        OrdinarySaveBytes payload;
    };
    // The record file: magic, the payload's SHA-256 as hexadecimal text, the canonical JSON payload.
    Encoded encoded() const;

    struct Decoded;
    // Accepts 73 to 327,680 bytes whose digest matches and whose payload is the canonical JSON of a
    // record; every failure is corruptJournal. Checks nothing about schema, owner or chain.
    static Decoded decode(std::span<const std::uint8_t> file);

    bool operator==(const OrdinarySaveRecord&) const = default;
};

struct OrdinarySaveRecord::Decoded {
    OrdinarySaveRecord record;
    std::string digest;
};

// The JSON shapes; the readers check member types and the one case key, and throw the JSON library's
// errors (an event or completion with no case key or several: "Invalid number of keys found, expected
// one.").
nlohmann::json toJson(const OrdinarySaveEvent& event);
OrdinarySaveEvent ordinarySaveEventFromJson(const nlohmann::json& object);
nlohmann::json toJson(const OrdinarySaveRecord& record);
OrdinarySaveRecord ordinarySaveRecordFromJson(const nlohmann::json& object);
nlohmann::json toJson(const OrdinarySaveAbortReference& reference);
OrdinarySaveAbortReference ordinarySaveAbortReferenceFromJson(const nlohmann::json& object);
nlohmann::json toJson(const OrdinarySaveCompletion& completion);
OrdinarySaveCompletion ordinarySaveCompletionFromJson(const nlohmann::json& object);

} // namespace pryltradestorage
