#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// The records of a run snapshot (NuzlockeServerSnapshot::Area, ::Dead, ::Active), declared outside it so that
// they are complete where the snapshot holds them.

// An area the run used, named by its key: "static:" and a static identifier, or "area:" and the area
// number in canonical decimal.
struct NuzlockeServerSnapshotArea {
    std::string rom;
    std::string areaKey;
    std::string encounter;
    std::optional<std::int64_t> species;
    std::optional<std::string> status;

    // The area the key names (`invalidEvent` for a malformed key or an unknown cartridge).
    NuzlockeArea area() const;
    bool operator==(const NuzlockeServerSnapshotArea&) const = default;
};
struct NuzlockeServerSnapshotDead {
    std::uint32_t personality = 0;
    std::uint32_t otID = 0;
    std::int64_t species = 0; // national number
    bool pendingCleanup = false;

    NuzlockePokemonID identity() const;
    bool operator==(const NuzlockeServerSnapshotDead&) const = default;
};
// The encounter in progress.
struct NuzlockeServerSnapshotActive {
    std::string encounter;
    std::string rom;
    std::int64_t area = 0;
    std::int64_t species = 0;
    std::int64_t line = 0;
    std::optional<std::string> staticID;
    std::uint32_t personality = 0;
    std::uint32_t otID = 0;
    bool shiny = false;
    bool catchable = false;

    // The encounter as the run state holds it (`invalidEvent` when it breaks the encounter rules).
    NuzlockeEncounter nuzlockeEncounter() const;
    bool operator==(const NuzlockeServerSnapshotActive&) const = default;
};

// The service's authoritative state of a nuzlocke run, as a "/v3/nuzlocke" reply carries it at its top
// level. `parse` reads and checks a reply body; `validate()` checks every bound and cross-rule of the
// shape. Both throw NuzlockeError `invalidEvent`, and parse passes nlohmann's exceptions on for a body that
// is not JSON or has a member of the wrong type. Plain value: any thread.
struct NuzlockeServerSnapshot {
    using Area = NuzlockeServerSnapshotArea;
    using Dead = NuzlockeServerSnapshotDead;
    using Active = NuzlockeServerSnapshotActive;

    std::int64_t v = 0;
    std::string state;
    std::int64_t rulesVersion = 0;
    std::int64_t seedVersion = 0;
    // The sequence of the last event the service applied.
    std::int64_t sequence = 0;
    std::int64_t reconciledSequence = 0;
    std::int64_t saveRevision = 0;
    bool ended = false;
    bool terminal = false;
    bool pendingCleanup = false;
    std::vector<Area> areas;
    std::vector<Dead> dead;
    std::vector<std::int64_t> caughtLines;
    std::optional<Active> activeEncounter;
    std::optional<NuzlockeCaptureIntent> pendingCapture;
    std::optional<std::string> session;

    static NuzlockeServerSnapshot parse(std::span<const std::uint8_t> body);
    void validate() const;

    bool operator==(const NuzlockeServerSnapshot&) const = default;
};

// Members are snake_case as the service writes them; members that are not the snapshot's are ignored.
void from_json(const nlohmann::json& json, NuzlockeServerSnapshot::Area& area);
void from_json(const nlohmann::json& json, NuzlockeServerSnapshot::Dead& dead);
void from_json(const nlohmann::json& json, NuzlockeServerSnapshot::Active& active);
void from_json(const nlohmann::json& json, NuzlockeServerSnapshot& snapshot);

} // namespace prylfeatures
