/*
 * Decides whether a build may run nuzlocke mode from its bundle identifier, a simulator flag and
 * its launch arguments. The checks build on each other: `runtimeReady` accepts the armed
 * validation build, the chat validation build, or a base bundle, bare or suffixed.
 * `appRuntimeReady` fixes the flag and the arguments itself, and nothing is stored between calls.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeAvailability.hpp"

#include <algorithm>
#include <array>

namespace quorhost {

namespace {

constexpr std::string_view validationBundle = "com.tellurim.quor.nuzlockevalidation";
constexpr std::string_view validationArgument = "--nuzlocke-validation";
constexpr std::string_view chatValidationBundle = "com.tellurim.quor.chatvalidation";
constexpr std::array<std::string_view, 3> baseBundles { "com.tellurim.quor", "com.tellurim.quor.savetest",
    "com.tellurim.vesk.dev" };
// A signed build appends a dot and its ten-character team suffix to its base identifier.
constexpr std::size_t suffixBytes = 10;

bool suffixedBase(std::string_view bundle, std::string_view base)
{
    // The exact length comes first, which keeps the index of the dot in range. The first base has
    // 17 characters, so only a 28-character bundle can pass as its suffixed form.
    if (bundle.size() != base.size() + 1 + suffixBytes || !bundle.starts_with(base)
        || bundle[base.size()] != '.')
        return false;
    // Only ASCII capitals and digits count, so ten lower-case characters after the dot are
    // refused.
    return std::ranges::all_of(bundle.substr(base.size() + 1),
        [](char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'); });
}

bool armed(const std::vector<std::string>& arguments)
{
    return std::ranges::find(arguments, validationArgument) != arguments.end();
}

} // namespace

bool QuorNuzlockeAvailability::validationApp(const std::optional<std::string>& bundle, bool debugSimulator)
{
    // An empty optional never equals the constant, so a missing bundle gives false.
    return debugSimulator && bundle == validationBundle;
}

bool QuorNuzlockeAvailability::validationReady(
    const std::optional<std::string>& bundle, bool debugSimulator, const std::vector<std::string>& arguments)
{
    return validationApp(bundle, debugSimulator) && armed(arguments);
}

bool QuorNuzlockeAvailability::runtimeReady(
    const std::optional<std::string>& bundle, bool debugSimulator, const std::vector<std::string>& arguments)
{
    if (!bundle)
        return false;
    // The chat validation build needs neither the simulator nor an argument, unlike the nuzlocke
    // validation build.
    if (validationReady(bundle, debugSimulator, arguments) || *bundle == chatValidationBundle)
        return true;
    return std::ranges::any_of(
        baseBundles, [&](std::string_view base) { return *bundle == base || suffixedBase(*bundle, base); });
}

bool QuorNuzlockeAvailability::appRuntimeReady(const std::string& bundleIdentifier)
{
    // The app as built is never a debug build in the simulator, so its launch arguments decide nothing here.
    return runtimeReady(bundleIdentifier.empty() ? std::nullopt : std::optional(bundleIdentifier), false, {});
}

} // namespace quorhost
