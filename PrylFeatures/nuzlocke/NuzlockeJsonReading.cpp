/*
 * Looks up members of a JSON object for the record readers, with `at` for required and `optional`
 * for absent or null ones.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

#include "PrylCore/Base64.hpp"

namespace prylfeatures::nuzlockejson {

// Only a reference is kept, so the JSON object must outlive this reader.
Fields::Fields(const nlohmann::json& object)
    : m_object(object)
{
    if (!object.is_object())
        throw nlohmann::json::type_error::create(
            302, "type must be object, but is " + std::string(object.type_name()), &object);
}

const nlohmann::json& Fields::at(const char* key) const
{
    // For a missing key the second lookup throws out_of_range. For a null member it returns the
    // null itself, and the caller's typed read then fails with a type_error.
    const nlohmann::json* value = optional(key);
    return value ? *value : m_object.at(key);
}

const nlohmann::json* Fields::optional(const char* key) const
{
    const auto found = m_object.find(key);
    return found == m_object.end() || found->is_null() ? nullptr : &*found;
}

std::vector<std::uint8_t> Fields::base64(const char* key) const
{
    const nlohmann::json& value = at(key);
    std::optional<std::vector<std::uint8_t>> decoded = prylcore::base64Decoded(value.get<std::string>());
    if (!decoded)
        throw nlohmann::json::type_error::create(
            302, std::string("\"") + key + "\" is not standard base64", &value);
    return std::move(*decoded);
}

} // namespace prylfeatures::nuzlockejson
