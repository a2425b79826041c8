#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorhost {

// The rules of account and character names, as the forms show them and the service's refusal says them.
inline constexpr const char* accountNameRules
    = "Use 3–24 letters, numbers, underscores, dots or hyphens. Start with a letter, number or underscore.";

// Why the client would refuse this name (the first rule it breaks, then the rules), or nothing when it
// is a name the service may give back. Pure; any thread.
std::optional<std::string> accountNameProblem(std::string_view name);

} // namespace quorhost
