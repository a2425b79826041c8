#pragma once

#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <string_view>

// The result rules of ferry replies; each throws on the first rule that fails.
namespace prylferry::FerryResponseRules {

void validate(const FerryValue& result, const FerryRequest& request);
void cancellation(const FerryValue& record);
void initializationResult(const FerryValue& record);
void receipt(
    const FerryValue* receipt, std::string_view profile, std::string_view rom, std::string_view purpose);

} // namespace prylferry::FerryResponseRules
