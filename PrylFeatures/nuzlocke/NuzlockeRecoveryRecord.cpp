/*
 * Converts the pending checkpoint record and its sealed candidate to and from JSON, handing the
 * native values, the binding and the rule event to their own converters. Digests are read as plain
 * text and not recomputed here; the store does that when it validates the record.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryRecord.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylCore/NuzlockeNativeJson.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

namespace prylfeatures {

void to_json(nlohmann::json& out, const NuzlockeRecoveryCandidate& candidate)
{
    // The request is kept as raw bytes rather than nested JSON, because a repeated seal is
    // compared with it byte for byte.
    out = { { "native", candidate.native }, { "digest", candidate.digest },
        { "operation", candidate.operation }, { "request", prylcore::base64Encoded(candidate.request) } };
}

void from_json(const nlohmann::json& in, NuzlockeRecoveryCandidate& candidate)
{
    const nuzlockejson::Fields fields(in);
    candidate = { fields.get<prylcore::NuzlockeNativeRecoveredSave>("native"), fields.text("digest"),
        fields.text("operation"), fields.base64("request") };
}

void to_json(nlohmann::json& out, const NuzlockeRecoveryRecord& record)
{
    out = { { "binding", record.binding }, { "ownerToken", record.ownerToken }, { "event", record.event },
        { "checkpoint", record.checkpoint }, { "checkpointSHA256", record.checkpointSHA256 },
        { "saveRevision", record.saveRevision }, { "rulesSequence", record.rulesSequence },
        { "rulesRecorded", record.rulesRecorded } };
    nuzlockejson::putIfPresent(out, "rulesEvent", record.rulesEvent);
    nuzlockejson::putIfPresent(out, "candidate", record.candidate);
}

void from_json(const nlohmann::json& in, NuzlockeRecoveryRecord& record)
{
    const nuzlockejson::Fields fields(in);
    // Keys are found by name, so the order in which the writer adds them is free, but this list
    // must follow the struct: rulesEvent comes before rulesRecorded, although the writer adds it
    // later.
    record = { fields.get<NuzlockeBinding>("binding"), fields.text("ownerToken"),
        fields.get<prylcore::NuzlockeNativeEvent>("event"),
        fields.get<prylcore::NuzlockeNativeCheckpoint>("checkpoint"), fields.text("checkpointSHA256"),
        fields.integer<std::int64_t>("saveRevision"), fields.integer<std::int64_t>("rulesSequence"),
        fields.optionalGet<NuzlockeEvent>("rulesEvent"), fields.flag("rulesRecorded"),
        fields.optionalGet<NuzlockeRecoveryCandidate>("candidate") };
}

} // namespace prylfeatures
