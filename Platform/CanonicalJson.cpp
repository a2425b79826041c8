#include "Platform/CanonicalJson.hpp"

namespace platform {

std::string canonicalJson(const nlohmann::json& value)
{
    // nlohmann::json keeps objects in a std::map, so keys already come out sorted; it never escapes '/'.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace platform
