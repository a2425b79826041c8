#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/WorldCaptureIdentity.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace prylfeatures {

// Which world features a cartridge offers, derived from its game profile alone. Without the frame hook
// nothing is offered.
struct WorldCapabilities {
    bool presenceReader = false;
    bool overlay = false;
    bool session = false;
    bool interaction = false;
    bool inPlaySaveSync = false;
    bool partySummary = false;
    bool followerRead = false;
    bool localFollowerDraw = false;
    bool localFollowerBridge = false;

    WorldCapabilities() = default;
    explicit WorldCapabilities(const GameProfile& profile);

    bool operator==(const WorldCapabilities&) const = default;
};

// A cartridge's world features as a world session hands them to the app.
struct WorldCartridge {
    std::string sha1;
    std::string profileName;
    // False when a layout profile stands in for an image no profile names.
    bool exactProfile = false;
    WorldCapabilities capabilities;
    // Present exactly when the overlay is offered.
    std::optional<WorldConfiguration::PlayerArt> art;
    std::optional<WorldConfiguration::MotionProfile> motion;
    std::optional<WorldConfiguration::AtlasRules> atlas;
    std::set<WorldConfiguration::MapKey> isolatedMaps;
    bool overlaySamplerAvailable = false;

    WorldCartridge(const GameProfile& profile, std::string sha1, bool overlaySamplerAvailable);

    bool operator==(const WorldCartridge&) const = default;
};

} // namespace prylfeatures
