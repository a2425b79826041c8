#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string_view>

namespace prylregionalpolicy {

// The service's receipt of a save as a manifest carries it: the save it names and how that revision came
// about.
struct RegionalReceipt {
    static constexpr std::array<std::string_view, 13> keys { "account", "player", "rom", "campaign",
        "lineage", "revision", "digest", "counter", "transaction", "purpose", "trade", "base_revision",
        "base_digest" };

    // Checks that the receipt's history fits a save of `revision`: an enrollment is revision 1 from nothing,
    // every other purpose follows the revision before it, and only a trade delivery names a trade. Throws
    // RegionalManifestError::invalidManifest.
    static void checkHistory(const nlohmann::json& receipt, std::int64_t revision);
};

} // namespace prylregionalpolicy
