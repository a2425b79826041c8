#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylfeatures {

// A save rebuilt from a pending checkpoint, fixed with the upload that will carry it to the service.
struct NuzlockeRecoveryCandidate {
    static constexpr std::size_t maximumRequestBytes = 524'288;

    prylcore::NuzlockeNativeRecoveredSave native;
    // SHA-256 of `native.image`.
    std::string digest;
    std::string operation;
    // The upload request exactly as it will be sent.
    std::vector<std::uint8_t> request;

    bool operator==(const NuzlockeRecoveryCandidate&) const = default;
};

// The pending native checkpoint of a run and the rule event that belongs to it. Every field is fixed when
// the record is made except `rulesRecorded` and `candidate`, which later steps set. The recovery store
// checks it; reading checks nothing.
struct NuzlockeRecoveryRecord {
    NuzlockeBinding binding;
    std::string ownerToken;
    prylcore::NuzlockeNativeEvent event;
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    // SHA-256 of `checkpoint.data`.
    std::string checkpointSHA256;
    // The service's save revision the checkpoint builds on.
    std::int64_t saveRevision = 0;
    // The rules-journal sequence the record is tied to.
    std::int64_t rulesSequence = 0;
    std::optional<NuzlockeEvent> rulesEvent;
    bool rulesRecorded = false;
    std::optional<NuzlockeRecoveryCandidate> candidate;

    bool operator==(const NuzlockeRecoveryRecord&) const = default;
};

// Keys are named as the fields; byte strings of the record's own ("request") are base64 text, nested
// values keep their own forms. "rulesEvent" and "candidate" are left out when absent and read as absent
// when null; every other key is required.
void to_json(nlohmann::json& json, const NuzlockeRecoveryCandidate& candidate);
void from_json(const nlohmann::json& json, NuzlockeRecoveryCandidate& candidate);
void to_json(nlohmann::json& json, const NuzlockeRecoveryRecord& record);
void from_json(const nlohmann::json& json, NuzlockeRecoveryRecord& record);

} // namespace prylfeatures
