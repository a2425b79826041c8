#pragma once

#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <nlohmann/json.hpp>

// A "/v3/nuzlocke" reply that keeps every rule of the snapshot's shape: two used areas, one dead Pokémon,
// one caught line and a catchable encounter in progress with its capture pending.
namespace nuzlocketest {

inline const std::string activeID = identifier('e');

inline nlohmann::json activeEncounterJson()
{
    return { { "encounter", activeID }, { "rom", fireRed }, { "area", 9 }, { "species", 16 }, { "line", 16 },
        { "personality", 0x11223344 }, { "ot_id", 0x55667788 }, { "shiny", false }, { "catchable", true } };
}

inline nlohmann::json snapshotJson()
{
    return { { "v", 1 }, { "state", "nuzlocke_state" }, { "rules_version", 1 }, { "seed_version", 1 },
        { "sequence", 5 }, { "reconciled_sequence", 3 }, { "save_revision", 2 }, { "ended", false },
        { "terminal", false }, { "pending_cleanup", false },
        { "areas",
            { { { "rom", fireRed }, { "area_key", "area:7" }, { "encounter", identifier('1') },
                  { "species", 25 }, { "status", "caught" } },
                { { "rom", fireRed }, { "area_key", "static:roamer-1" }, { "encounter", identifier('2') } },
                { { "rom", fireRed }, { "area_key", "area:9" }, { "encounter", activeID },
                    { "status", "active" } } } },
        { "dead",
            { { { "personality", 1 }, { "ot_id", 2 }, { "species", 25 }, { "pending_cleanup", false } } } },
        { "caught_lines", { 25 } }, { "active_encounter", activeEncounterJson() },
        { "pending_capture", intent(encounter(activeID, area(9), 16)) }, { "session", session },
        { "profile", profile }, { "operation", identifier('0') } };
}

} // namespace nuzlocketest
