#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace pryltrade {

// The one strict reader of ledger bodies: objects, arrays, texts, non-negative 64-bit integers and null,
// bounded in size, depth, members, elements and object count. Every refusal is
// ServiceLedgerTradeError::invalidResponse, without detail.
struct ServiceLedgerTradeJSON {
    static constexpr int maximumDepth = 9;
    static constexpr std::size_t maximumElements = 16;
    static constexpr std::size_t maximumMembers = 24;
    static constexpr std::int64_t maximumObjects = 96;

    // The top-level object of `bytes`, which may hold at most `limit` bytes.
    static nlohmann::json object(std::span<const std::uint8_t> bytes, std::int64_t limit);
};

// The strict reader of persisted save intents, receipts and proofs and of the save service's operation
// replies: the ledger reader without arrays and with at most 32 objects in a document.
struct SaveIntentJSON {
    static constexpr std::int64_t maximumObjects = 32;

    static nlohmann::json object(std::span<const std::uint8_t> bytes, std::int64_t limit);
};

namespace ServiceLedgerTradeCodec {

// The largest ledger body, sent or received.
inline constexpr std::int64_t maximumBytes = 180224;

// The canonical bytes of a tree: no whitespace, keys in byte order at every level, "/" unescaped.
std::vector<std::uint8_t> json(const nlohmann::json& value);

} // namespace ServiceLedgerTradeCodec

} // namespace pryltrade
