#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

// What the rules session file holds (NuzlockeSessionCoordinator::Phase, ::Control, ::ColdEncounterReplay,
// ::Metadata), declared outside the coordinator so that the file's readers need not see it. Reading checks
// only JSON types; the coordinator's `validate` checks the rules. Plain values: any thread.
namespace prylfeatures {

// The session's phase with the service, stored as its name.
enum class NuzlockeSessionPhase { closed, opening, open, closing };

// An "open_session" or "close_session" request as sent and as stored.
struct NuzlockeSessionControl {
    std::int64_t v = 1;
    std::string action;
    std::string operation;
    std::int64_t expectedSequence = 0;
    std::int64_t saveRevision = 0;
    // The session to close; absent in an open request.
    std::optional<std::string> session;
    // The session an open request asks to resume.
    std::optional<std::string> resumeSession;

    bool operator==(const NuzlockeSessionControl&) const = default;
};

// The range of a cold replacement encounter replay in progress.
struct NuzlockeColdEncounterReplay {
    std::string rom;
    std::string session;
    std::int64_t saveRevision = 0;
    std::int64_t fromSequence = 0;
    std::int64_t throughSequence = 0;

    bool operator==(const NuzlockeColdEncounterReplay&) const = default;
};

struct NuzlockeSessionMetadata {
    std::int64_t schema = 1;
    std::string profile;
    NuzlockeSessionPhase phase = NuzlockeSessionPhase::closed;
    std::optional<NuzlockeColdEncounterReplay> coldEncounterReplay;
    // The binding of the current or last session.
    std::optional<NuzlockeBinding> binding;
    // The stored request of the phases `opening` and `closing`.
    std::optional<NuzlockeSessionControl> control;
    // The journal's run state when the close request was stored.
    std::optional<NuzlockeRunState> closingState;
    // A journal was opened for the binding, so its file must exist.
    bool journalExpected = false;

    bool operator==(const NuzlockeSessionMetadata&) const = default;
};

// Control keys are snake_case as the service reads them; the replay's and the metadata's are named as the
// fields. Absent optionals are left out and read as absent when null; an unknown phase name is a type_error.
void to_json(nlohmann::json& json, const NuzlockeSessionControl& control);
void from_json(const nlohmann::json& json, NuzlockeSessionControl& control);
void to_json(nlohmann::json& json, const NuzlockeColdEncounterReplay& replay);
void from_json(const nlohmann::json& json, NuzlockeColdEncounterReplay& replay);
void to_json(nlohmann::json& json, const NuzlockeSessionMetadata& metadata);
void from_json(const nlohmann::json& json, NuzlockeSessionMetadata& metadata);

} // namespace prylfeatures
