/*
 * Emits the single instantiation that the header's extern template declarations link to.
 */
#include "Platform/JsonTemplates.hpp"

template class nlohmann::basic_json<>;
template class nlohmann::detail::serializer<nlohmann::json>;
