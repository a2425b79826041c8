#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryRecord.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

// What the service's last acceptance of a checkpoint named: it answers a repeated acceptance and holds
// later checkpoints to at least its save revision (of its ROM) and rules sequence.
struct NuzlockeRecoveryAccepted {
    std::string rom;
    std::string checkpoint;
    std::int64_t revision = 0;
    std::int64_t rulesSequence = 0;
    std::string digest;
    std::string operation;

    bool operator==(const NuzlockeRecoveryAccepted&) const = default;
};

// The whole content of one character's recovery file. Reading checks nothing; the store does.
struct NuzlockeRecoveryImage {
    std::int64_t schema = 1;
    std::string profile;
    std::optional<NuzlockeRecoveryRecord> current;
    std::optional<NuzlockeRecoveryAccepted> accepted;

    bool operator==(const NuzlockeRecoveryImage&) const = default;
};

// Keys are named as the fields; "current" and "accepted" are left out when absent and read as absent when
// null.
void to_json(nlohmann::json& json, const NuzlockeRecoveryAccepted& accepted);
void from_json(const nlohmann::json& json, NuzlockeRecoveryAccepted& accepted);
void to_json(nlohmann::json& json, const NuzlockeRecoveryImage& image);
void from_json(const nlohmann::json& json, NuzlockeRecoveryImage& image);

} // namespace prylfeatures
