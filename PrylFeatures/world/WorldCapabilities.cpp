/*
 * Derives a cartridge's world features from its profile's feature set, later flags building on
 * earlier ones, then bundles them with the identity and, where the overlay is offered, its
 * configurations.
 */
#include "PrylFeatures/world/WorldCapabilities.hpp"

#include <variant>

namespace prylfeatures {

WorldCapabilities::WorldCapabilities(const GameProfile& profile)
{
    using Features = GameProfile::Features;
    const auto features = profile.features;
    if (!features.contains(Features::frameHook))
        return;
    presenceReader = features.contains(Features::presenceReader);
    // Assigned before interaction, which reads it, so a profile whose characters cannot be drawn
    // loses both.
    overlay = presenceReader && features.contains(Features::overlay)
        && (profile.playerArt.drawsEachCharacter || profile.playerArt.charactersSharePalette());
    session = presenceReader && features.contains(Features::session);
    interaction = overlay && features.contains(Features::interaction);
    inPlaySaveSync = features.contains(Features::inPlaySaveSync);
    partySummary
        = presenceReader && features.contains(Features::autoSave) && features.contains(Features::trade);
    // An Expansion codec clears this flag and with it both local follower flags below.
    followerRead
        = presenceReader && !std::holds_alternative<GameProfile::MonCodec::Expansion>(profile.mon.value);
    localFollowerDraw = followerRead && !features.contains(Features::nativeFollower);
    localFollowerBridge = followerRead && profile.sha1 == GameProfile::radicalRed().sha1;
}

// Members initialise in declaration order, so sha1 is filled first. The comparison needs
// this->sha1, because the parameter of that name has already been moved from.
WorldCartridge::WorldCartridge(const GameProfile& profile, std::string sha1, bool overlaySamplerAvailable)
    : sha1(std::move(sha1))
    , profileName(profile.name)
    , exactProfile(profile.sha1 == this->sha1)
    , capabilities(profile)
    , isolatedMaps(profile.worldIsolatedMaps())
    , overlaySamplerAvailable(overlaySamplerAvailable)
{
    if (capabilities.overlay) {
        art = profile.worldArtConfiguration();
        motion = profile.worldMotionConfiguration();
        atlas = profile.worldAtlasConfiguration();
    }
}

} // namespace prylfeatures
