/*
 * Converts the journal image to and from its stored JSON, leaving every judgement of the values to
 * the caller.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJournalImage.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

namespace prylfeatures {

void to_json(nlohmann::json& out, const NuzlockeJournalImage& image)
{
    out = { { "schema", image.schema }, { "binding", image.binding }, { "acknowledged", image.acknowledged },
        { "acknowledgedState", image.acknowledgedState }, { "state", image.state },
        { "pending", image.pending } };
    nuzlockejson::putIfPresent(out, "acknowledgedOperation", image.acknowledgedOperation);
    nuzlockejson::putIfPresent(out, "acknowledgedEvent", image.acknowledgedEvent);
}

void from_json(const nlohmann::json& in, NuzlockeJournalImage& image)
{
    const nuzlockejson::Fields fields(in);
    // The whole image is built before it is assigned, so a missing or mistyped member throws and
    // leaves the target as it was. The order follows the struct: the two run states share a type,
    // so swapping them would compile.
    image = { fields.integer<std::int64_t>("schema"), fields.get<NuzlockeBinding>("binding"),
        fields.integer<std::int64_t>("acknowledged"),
        fields.optionalGet<std::string>("acknowledgedOperation"),
        fields.optionalGet<NuzlockeJournalEvent>("acknowledgedEvent"),
        fields.get<NuzlockeRunState>("acknowledgedState"), fields.get<NuzlockeRunState>("state"),
        fields.get<std::vector<NuzlockeJournalEvent>>("pending") };
}

} // namespace prylfeatures
