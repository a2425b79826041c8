#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryRecord.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the nuzlocke command pump reports to its outside driver. Plain values: any thread.
namespace prylfeatures {

// What the native rules decided for one native event, for the running game.
struct NuzlockePumpNativeDecision {
    std::optional<bool> captureAllowed;
    bool requestSave = false;
    bool runEnded = false;
};

// What a finished command gives back; each kind fills its own fields and leaves the rest absent.
struct NuzlockePumpResult {
    std::optional<NuzlockeRunState> state;
    std::optional<NuzlockeBinding> binding;
    std::optional<std::vector<std::uint8_t>> seed;
    std::optional<std::int64_t> saveRevision;
    std::optional<std::int64_t> serverSequence;
    std::optional<std::int64_t> reconciledSequence;
    std::optional<bool> terminal;
    std::optional<bool> pendingCleanup;
    std::optional<bool> acquisitionRequired;
    std::optional<NuzlockeRecoveryRecord> recovery;
    std::optional<NuzlockePumpNativeDecision> nativeDecision;
};

// A snapshot of the pump's current job.
struct NuzlockePumpPoll {
    enum class Status { idle, pending, request, result, error };

    std::string profile;
    std::int64_t generation = 0;
    // The job's command id; absent when idle.
    std::optional<std::string> command;
    Status status = Status::idle;
    // The outstanding service request: its id and the body the outside driver is to carry.
    std::optional<std::string> request;
    std::optional<std::vector<std::uint8_t>> body;
    std::optional<NuzlockePumpResult> result;
    std::optional<NuzlockePumpFailure::Case> error;
};

std::string_view rawValue(NuzlockePumpPoll::Status status);

// Keys are the field names; byte strings are base64 text, nested records keep their own forms, enumerations
// their texts. Absent fields are left out; on reading null is absent and unknown keys are ignored, and a
// missing required key, a wrong type, a number outside its field, bad base64 or an unknown text fails the
// whole read with nlohmann's exception.
void to_json(nlohmann::json& json, const NuzlockePumpNativeDecision& decision);
void from_json(const nlohmann::json& json, NuzlockePumpNativeDecision& decision);
void to_json(nlohmann::json& json, const NuzlockePumpResult& result);
void from_json(const nlohmann::json& json, NuzlockePumpResult& result);
void to_json(nlohmann::json& json, NuzlockePumpPoll::Status status);
void from_json(const nlohmann::json& json, NuzlockePumpPoll::Status& status);
void to_json(nlohmann::json& json, const NuzlockePumpPoll& poll);
void from_json(const nlohmann::json& json, NuzlockePumpPoll& poll);

} // namespace prylfeatures
