#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorhost {

// Which packaged builds of the app may offer nuzlocke mode, told by the build's bundle identifier, whether
// it is a debug build in the simulator (the app as built always says no) and its launch arguments.
struct QuorNuzlockeAvailability {
    // The path prefix of the nuzlocke validation server.
    static constexpr std::string_view validationPrefix = "/nuzlocke-validation";

    // The nuzlocke validation build.
    static bool validationApp(const std::optional<std::string>& bundle, bool debugSimulator);
    // The validation build, armed by its launch argument.
    static bool validationReady(const std::optional<std::string>& bundle, bool debugSimulator,
        const std::vector<std::string>& arguments);
    // Whether this build may run nuzlocke mode at all.
    static bool runtimeReady(const std::optional<std::string>& bundle, bool debugSimulator,
        const std::vector<std::string>& arguments);
    // The app as built, told by its bundle identifier (empty: none).
    static bool appRuntimeReady(const std::string& bundleIdentifier);
};

} // namespace quorhost
