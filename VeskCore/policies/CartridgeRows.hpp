#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace veskcore {

// The rows one policy family knows, keyed by the cartridge's SHA-1: its fixed rows, then rows added
// while the process runs (the test cartridges). Adding is thread-safe; added rows stay.
template <class Row> class CartridgeRows {
public:
    std::optional<Row> find(const RomDigest& romSHA1, std::span<const Row> fixed) const
    {
        for (const Row& row : fixed) {
            if (row.romSHA1 == romSHA1) {
                return row;
            }
        }
        std::scoped_lock lock(mutex_);
        for (const Row& row : added_) {
            if (row.romSHA1 == romSHA1) {
                return row;
            }
        }
        return std::nullopt;
    }

    void add(const Row& row)
    {
        std::scoped_lock lock(mutex_);
        added_.push_back(row);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Row> added_;
};

} // namespace veskcore
