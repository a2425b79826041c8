#pragma once

// The JSON document and its serializer are compiled once, optimised, in the platform library
// (JsonTemplates.cpp), and every file that uses them calls that copy: code built unoptimised, as the
// sanitizer build's tests are, neither compiles them again nor lends the executable its slow copy at link
// time. The build precompiles this header for every target that links the platform library.

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
extern template class nlohmann::detail::serializer<nlohmann::json>;
