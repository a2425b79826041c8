#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <set>

namespace prylfeatures {

struct NuzlockeServerSnapshot;

// The device's model of one nuzlocke run and its rule engine. `apply` takes one rule event at the next
// sequence and either changes the state or throws NuzlockeError, leaving every field as it was. A plain
// value owned by one serial owner at a time; copies may be read anywhere.
struct NuzlockeRunState {
    // The sequence of the last event applied; the next event carries this plus one.
    std::int64_t sequence = 0;
    // Areas whose one encounter is used or reserved.
    std::set<NuzlockeArea> usedAreas;
    std::set<std::int64_t> caughtLines;
    std::set<NuzlockePokemonID> dead;
    std::optional<NuzlockeEncounter> active;
    // The capture of the active encounter that waits to be finalized.
    std::optional<NuzlockeCaptureIntent> pendingCapture;
    bool activeCatchable = false;
    // The area the active encounter added to `usedAreas` when it began.
    std::optional<NuzlockeArea> activeReservation;
    bool ended = false;

    // The state the service's snapshot describes (NuzlockeError when the snapshot breaks its rules).
    static NuzlockeRunState fromServer(const NuzlockeServerSnapshot& server);

    void apply(const NuzlockeEvent& event, std::int64_t sequence);
    // Adds caught lines the service accepted; `invalidEvent` for a line outside 1 to 493.
    void mergeAcceptedCaughtLines(const std::set<std::int64_t>& lines);
    // Whether the Pokémon may still be used: never once the run has ended.
    bool mayUse(const NuzlockePokemonID& pokemon) const;

    bool operator==(const NuzlockeRunState&) const = default;

private:
    void apply(const NuzlockeEvent::EncounterStart& start);
    void apply(const NuzlockeEvent::AuthorizedEncounterStart& start);
    void apply(const NuzlockeEvent::CapturePermission& permission);
    void apply(const NuzlockeEvent::CaptureIntent& capture);
    void apply(const NuzlockeEvent::CaptureFinalized& capture);
    void apply(const NuzlockeEvent::EncounterEnd& end);
    void apply(const NuzlockeEvent::Death& death);
    void apply(const NuzlockeEvent::Wipe& wipe);
    // Ends the active encounter; a reserved area stays used.
    void clearEncounter();
};

// Members are named as the fields; sets are arrays in no particular order; "active", "pendingCapture" and
// "activeReservation" are left out when absent. Reading checks no rule.
void to_json(nlohmann::json& json, const NuzlockeRunState& state);
void from_json(const nlohmann::json& json, NuzlockeRunState& state);

} // namespace prylfeatures
