#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace prylfeatures {

struct NuzlockeBinding;

// A rule event as the journal keeps it and the service receives it: with its sequence, its operation
// identifier, the ROM of its game and the save revision it belongs to. `make` checks the fields and the
// encounter cases against the ROM (NuzlockeError `invalidEvent`); the run state checks the rest.
struct NuzlockeJournalEvent {
    std::string operation;
    std::int64_t sequence = 0;
    std::string rom;
    std::int64_t saveRevision = 0;
    NuzlockeEvent event;

    static NuzlockeJournalEvent make(std::string operation, std::int64_t sequence, std::string rom,
        std::int64_t saveRevision, NuzlockeEvent event);

    // The event as the service's "event" member: snake_case, bytes in base64, without what the body already
    // says (the encounter's ROM, the Shedinja flag).
    nlohmann::json wireEvent() const;
    // The exact "/v3/nuzlocke" request body: keys sorted, no whitespace, "/" escaped. `invalidBinding` for a
    // malformed binding; nlohmann's type_error for text that is not UTF-8.
    std::vector<std::uint8_t> request(const NuzlockeBinding& binding) const;

    bool operator==(const NuzlockeJournalEvent&) const = default;
};

// The stored form: "operation", "sequence", "rom", "saveRevision" and "event" (its stored form), all
// required. Reading checks nothing; the journal makes the event again from what it read.
void to_json(nlohmann::json& json, const NuzlockeJournalEvent& event);
void from_json(const nlohmann::json& json, NuzlockeJournalEvent& event);

} // namespace prylfeatures
