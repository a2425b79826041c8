/*
 * Converts the recovery file's image and its summary of the last acceptance to and from JSON,
 * leaving the nested record to its own converters.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryImage.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

namespace prylfeatures {

void to_json(nlohmann::json& out, const NuzlockeRecoveryAccepted& accepted)
{
    out = { { "rom", accepted.rom }, { "checkpoint", accepted.checkpoint }, { "revision", accepted.revision },
        { "rulesSequence", accepted.rulesSequence }, { "digest", accepted.digest },
        { "operation", accepted.operation } };
}

void from_json(const nlohmann::json& in, NuzlockeRecoveryAccepted& accepted)
{
    const nuzlockejson::Fields fields(in);
    // The braces follow the declaration order; revision and rulesSequence share a type, so a swap
    // would compile unnoticed.
    accepted = { fields.text("rom"), fields.text("checkpoint"), fields.integer<std::int64_t>("revision"),
        fields.integer<std::int64_t>("rulesSequence"), fields.text("digest"), fields.text("operation") };
}

void to_json(nlohmann::json& out, const NuzlockeRecoveryImage& image)
{
    out = { { "schema", image.schema }, { "profile", image.profile } };
    // A fresh image has neither optional part and is written with schema and profile alone.
    nuzlockejson::putIfPresent(out, "current", image.current);
    nuzlockejson::putIfPresent(out, "accepted", image.accepted);
}

void from_json(const nlohmann::json& in, NuzlockeRecoveryImage& image)
{
    const nuzlockejson::Fields fields(in);
    // Any schema number is read as it stands; the store compares it with 1 when it opens the file.
    image = { fields.integer<std::int64_t>("schema"), fields.text("profile"),
        fields.optionalGet<NuzlockeRecoveryRecord>("current"),
        fields.optionalGet<NuzlockeRecoveryAccepted>("accepted") };
}

} // namespace prylfeatures
