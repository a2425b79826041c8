#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace prylfeatures {

// One rule event of a nuzlocke run. It checks nothing itself: the run state checks every case it applies
// and the journaled event the encounter cases against its ROM.
struct NuzlockeEvent {
    struct EncounterStart {
        NuzlockeEncounter encounter;
        bool operator==(const EncounterStart&) const = default;
    };
    // An encounter the service authorised: always catchable, and it uses no area.
    struct AuthorizedEncounterStart {
        NuzlockeEncounter encounter;
        std::string authorization;
        bool operator==(const AuthorizedEncounterStart&) const = default;
    };
    // The service permits catching the active encounter.
    struct CapturePermission {
        std::string encounter;
        std::string authorization;
        bool operator==(const CapturePermission&) const = default;
    };
    struct CaptureIntent {
        NuzlockeCaptureIntent intent;
        bool operator==(const CaptureIntent&) const = default;
    };
    struct CaptureFinalized {
        NuzlockeCaptureFinalized finalized;
        bool operator==(const CaptureFinalized&) const = default;
    };
    struct EncounterEnd {
        std::string id;
        NuzlockeOutcome outcome = NuzlockeOutcome::fled;
        bool operator==(const EncounterEnd&) const = default;
    };
    struct Death {
        NuzlockePokemonID pokemon;
        std::int64_t species = 0; // national number
        NuzlockeCause cause = NuzlockeCause::battle;
        bool operator==(const Death&) const = default;
    };
    // The wipe that ends the run.
    struct Wipe {
        NuzlockeCause cause = NuzlockeCause::battle;
        bool operator==(const Wipe&) const = default;
    };

    using Case = std::variant<EncounterStart, AuthorizedEncounterStart, CapturePermission, CaptureIntent,
        CaptureFinalized, EncounterEnd, Death, Wipe>;
    Case value;

    bool operator==(const NuzlockeEvent&) const = default;
};

// The stored form: an object with one member named after the case ("encounterStart", …, "wipe"), whose
// object holds the payload ("_0" for the unlabelled one). Reading ignores keys that are not case names and
// fails with nlohmann's type_error "Invalid number of keys found, expected one." unless exactly one is
// present; it checks no rule.
void to_json(nlohmann::json& json, const NuzlockeEvent& event);
void from_json(const nlohmann::json& json, NuzlockeEvent& event);

} // namespace prylfeatures
