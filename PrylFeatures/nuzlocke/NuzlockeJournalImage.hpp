#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylfeatures {

// What a nuzlocke journal keeps on disk: its binding, what the service acknowledged and the events it has
// not yet acknowledged. Which values it may hold is the journal's to check; reading checks nothing.
struct NuzlockeJournalImage {
    std::int64_t schema = 1;
    NuzlockeBinding binding;
    // The highest sequence the service acknowledged, and the event and operation acknowledged last.
    std::int64_t acknowledged = 0;
    std::optional<std::string> acknowledgedOperation;
    std::optional<NuzlockeJournalEvent> acknowledgedEvent;
    NuzlockeRunState acknowledgedState;
    // The state after the acknowledged and the pending events.
    NuzlockeRunState state;
    // Oldest first.
    std::vector<NuzlockeJournalEvent> pending;

    bool operator==(const NuzlockeJournalImage&) const = default;
};

// Keys are named as the fields; "acknowledgedOperation" and "acknowledgedEvent" are left out when absent and
// read as absent when null.
void to_json(nlohmann::json& json, const NuzlockeJournalImage& image);
void from_json(const nlohmann::json& json, NuzlockeJournalImage& image);

} // namespace prylfeatures
