#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prylruntime {

// The proof that a guarded RAM transaction was applied.
struct RAMTransactionReceipt {
    prylcore::Uuid id {};
    std::uint64_t generation = 0;
    std::string romID;
    int changedSpans = 0; // replacements whose bytes differed from the expected ones
    bool operator==(const RAMTransactionReceipt&) const = default;
};

// Applies a guarded RAM transaction all or nothing through a reader and a writer: every byte is checked
// before, verified after, and written back when anything fails.
namespace RAMTransactionExecutor {

using Read = std::function<std::vector<std::uint8_t>(std::uint32_t address, std::size_t byteCount)>;
using Write = std::function<void(std::uint32_t address, const std::vector<std::uint8_t>& bytes)>;

// Returns the number of changed spans. Throws RAMTransactionError (preimageMismatch, unreadablePreimage,
// writeFailedAndRestored, rollbackUnverified).
int apply(const prylcore::GuardedRAMTransaction& transaction, const Read& read, const Write& write);

} // namespace RAMTransactionExecutor

} // namespace prylruntime
