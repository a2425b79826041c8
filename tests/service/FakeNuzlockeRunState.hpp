#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakeservice {

// A character's nuzlocke rules run as the service keeps it: the requests it applied, oldest first, each a row
// of its own so that a request adds its own alone, and what they made of the run, rebuilt from them as the
// run is read back.
struct FakeNuzlockeRun {
    struct Standing {
        // The open rules session; empty while none is open.
        std::string session;
        prylfeatures::NuzlockeRunState rules;
        // How the encounter that used an area went, as the run's record of the area tells it.
        struct AreaUse {
            std::string encounter;
            // The encounter's national number.
            std::int64_t species = 0;
            // "active" until the encounter ended, then how it ended ("caught", "fled", …).
            std::string status;
        };
        // The encounter that used each area, and the national number of each dead Pokémon.
        std::map<prylfeatures::NuzlockeArea, AreaUse> areaUses;
        std::map<prylfeatures::NuzlockePokemonID, std::int64_t> deadSpecies;
        // What wiped the party out, once it was.
        std::optional<prylfeatures::NuzlockeCause> wipe;
        std::int64_t saveRevision = 0;
        // A save accepted once the run had ended holds its end: the run is final.
        bool endSaved = false;
        std::set<std::string> operations;
        std::size_t events = 0;
    };

    Standing standing;
    std::vector<nlohmann::json> requests;

    // A run is the requests it applied: its standing follows from them.
    bool operator==(const FakeNuzlockeRun& other) const { return requests == other.requests; }
};

} // namespace fakeservice
