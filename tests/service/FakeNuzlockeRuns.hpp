#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>

// The nuzlocke service's rule runs, one per character: each "event" request is applied with the device's
// own run rules, so an event the device's journal would refuse is refused here too. A run is kept as the
// requests it applied and rebuilt from them on restore. Main thread only.
namespace fakeservice {

class FakeNuzlockeRuns {
public:
    // Applies one "event" request of `player`'s run and answers the run's snapshot; an operation the run
    // applied before is answered without applying it again. 409 "nuzlocke_refused" for an event of another
    // session, out of sequence, or against the rules; 400 "bad_request" for a body of the wrong shape.
    nlohmann::json event(const std::string& player, const nlohmann::json& body);
    // How many events the character's run applied.
    std::size_t applied(const std::string& player) const;

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    struct Run {
        std::string session;
        prylfeatures::NuzlockeRunState rules;
        // The encounter that used each area, and the national number of each dead Pokémon.
        std::map<prylfeatures::NuzlockeArea, std::string> areaEncounters;
        std::map<prylfeatures::NuzlockePokemonID, std::int64_t> deadSpecies;
        std::int64_t saveRevision = 0;
        std::set<std::string> operations;
        nlohmann::json requests = nlohmann::json::array();
    };

    static void apply(Run& run, const std::string& player, const nlohmann::json& body);
    static nlohmann::json snapshot(const Run& run);

    std::map<std::string, Run> runs_;
};

} // namespace fakeservice
